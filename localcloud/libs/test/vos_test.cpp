// Attachments through the service's file store: a message's file is
// uploaded with progress before the message goes out, the receiver
// downloads it with a matching md5, and every transfer ends in exactly one
// result.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/include/localcloud/vel_vos_api.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

void Add(const void* ud, const char* kind, Json::Value v) {
  v["kind"] = kind;
  InboxOf(ud)->Add(v);
}

void VEL_CALL OnAck(const char* result, const void* ud) {
  Json::Value v(Json::objectValue);
  v["result"] = ParseText(result);
  Add(ud, "ack", v);
}
void VEL_CALL OnReceive(const char* content, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["result"] = ParseText(content);
  Add(ud, "receive", v);
}
void VEL_CALL OnProgress(int64_t done, int64_t total, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["done"] = Json::Int64(done);
  v["total"] = Json::Int64(total);
  Add(ud, "progress", v);
}
// A null url is kept as an empty string, while ext is JSON text and is parsed, so that a test can
// read its md5 directly.
void VEL_CALL OnUploaded(int code, const char* url, const char* ext, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  v["url"] = url ? url : "";
  v["ext"] = ParseText(ext);
  Add(ud, "uploaded", v);
}
void VEL_CALL OnDownloaded(int code, const char* path, const char* call_id, const char* res_id, const char*,
                           const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  v["path"] = path ? path : "";
  v["call_id"] = call_id ? call_id : "";
  v["res_id"] = res_id ? res_id : "";
  Add(ud, "downloaded", v);
}

// Makes a file with repeatable contents: byte i is the low eight bits of i * 131 + i / 7, so byte
// 1 is 131 and byte 7 is 918 & 0xff = 150. GetTempPathA ends its result with a backslash, so the
// name follows directly, and the process id keeps parallel runs apart. The caller deletes the
// file.
std::string WriteFile(const std::string& name, size_t size) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  const std::string path = std::string(dir) + name + "-" + std::to_string(GetCurrentProcessId());
  FILE* f = fopen(path.c_str(), "wb");
  for (size_t i = 0; i < size; ++i) fputc(static_cast<int>((i * 131 + i / 7) & 0xff), f);
  fclose(f);
  return path;
}

class VelVosTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test tries to sign in
  // without a service.
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }
};

// The library hands out the text, so it is copied first and then given back through the library's
// own vel_global_free_buf.
std::string Md5Of(Standin& s, const std::string& path) {
  char* text = s.Vel<decltype(&vel_tool_get_file_md5)>("vel_tool_get_file_md5")(path.c_str());
  std::string out = text ? text : "";
  s.Vel<decltype(&vel_global_free_buf)>("vel_global_free_buf")(text);
  return out;
}

TEST_F(VelVosTest, FileMessageUploadsWithProgressAndDownloadsWithAMatchingMd5) {
  const TestLesson lesson = LessonOf("imfile");
  Standin a("imfile_a"), b("imfile_b");
  ASSERT_TRUE(a.Init(Service().link) && b.Init(Service().link));
  // The function's type comes from the header while its name is passed as text. The compiler
  // cannot check that the two agree, so change them together.
  a.Vel<decltype(&vel_talk_reg_ack_cb)>("vel_talk_reg_ack_cb")("", OnAck, &a.inbox);
  b.Vel<decltype(&vel_talk_reg_receive_cb)>("vel_talk_reg_receive_cb")("", OnReceive, &b.inbox);
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);

  // 700 * 1024 is 716800 bytes, expected again as the last progress value, as the total and as the
  // size the receiver is told.
  const std::string file = WriteFile("imfile-report.pdf", 700 * 1024);
  const std::string md5 = Md5Of(a, file);
  Json::Value msg(Json::objectValue);
  msg["to_type"] = 0;
  msg["to_accid"] = lesson.student;
  msg["client_msg_id"] = "imfile-" + std::to_string(GetCurrentProcessId());
  msg["msg_type"] = 6;
  // Only the name and extension are given here. The url, md5 and size that the receiver checks
  // below are added between this call and delivery.
  msg["msg_attach"] = R"({"name":"report.pdf","ext":"pdf"})";
  msg["local_res_path"] = file;
  a.Vel<decltype(&vel_talk_send_msg)>("vel_talk_send_msg")(protocol::ToCompactJson(msg).c_str(), nullptr, OnProgress,
                                                          &a.inbox);
  const Json::Value ack = a.inbox.WaitForKind("ack");
  ASSERT_EQ(ack["result"]["rescode"].asInt(), 200);
  const auto progress = a.inbox.All("progress");
  ASSERT_GE(progress.size(), 2u);
  // Strictly greater: a repeated or falling count fails, so progress may not start over within one
  // upload.
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i]["done"].asInt64(), progress[i - 1]["done"].asInt64());
  EXPECT_EQ(progress.back()["done"].asInt64(), 700 * 1024);
  EXPECT_EQ(progress.back()["total"].asInt64(), 700 * 1024);

  const Json::Value received = b.inbox.WaitForKind("receive")["result"]["content"];
  ASSERT_FALSE(received.isNull());
  const Json::Value attach = ParseText(received["msg_attach"].asCString());
  EXPECT_EQ(attach["md5"].asString(), md5);
  EXPECT_EQ(attach["size"].asInt64(), 700 * 1024);
  EXPECT_EQ(attach["name"].asString(), "report.pdf");
  EXPECT_NE(attach["url"].asString().find("/vos/"), std::string::npos);
  EXPECT_EQ(received["local_res_path"].asString(), "");  // the sender's path stays with the sender

  // The received content goes back in as compact JSON, and the download takes its source from
  // there.
  b.Vel<decltype(&vel_vos_download_media)>("vel_vos_download_media")(protocol::ToCompactJson(received).c_str(),
                                                                     OnDownloaded, &b.inbox, OnProgress, &b.inbox);
  const Json::Value done = b.inbox.WaitForKind("downloaded");
  ASSERT_EQ(done["code"].asInt(), 200);
  EXPECT_EQ(done["call_id"].asString(), lesson.teacher);
  EXPECT_EQ(done["res_id"].asString(), msg["client_msg_id"].asString());
  EXPECT_EQ(Md5Of(b, done["path"].asString()), md5);
  EXPECT_FALSE(b.inbox.All("progress").empty());
  // Looks only at entries added from now on, for 300 ms; a null value means that no second result
  // followed. The count after it covers the whole inbox.
  EXPECT_TRUE(b.inbox.WaitForKind("downloaded", 300, b.inbox.Size()).isNull());
  EXPECT_EQ(b.inbox.All("downloaded").size(), 1u);
  DeleteFileA(file.c_str());
  DeleteFileA(done["path"].asCString());
}

TEST_F(VelVosTest, EveryTransferEndsInExactlyOneResult) {
  const TestLesson lesson = LessonOf("imvos");
  Standin a("imvos_a");
  ASSERT_TRUE(a.Init(Service().link));
  auto upload = a.Vel<decltype(&vel_vos_upload)>("vel_vos_upload");
  auto download = a.Vel<decltype(&vel_vos_download)>("vel_vos_download");
  const std::string file = WriteFile("imvos-photo.jpg", 1000);

  // Even a refused upload has to answer through the callback, here with 1001, so that nobody waits
  // for a result in vain.
  upload(file.c_str(), OnUploaded, &a.inbox, nullptr, nullptr);  // not signed in yet
  EXPECT_EQ(a.inbox.WaitForKind("uploaded")["code"].asInt(), 1001);

  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  // The inbox still holds the 1001 result. Waiting from the present size onward skips it, and the
  // same is done before each later transfer.
  size_t from = a.inbox.Size();
  upload(file.c_str(), OnUploaded, &a.inbox, OnProgress, &a.inbox);
  const Json::Value up = a.inbox.WaitForKind("uploaded", kEventWaitMs, from);
  ASSERT_EQ(up["code"].asInt(), 200);
  EXPECT_EQ(up["ext"]["md5"].asString(), Md5Of(a, file));
  const std::string url = up["url"].asString();

  from = a.inbox.Size();
  upload((file + ".missing").c_str(), OnUploaded, &a.inbox, OnProgress, &a.inbox);
  EXPECT_EQ(a.inbox.WaitForKind("uploaded", kEventWaitMs, from)["code"].asInt(), 404);

  from = a.inbox.Size();
  download(url.c_str(), OnDownloaded, &a.inbox, OnProgress, &a.inbox);
  const Json::Value down = a.inbox.WaitForKind("downloaded", kEventWaitMs, from);
  ASSERT_EQ(down["code"].asInt(), 200);
  EXPECT_EQ(Md5Of(a, down["path"].asString()), Md5Of(a, file));

  // Ids that are not the store's own never name a file.
  for (const std::string& bad : {std::string("http://127.0.0.1:1/vos/../../secret"),
                                url.substr(0, url.find("/vos/") + 5) + std::string(32, 'a') + "/x",
                                std::string("not a url")}) {
    // Each source is wrong in its own way: a path that climbs out of the store, the store's real
    // prefix followed by a made-up id, and text that is no url. The prefix is cut from the good
    // url by keeping everything through the five characters of /vos/.
    from = a.inbox.Size();
    download(bad.c_str(), OnDownloaded, &a.inbox, nullptr, nullptr);
    const Json::Value r = a.inbox.WaitForKind("downloaded", kEventWaitMs, from);
    EXPECT_NE(r["code"].asInt(), 200) << bad;
  }
  EXPECT_TRUE(a.inbox.WaitForKind("uploaded", 300, a.inbox.Size()).isNull());
  // Three uploads were asked for: signed out, good and missing file. The four downloads are the
  // good one and the three bad ids. Any more entries would mean that a transfer reported twice.
  EXPECT_EQ(a.inbox.All("uploaded").size(), 3u);
  EXPECT_EQ(a.inbox.All("downloaded").size(), 4u);
  DeleteFileA(file.c_str());
  DeleteFileA(down["path"].asCString());
}

TEST_F(VelVosTest, ReceivedImagesAreFetchedAtOnceAndAnnounced) {
  const TestLesson lesson = LessonOf("imauto");
  Standin a("imauto_a"), b("imauto_b");
  ASSERT_TRUE(a.Init(Service().link) && b.Init(Service().link));
  a.Vel<decltype(&vel_talk_reg_ack_cb)>("vel_talk_reg_ack_cb")("", OnAck, &a.inbox);
  b.Vel<decltype(&vel_talk_reg_receive_cb)>("vel_talk_reg_receive_cb")("", OnReceive, &b.inbox);
  // The test never asks for a download, so this registered callback is where the result of the
  // automatic fetch shows up.
  b.Vel<decltype(&vel_vos_reg_download_cb)>("vel_vos_reg_download_cb")(OnDownloaded, &b.inbox);
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);

  const std::string file = WriteFile("imauto-photo.png", 5000);
  Json::Value msg(Json::objectValue);
  msg["to_type"] = 0;
  msg["to_accid"] = lesson.student;
  msg["client_msg_id"] = "imauto-" + std::to_string(GetCurrentProcessId());
  msg["msg_type"] = 1;
  msg["msg_attach"] = R"({"w":10,"h":20})";
  msg["local_res_path"] = file;
  a.Vel<decltype(&vel_talk_send_msg)>("vel_talk_send_msg")(protocol::ToCompactJson(msg).c_str(), nullptr, nullptr,
                                                          nullptr);
  ASSERT_EQ(a.inbox.WaitForKind("ack")["result"]["rescode"].asInt(), 200);
  const Json::Value received = b.inbox.WaitForKind("receive")["result"]["content"];
  ASSERT_FALSE(received.isNull());
  const Json::Value done = b.inbox.WaitForKind("downloaded");
  ASSERT_EQ(done["code"].asInt(), 200);
  // The delivered message already names the path where the file ends up, so the picture can be
  // found from the message alone.
  EXPECT_EQ(done["path"].asString(), received["local_res_path"].asString());
  EXPECT_EQ(done["call_id"].asString(), lesson.teacher);
  EXPECT_EQ(done["res_id"].asString(), msg["client_msg_id"].asString());
  EXPECT_EQ(Md5Of(b, done["path"].asString()), Md5Of(a, file));
  DeleteFileA(file.c_str());
  DeleteFileA(done["path"].asCString());
}

}  // namespace
}  // namespace localcloud::testing
