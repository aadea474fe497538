// The binding's whiteboard and document wrappers against the stand-in
// libraries and the running local service. The binding signs in a lesson's
// teacher through the vel.dll beside this program; for the whiteboard a
// separate copy of the stand-in (the stand-ins' own test harness) joins the
// class's conference as the student. Strokes go both ways, whole and in
// order; a small PDF uploaded for transcoding reports its states through to
// success.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "localcloud/libs/include/localcloud/vel_rts_api.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/test/test_pdf.h"
#include "sdk/client.h"
#include "sdk/doc_trans.h"
#include "sdk/rts.h"
#include "sdk/vos.h"
#include "sdk/test/sdk_test_support.h"
#include "sdk/test/standin/roundtrip_support.h"

namespace sdk_test {
namespace {

using localcloud::testing::Inbox;
using localcloud::testing::ParseText;
using localcloud::testing::Service;
using localcloud::testing::Standin;

// Bytes as hexadecimal text, so that zero bytes show.
std::string Hex(const std::string& bytes) {
  std::string hex;
  // Reading the bytes as unsigned stops sign extension: 0x80 prints as 80, not ffffff80, and would
  // otherwise not fit in the two digits and terminator of pair.
  for (unsigned char c : bytes) {
    char pair[3];
    snprintf(pair, sizeof(pair), "%02x", c);
    hex += pair;
  }
  return hex;
}

// The peer's callbacks, on its library's threads.
std::string S(const char* text) { return text ? text : ""; }
// The user data is the peer's inbox, handed over when the callback was registered. The callback
// only turns its arguments into an event, and the test thread does the waiting and checking.
void VEL_CALL OnPeerJoin(int code, const char* session_id, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "join";
  v["code"] = code;
  v["session_id"] = S(session_id);
  PeerInbox(ud)->Add(v);
}
// Kept apart from the join event, because the test waits for the result of the join and for the
// connection separately.
void VEL_CALL OnPeerConnect(const char* session_id, int, int code, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "connect";
  v["code"] = code;
  v["session_id"] = S(session_id);
  PeerInbox(ud)->Add(v);
}
void VEL_CALL OnPeerData(const char* session_id, int, const char* uid, const char* data, int size, const char*,
                         const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "data";
  v["session_id"] = S(session_id);
  v["uid"] = S(uid);
  // The length comes from size and not from a terminator, so zero bytes inside a stroke are kept.
  // Null data or a size of zero or less gives an empty string, which also keeps a negative size
  // from turning into a huge size_t.
  v["hex"] = Hex(data && size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string());
  PeerInbox(ud)->Add(v);
}

// The binding's callbacks add events to events_, and the test body waits for them by kind. A test
// calls InitBinding, registers its notification callbacks, signs in, does its work and ends with
// SignOut.
class StandinRoundTripMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so without the service the test
    // stops here and does not run into each timeout.
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    EnsureUiThread();
  }

  // Waits for the binding's event of a kind that arrived after |from|.
  Json::Value Wait(const std::string& kind, size_t from = 0, int timeout_ms = 30000) {
    return events_.WaitForKind(kind, timeout_ms, from);
  }

  // Loads and initialises the binding's library; callbacks are registered after this.
  static bool InitBinding() {
    vel::SDKConfig config;
    config.use_private_server = true;
    config.default_link_address = {Service().link};
    return vel::Client::Init(Service().app_key, "Velmora", "", config);
  }

  // Signs in the lesson's teacher; the account id.
  std::string SignInTeacher(const localcloud::testing::TestLesson& lesson) {
    // The lesson login yields the account id and token that the binding's own login then needs.
    const Json::Value login = localcloud::testing::LessonLogin(lesson.teacher, "velmora01", lesson.id);
    EXPECT_TRUE(login["RST"].asBool());
    const std::string me = login["ACCID"].asString();
    EXPECT_TRUE(vel::Client::Login(Service().app_key, me, login["TOKEN"].asString(), [this](const vel::LoginRes& res) {
      // The login callback can run several times. A successful step other than 3 is only progress
      // and is dropped; step 3 or a failure at any step is recorded. So step 2 with success is
      // ignored, while step 2 with an error ends the wait below at once.
      if (res.login_step != 3 && res.res_code == vel::kVELResSuccess) return;
      Json::Value e = Event("login");
      e["code"] = res.res_code;
      events_.Add(e);
    }));
    const Json::Value signed_in = Wait("login");
    EXPECT_EQ(signed_in["code"].asInt(), 200);
    // A failed login returns an empty id, which the callers assert on before they go further.
    return signed_in["code"].asInt() == 200 ? me : std::string();
  }

  void SignOut() {
    // Taken before the request, so that only a logout event arriving after this point can end the
    // wait.
    const size_t before = events_.Size();
    vel::Client::Logout(3, [this](vel::VELResCode code) {
      Json::Value e = Event("logout");
      e["code"] = code;
      events_.Add(e);
    });
    EXPECT_EQ(Wait("logout", before)["code"].asInt(), 200);
    // Cleanup comes after the logout result has been waited for, since that result is delivered
    // through the library being cleaned up.
    vel::Client::Cleanup();
  }

  // Filled by the binding's callbacks and read by the test. Events stay in it after a wait, so All
  // can go through them again later.
  Inbox events_;
};

TEST_F(StandinRoundTripMediaTest, WhiteboardDataBetweenBindingAndConferenceMemberInOrder) {
  const localcloud::testing::TestLesson lesson = localcloud::testing::LessonOf("sdkrts");
  ASSERT_FALSE(lesson.teacher.empty()) << "the service's seed has no lesson sdkrts";

  // The peer: the lesson's student, on its own copy of the stand-in.
  Standin peer("sdkrts_peer");
  ASSERT_TRUE(peer.Init(Service().link));
  // The function is found by name in the peer's copy, while decltype takes its type from the API
  // header, so the arguments are checked at compile time.
  peer.Vel<decltype(&vel_rts_set_connect_notify_cb_func)>("vel_rts_set_connect_notify_cb_func")(OnPeerConnect,
                                                                                               &peer.inbox);
  peer.Vel<decltype(&vel_rts_set_rec_data_cb_func)>("vel_rts_set_rec_data_cb_func")(OnPeerData, &peer.inbox);
  // Both notification callbacks are in place before the sign-in, so no event can come too early
  // for them.
  ASSERT_EQ(peer.SignIn(lesson.student, lesson.id), 200);

  // The binding: the teacher, listening to the session before it exists.
  ASSERT_TRUE(InitBinding());
  // Data is stored as hexadecimal text, so that strokes containing zero bytes can be compared as
  // ordinary JSON strings.
  vel::Rts::SetRecDataCbFunc([this](const std::string& session_id, int channel_type, const std::string& uid,
                                    const std::string& data) {
    Json::Value e = Event("data");
    e["session_id"] = session_id;
    e["channel_type"] = channel_type;
    e["uid"] = uid;
    e["hex"] = Hex(data);
    events_.Add(e);
  });
  vel::Rts::SetConnectNotifyCbFunc([this](const std::string& session_id, int, int code, const std::string&) {
    Json::Value e = Event("connect");
    e["session_id"] = session_id;
    e["code"] = code;
    events_.Add(e);
  });
  vel::Rts::SetMemberChangeCbFunc([this](const std::string& session_id, int, const std::string& uid, int change) {
    Json::Value e = Event("member");
    e["session_id"] = session_id;
    e["uid"] = uid;
    e["change"] = change;
    events_.Add(e);
  });
  const std::string me = SignInTeacher(lesson);
  ASSERT_FALSE(me.empty());

  // The class's conference, named by its room: created and joined by the
  // binding, then joined by the peer.
  const std::string name = std::to_string(lesson.room_id);
  // The text given here is the conference's custom info, which the join result must hand back.
  vel::Rts::CreateConf(name, "sdkrts board", [this](vel::VELResCode code) {
    Json::Value e = Event("created");
    e["code"] = code;
    events_.Add(e);
  });
  // The join below names this conference, so the test waits for the creation to succeed first.
  const Json::Value created = Wait("created");
  ASSERT_EQ(created["code"].asInt(), 200);
  // The callbacks do not set ui_thread themselves; it comes from the Event helper, which they call
  // on the thread they run on.
  EXPECT_TRUE(created["ui_thread"].asBool());
  vel::Rts::JoinConf(name, false, [this](vel::VELResCode code, const std::string& session_id, int64_t channel_id,
                                         const std::string& custom_info) {
    Json::Value e = Event("joined");
    e["code"] = code;
    e["session_id"] = session_id;
    e["channel_id"] = Json::Int64(channel_id);
    e["custom_info"] = custom_info;
    events_.Add(e);
  });
  const Json::Value joined = Wait("joined");
  ASSERT_EQ(joined["code"].asInt(), 200);
  EXPECT_TRUE(joined["ui_thread"].asBool());
  EXPECT_EQ(joined["custom_info"].asString(), "sdkrts board");
  // This id addresses all later sending and the hang-up, and the peer must be given the same one.
  const std::string session = joined["session_id"].asString();
  ASSERT_FALSE(session.empty());
  // The connection is announced through its own notification, apart from the join result.
  const Json::Value connected = Wait("connect");
  EXPECT_EQ(connected["code"].asInt(), 200);
  EXPECT_EQ(connected["session_id"].asString(), session);
  EXPECT_TRUE(connected["ui_thread"].asBool());

  peer.Vel<decltype(&vel_rts_join_conf)>("vel_rts_join_conf")(name.c_str(), R"({"data_record":0})", OnPeerJoin,
                                                              &peer.inbox);
  // Waiting for the peer's join and connection before sending matters, because strokes sent
  // earlier might not reach it.
  const Json::Value peer_joined = peer.inbox.WaitForKind("join", 30000);
  ASSERT_EQ(peer_joined["code"].asInt(), 200);
  EXPECT_EQ(peer_joined["session_id"].asString(), session) << "one session for the whole class";
  EXPECT_EQ(peer.inbox.WaitForKind("connect", 30000)["code"].asInt(), 200);
  // Matching the student's id keeps a change reported for another member from ending the wait.
  const Json::Value member = events_.WaitFor([&](const Json::Value& v) {
    return v["kind"] == "member" && v["uid"] == lesson.student;
  }, 30000);
  EXPECT_EQ(member["change"].asInt(), 0);
  EXPECT_EQ(member["session_id"].asString(), session);
  EXPECT_TRUE(member["ui_thread"].asBool());

  // Strokes as the classroom sends them, one with zero bytes inside, then
  // one addressed to the peer alone.
  std::vector<std::string> strokes;
  // The strokes run from 2:0.200 to 2:0.229, each different, so a lost, repeated or swapped one
  // shows in the comparison.
  for (int i = 0; i < 30; ++i) strokes.push_back("2:0." + std::to_string(200 + i) + ",0.400,0;");
  // The length must be given: 5 characters, a zero byte, 7 characters and a final zero byte make
  // 14. Built from the literal alone, the string would end after 1:0.3.
  strokes[11] = std::string("1:0.3\0,0.7,0;\0", 14);
  for (const auto& stroke : strokes) vel::Rts::SendData(session, stroke);
  // Sent last, so it must also arrive last, after the 30 strokes for the whole conference.
  vel::Rts::SendData(session, "10;", lesson.student);
  std::vector<std::string> expected;
  for (const auto& stroke : strokes) expected.push_back(Hex(stroke));
  expected.push_back(Hex("10;"));
  // Waits for 31 messages: the 30 strokes and the one addressed to the peer.
  const auto got = peer.inbox.WaitForCount("data", expected.size(), 60000);
  std::vector<std::string> hex;
  for (const auto& d : got) {
    hex.push_back(d["hex"].asString());
    EXPECT_EQ(d["uid"].asString(), me);
    EXPECT_EQ(d["session_id"].asString(), session);
  }
  // Comparing the whole lists checks number, content and order together.
  EXPECT_EQ(hex, expected);

  // The peer's strokes reach the binding, in order, on the UI thread.
  const std::vector<std::string> answers = {"1:0.100,0.100,0;", std::string("3:0.1\0,0.2,0;", 13), "8;"};
  for (const auto& answer : answers) {
    // Pointer and size are passed separately, so the 13-byte answer with a zero byte inside goes
    // out whole. The last argument is empty because the answer is not addressed to one member.
    peer.Vel<decltype(&vel_rts_send_data)>("vel_rts_send_data")(session.c_str(), 1, answer.data(),
                                                                static_cast<int>(answer.size()), "");
  }
  // Waiting for the last answer is enough when order is kept, since the other two must then have
  // arrived already.
  ASSERT_FALSE(events_.WaitFor([&](const Json::Value& v) {
    return v["kind"] == "data" && v["hex"] == Hex(answers.back());
  }, 60000).isNull());
  std::vector<std::string> received;
  // Covers all data events since the start of the test, so an echo of the teacher's own strokes
  // would show up here as extra entries.
  for (const auto& d : events_.All("data")) {
    received.push_back(d["hex"].asString());
    EXPECT_EQ(d["uid"].asString(), lesson.student);
    EXPECT_EQ(d["session_id"].asString(), session);
    EXPECT_EQ(d["channel_type"].asInt(), vel::kVELRtsChannelTypeTcp);
    EXPECT_TRUE(d["ui_thread"].asBool());
  }
  EXPECT_EQ(received, (std::vector<std::string>{Hex(answers[0]), Hex(answers[1]), Hex(answers[2])}))
      << "the binding does not get its own data back";

  // The session is left while the teacher is still signed in; SignOut follows once the result has
  // arrived.
  vel::Rts::Hangup(session, [this](vel::VELResCode code, const std::string& session_id) {
    Json::Value e = Event("hungup");
    e["code"] = code;
    e["session_id"] = session_id;
    events_.Add(e);
  });
  const Json::Value hungup = Wait("hungup");
  EXPECT_EQ(hungup["code"].asInt(), 200);
  EXPECT_TRUE(hungup["ui_thread"].asBool());
  SignOut();
}

TEST_F(StandinRoundTripMediaTest, UploadedPdfReportsTranscodingStatesThroughToSuccess) {
  const localcloud::testing::TestLesson lesson = localcloud::testing::LessonOf("sdkdoc");
  ASSERT_FALSE(lesson.teacher.empty()) << "the service's seed has no lesson sdkdoc";

  ASSERT_TRUE(InitBinding());
  // Registered before the upload, so the first state of the conversion cannot be missed.
  vel::DocTrans::RegNotifyCb([this](int32_t code, const vel::DocTransInfo& info) {
    Json::Value e = Event("notify");
    e["code"] = code;
    e["id"] = info.id;
    e["state"] = info.state;
    e["page_num"] = info.page_num;
    e["name"] = info.name;
    events_.Add(e);
  });
  ASSERT_FALSE(SignInTeacher(lesson).empty());

  char dir[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, dir);
  // GetTempPathA returns a path ending in a backslash, so the name can be appended directly. The
  // process id keeps test programs running at the same time from sharing a file.
  const std::string path = std::string(dir) + std::to_string(::GetCurrentProcessId()) + "-sdkdoc.pdf";
  // The temporary stream is destroyed at the end of this statement, which closes the file, so it
  // is complete before the upload reads it. Binary mode keeps the PDF's bytes unchanged. The 3
  // pages are checked again in the final notification and in GetInfo.
  std::ofstream(path, std::ios::binary) << localcloud_test::MakeTestPdf(3);

  // Uploaded as the document manager does: upload type 1 asks for transcoding.
  Json::Value ext(Json::objectValue);
  ext["upload_type"] = 1;
  // The notification must report this name, not that of the temporary file, which starts with the
  // process id.
  ext["name"] = "sdkdoc.pdf";
  ext["source_type"] = 3;
  ext["pic_type"] = 11;
  ext["doc_trans_ext"] = "";
  ext["continue_trans"] = true;
  ext["task_id"] = "";
  // True means only that the upload was accepted. Its outcome comes through the first callback and
  // its progress through the second.
  ASSERT_TRUE(vel::Vos::UploadEx(
      path, localcloud::protocol::ToCompactJson(ext),
      [this](vel::VELResCode code, const vel::UploadMediaResult& result) {
        Json::Value e = Event("uploaded");
        e["code"] = code;
        e["url"] = result.url;
        e["res_id"] = result.res_id;
        events_.Add(e);
      },
      [this](int64_t done, int64_t total, const vel::ProgressData& data) {
        Json::Value e = Event("progress");
        e["done"] = Json::Int64(done);
        e["total"] = Json::Int64(total);
        e["res_id"] = data.res_id;
        events_.Add(e);
      }));
  const Json::Value uploaded = Wait("uploaded", 0, 60000);
  ASSERT_EQ(uploaded["code"].asInt(), 200);
  EXPECT_TRUE(uploaded["ui_thread"].asBool());
  // The upload's resource id is also the document's id: it selects the notifications below and is
  // passed to GetInfo and DelInfo.
  const std::string id = uploaded["res_id"].asString();
  ASSERT_EQ(id.size(), 32u);
  const auto progress = events_.All("progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress[0]["res_id"].asString(), id) << "the task is named in the first report";
  // The last report must show the whole file as sent.
  EXPECT_EQ(progress.back()["done"].asInt64(), progress.back()["total"].asInt64());

  // The conversion's states, each on the UI thread, until it leaves the
  // transcoding states.
  const Json::Value outcome = events_.WaitFor([&](const Json::Value& v) {
    // Any state above 2 ends the wait, not just the expected 4. A conversion ending in state 3
    // therefore fails the check below at once and does not use up the two minutes.
    return v["kind"] == "notify" && v["id"] == id && v["state"].asInt() > 2;
  }, 120000);
  // WaitFor gives a null value when the time runs out, which is told apart here from a conversion
  // that ended in the wrong state.
  ASSERT_FALSE(outcome.isNull()) << "no final transcoding notification";
  EXPECT_EQ(outcome["state"].asInt(), 4);
  EXPECT_EQ(outcome["code"].asInt(), 200);
  EXPECT_EQ(outcome["page_num"].asInt(), 3);
  EXPECT_EQ(outcome["name"].asString(), "sdkdoc.pdf");
  std::vector<int> states;
  for (const auto& n : events_.All("notify")) {
    // Notifications for other documents are left out, so they cannot disturb the list of states.
    if (n["id"] != id) continue;
    states.push_back(n["state"].asInt());
    EXPECT_TRUE(n["ui_thread"].asBool());
  }
  // The list must match exactly, so a repeated 2 or a missing one fails as well.
  EXPECT_EQ(states, (std::vector<int>{2, 4}));

  // The binding reads the document back and removes it.
  vel::DocTrans::GetInfo(id, "", [this](int32_t code, const vel::DocTransInfo& info) {
    Json::Value e = Event("info");
    e["code"] = code;
    e["state"] = info.state;
    e["page_num"] = info.page_num;
    e["url_prefix"] = info.url_prefix;
    events_.Add(e);
  });
  // Pages and state are read back through a request of their own, so this checks what the service
  // stored and not just what it announced.
  const Json::Value info = Wait("info");
  EXPECT_EQ(info["code"].asInt(), 200);
  EXPECT_EQ(info["state"].asInt(), 4);
  EXPECT_EQ(info["page_num"].asInt(), 3);
  EXPECT_TRUE(info["ui_thread"].asBool());
  // Uses the stored prefix with the same picture type, 11, that the upload asked for, and page 1.
  EXPECT_FALSE(vel::DocTrans::GetPageUrl(info["url_prefix"].asString(), 11, 1).empty());
  // The document is removed only after everything has been read from it. The callback's info
  // parameter hides the outer info inside the lambda.
  vel::DocTrans::DelInfo(id, "", [this](int32_t code, const vel::DocTransInfo& info) {
    Json::Value e = Event("deleted");
    e["code"] = code;
    e["id"] = info.id;
    events_.Add(e);
  });
  // Waiting for this result before SignOut keeps the binding signed in until the removal has been
  // answered.
  const Json::Value deleted = Wait("deleted");
  EXPECT_EQ(deleted["code"].asInt(), 200);
  EXPECT_EQ(deleted["id"].asString(), id);
  ::DeleteFileA(path.c_str());
  SignOut();
}

}  // namespace
}  // namespace sdk_test
