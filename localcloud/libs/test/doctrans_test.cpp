// Documents through the library: a three-page PDF uploaded for transcoding
// reports its task id first, moves through the transcoding states to
// state 4, and its three page images download by URL; a broken file ends in
// the failure state; the list holds the document until it is deleted.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "localcloud/libs/include/localcloud/vel_doctrans_api.h"
#include "localcloud/libs/include/localcloud/vel_vos_api.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/test/test_pdf.h"

namespace localcloud::testing {
namespace {

// Follows a document from upload through transcoding to download and deletion, as the owner and
// another member of the class see it. The callbacks turn their arguments into JSON records marked
// with a kind and add them to the inbox passed as user data. The tests then wait on the inbox,
// picking records by kind, by document id or by position. A notification callback is registered
// before sign-in, and the id returned by the upload ties all later steps together.
std::string S(const char* text) { return text ? text : ""; }

// Keeps the result code beside the parsed document information, because the tests check both.
void VEL_CALL OnNotify(int32_t code, const char* json, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "notify";
  v["code"] = code;
  v["info"] = ParseText(json);
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnResult(int32_t code, const char* json, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "result";
  v["code"] = code;
  v["result"] = ParseText(json);
  InboxOf(ud)->Add(v);
}
// The explicit Json::Int64 keeps the byte counts at 64 bits in the record.
void VEL_CALL OnProgress(int64_t done, int64_t total, const char* ext, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "progress";
  v["done"] = Json::Int64(done);
  v["total"] = Json::Int64(total);
  v["ext"] = ParseText(ext);
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnUploaded(int code, const char* url, const char* ext, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "uploaded";
  v["code"] = code;
  v["url"] = S(url);
  v["ext"] = ParseText(ext);
  InboxOf(ud)->Add(v);
}
// Records just the code, the local path and the resource id; the unnamed arguments are ignored.
void VEL_CALL OnDownloaded(int code, const char* path, const char*, const char* res_id, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "downloaded";
  v["code"] = code;
  v["path"] = S(path);
  v["res_id"] = S(res_id);
  InboxOf(ud)->Add(v);
}

// The process id in the name keeps test processes running at the same time from overwriting each
// other's files.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  const std::string path = std::string(dir) + std::to_string(GetCurrentProcessId()) + "-" + name;
  // Binary mode stops Windows from expanding line feeds. The unnamed stream closes at the end of
  // this statement, so the file is complete before its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ReadAll(const std::string& path) {
  // Binary mode matters for PNG data: its signature contains a carriage return with line feed and
  // the byte 0x1A, which text mode on Windows would alter or take as the end of the file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class VelDocTransTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }

  // Uploads a document for transcoding as the document manager does; the
  // upload's result record.
  static Json::Value UploadDoc(Standin& s, const std::string& path, const std::string& name, int source_type) {
    Json::Value ext(Json::objectValue);
    ext["upload_type"] = 1;
    ext["name"] = name;
    ext["source_type"] = source_type;
    ext["pic_type"] = 11;
    ext["doc_trans_ext"] = "";
    ext["continue_trans"] = true;
    ext["task_id"] = "";
    // Remembers the inbox length so that the wait below passes over the result of an earlier
    // upload.
    const size_t before = s.inbox.Size();
    // Both callbacks write to the same inbox and are told apart by kind. The JSON text is a
    // temporary that lives until this statement ends.
    s.Vel<decltype(&vel_vos_upload_ex)>("vel_vos_upload_ex")(path.c_str(), protocol::ToCompactJson(ext).c_str(),
                                                             OnUploaded, &s.inbox, OnProgress, &s.inbox, nullptr,
                                                             nullptr, nullptr, nullptr);
    return s.inbox.WaitFor([&](const Json::Value& v) { return v["kind"] == "uploaded"; }, 30000, before);
  }

  // The last notification of a document once it left the transcoding states.
  static Json::Value WaitForOutcome(Standin& s, const std::string& id) {
    // Searches the inbox from its start, because the outcome may have arrived before the caller
    // began to wait. The id keeps other documents out, and state 2 does not match while 3 and 4
    // do.
    return s.inbox.WaitFor(
        [&](const Json::Value& v) {
          return v["kind"] == "notify" && v["info"]["id"] == id && v["info"]["state"].asInt() > 2;
        },
        60000);
  }
};

TEST_F(VelDocTransTest, ThreePagePdfBecomesThreePageImagesThatDownloadByUrl) {
  const TestLesson lesson = LessonOf("doctrans");
  Standin teacher("doctrans_t"), student("doctrans_s");
  ASSERT_TRUE(teacher.Init(Service().link) && student.Init(Service().link));
  // Registered before sign-in, so that no notification can come before there is a callback for it.
  teacher.Vel<decltype(&vel_doctrans_reg_notify_cb)>("vel_doctrans_reg_notify_cb")("", OnNotify, &teacher.inbox);
  ASSERT_EQ(teacher.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(student.SignIn(lesson.student, lesson.id), 200);

  const std::string path = WriteTemp("lesson.pdf", localcloud_test::MakeTestPdf(3));
  const Json::Value uploaded = UploadDoc(teacher, path, "lesson.pdf", 3);
  ASSERT_EQ(uploaded["code"].asInt(), 200);
  const std::string id = uploaded["ext"]["res_id"].asString();
  ASSERT_EQ(id.size(), 32u);
  // The service names the task in the first progress report, before any byte.
  const auto progress = teacher.inbox.All("progress");
  // At least two reports are needed: the opening one with zero bytes and a final one where done
  // equals total.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[0]["done"].asInt64(), 0);
  EXPECT_EQ(progress[0]["ext"]["res_id"].asString(), id);
  EXPECT_EQ(progress.back()["done"].asInt64(), progress.back()["total"].asInt64());

  const Json::Value done = WaitForOutcome(teacher, id);
  ASSERT_EQ(done["info"]["state"].asInt(), 4) << protocol::ToCompactJson(done);
  EXPECT_EQ(done["code"].asInt(), 200);
  EXPECT_EQ(done["info"]["page_num"].asInt(), 3);
  std::vector<int> states;
  for (const auto& n : teacher.inbox.All("notify")) {
    if (n["info"]["id"] == id) states.push_back(n["info"]["state"].asInt());
  }
  // Exact comparison: a state reported twice, or a 3 on the way, would fail here.
  EXPECT_EQ(states, (std::vector<int>{2, 4}));

  // A member of the class looks the document up and downloads its pages by URL.
  student.Vel<decltype(&vel_doctrans_get_info)>("vel_doctrans_get_info")(id.c_str(), "", OnResult, &student.inbox);
  // No start mark is needed, as this is the first result record in the student's inbox.
  const Json::Value info = student.inbox.WaitForKind("result");
  ASSERT_EQ(info["code"].asInt(), 200);
  const std::string prefix = info["result"]["url_prefix"].asString();
  auto page_url = student.Vel<decltype(&vel_doctrans_get_page_url)>("vel_doctrans_get_page_url");
  auto free_buf = student.Vel<decltype(&vel_global_free_buf)>("vel_global_free_buf");
  std::set<std::string> pages;
  // Page numbers start at 1; page 0 is tried after the loop and must give null.
  for (int page = 1; page <= 3; ++page) {
    char* url = page_url(prefix.c_str(), 11, 1, page);
    ASSERT_NE(url, nullptr);
    // The text is copied first, because the buffer goes back to the library on the next line.
    const std::string text = url;
    free_buf(url);
    // Taken anew for each page, otherwise the second wait would return the first page's download.
    const size_t before = student.inbox.Size();
    student.Vel<decltype(&vel_vos_download)>("vel_vos_download")(text.c_str(), OnDownloaded, &student.inbox, nullptr,
                                                               nullptr);
    const Json::Value got = student.inbox.WaitFor([](const Json::Value& v) { return v["kind"] == "downloaded"; },
                                                  30000, before);
    ASSERT_EQ(got["code"].asInt(), 200) << text;
    const std::string png = ReadAll(got["path"].asString());
    // The eight bytes of the PNG signature; a saved error page would fail here.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The set holds file contents, so two pages with the same image would count once and leave
    // fewer than three.
    pages.insert(png);
  }
  EXPECT_EQ(pages.size(), 3u) << "three different page images";
  EXPECT_EQ(page_url(prefix.c_str(), 11, 1, 0), nullptr);
  // A prefix that does not belong to the service's documents gives null too, even with a valid
  // page number.
  EXPECT_EQ(page_url("http://127.0.0.1:1/elsewhere", 11, 1, 1), nullptr);

  // The owner's list holds it until the owner deletes it; nobody else may.
  teacher.Vel<decltype(&vel_doctrans_get_info_list)>("vel_doctrans_get_info_list")("", 30, "", OnResult,
                                                                                   &teacher.inbox);
  const Json::Value list = teacher.inbox.WaitForKind("result");
  ASSERT_EQ(list["code"].asInt(), 200);
  // Checked as fatal, because the next line reads the first entry.
  ASSERT_GE(list["result"]["infos"].size(), 1u);
  EXPECT_EQ(list["result"]["infos"][0]["id"].asString(), id);
  size_t before = student.inbox.Size();
  student.Vel<decltype(&vel_doctrans_del_info)>("vel_doctrans_del_info")(id.c_str(), "", OnResult, &student.inbox);
  // The student could look the document up and download it, but deleting it is answered with 403.
  EXPECT_EQ(student.inbox.WaitForKind("result", kEventWaitMs, before)["code"].asInt(), 403);
  // The teacher's inbox already holds the result of the list call, so the wait for the deletion
  // must start after it.
  before = teacher.inbox.Size();
  teacher.Vel<decltype(&vel_doctrans_del_info)>("vel_doctrans_del_info")(id.c_str(), "", OnResult, &teacher.inbox);
  const Json::Value deleted = teacher.inbox.WaitForKind("result", kEventWaitMs, before);
  EXPECT_EQ(deleted["code"].asInt(), 200);
  EXPECT_EQ(deleted["result"]["id"].asString(), id);
  DeleteFileA(path.c_str());
}

TEST_F(VelDocTransTest, BrokenFileEndsInTheFailureState) {
  const TestLesson lesson = LessonOf("doctrans");
  Standin owner("doctrans_s2");
  ASSERT_TRUE(owner.Init(Service().link));
  owner.Vel<decltype(&vel_doctrans_reg_notify_cb)>("vel_doctrans_reg_notify_cb")("", OnNotify, &owner.inbox);
  ASSERT_EQ(owner.SignIn("doctrans_s2", lesson.id), 200);  // signed in apart from the other test's accounts
  // The text begins like a PDF but has no document behind it.
  const std::string path = WriteTemp("broken.pdf", "%PDF-1.4\nnot a document at all\n");
  const Json::Value uploaded = UploadDoc(owner, path, "broken.pdf", 3);
  // The upload itself succeeds; the failure shows up later, as a notification with state 3 and no
  // pages.
  ASSERT_EQ(uploaded["code"].asInt(), 200);
  const Json::Value outcome = WaitForOutcome(owner, uploaded["ext"]["res_id"].asString());
  EXPECT_EQ(outcome["info"]["state"].asInt(), 3) << protocol::ToCompactJson(outcome);
  EXPECT_EQ(outcome["info"]["page_num"].asInt(), 0);
  DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace localcloud::testing
