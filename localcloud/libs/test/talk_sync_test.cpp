// The library's side of history read both ways, recall notices that wait
// for a signed-out peer, and voice to text of an uploaded voice, against the
// running local service.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "localcloud/libs/common/link_client.h"
#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/include/localcloud/vel_vos_api.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

Inbox* BoxOf(const void* user_data) { return static_cast<Inbox*>(const_cast<void*>(user_data)); }

// Gives each callback's data the same shape: kind, code and result at the top level. Callbacks
// that get no code pass 0, so "code" says nothing for acks, received messages, logouts and
// multispot notices.
void Put(const void* user_data, const char* kind, int code, Json::Value result) {
  Json::Value r(Json::objectValue);
  r["kind"] = kind;
  r["code"] = code;
  r["result"] = std::move(result);
  BoxOf(user_data)->Add(r);
}

void VEL_CALL OnAck(const char* result, const void* ud) { Put(ud, "ack", 0, ParseText(result)); }
void VEL_CALL OnReceive(const char* content, const char*, const void* ud) { Put(ud, "receive", 0, ParseText(content)); }
// What a peer's recall causes here and what this client's own recall returns are kept as two
// kinds, so a wait for one never picks up the other.
void VEL_CALL OnRecallNotice(int code, const char* result, const char*, const void* ud) {
  Put(ud, "recall_notice", code, ParseText(result));
}
void VEL_CALL OnRecallResult(int code, const char* result, const char*, const void* ud) {
  Put(ud, "recall_result", code, ParseText(result));
}
void VEL_CALL OnQuery(int code, const char*, int, const char* result, const char*, const void* ud) {
  Put(ud, "query", code, ParseText(result));
}
void VEL_CALL OnLogout(const char* result, const void* ud) { Put(ud, "logout", 0, ParseText(result)); }
void VEL_CALL OnMultispot(const char* result, const void* ud) { Put(ud, "multispot", 0, ParseText(result)); }
void VEL_CALL OnAudioText(int code, const char* text, const char*, const void* ud) {
  // A null text is stored as a visible "(null)", so the tests that expect an empty text fail on a
  // null pointer instead of taking it for "".
  Put(ud, "audio_text", code, Json::Value(text ? text : "(null)"));
}
void VEL_CALL OnUploaded(int code, const char* url, const char*, const void* ud) {
  // A null URL becomes "", which Upload's caller sees as a failure even if the code is 200.
  Put(ud, "uploaded", code, Json::Value(url ? url : ""));
}

// A file beside the test program, by its name.
std::string ProgramFile(const char* name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

// A library copy whose asynchronous calls look synchronous: each method marks the inbox, makes the
// call and waits for its kind of record after the mark. Several methods use the same "query" kind,
// so a client must run one call at a time.
class SyncClient : public Standin {
 public:
  explicit SyncClient(const std::string& name) : Standin(name) {}
  // Initializes and registers but does not sign in. The tests need that gap: one asks for a text
  // while signed out, another signs the same client in twice.
  bool Start() {
    if (!Init(Service().link)) return false;
    Vel<decltype(&vel_talk_reg_ack_cb)>("vel_talk_reg_ack_cb")("", OnAck, &inbox);
    Vel<decltype(&vel_talk_reg_receive_cb)>("vel_talk_reg_receive_cb")("", OnReceive, &inbox);
    Vel<decltype(&vel_talk_reg_recall_msg_cb)>("vel_talk_reg_recall_msg_cb")("", OnRecallNotice, &inbox);
    Vel<decltype(&vel_client_reg_multispot_login_notify_cb)>("vel_client_reg_multispot_login_notify_cb")(
        "", OnMultispot, &inbox);
    return true;
  }
  Json::Value SendText(const std::string& to, const std::string& body) {
    Json::Value msg(Json::objectValue);
    msg["to_type"] = 0;
    msg["to_accid"] = to;
    msg["msg_type"] = 0;
    msg["msg_body"] = body;
    msg["client_msg_id"] = UniqueMessageId("imsync");
    const size_t from = inbox.Size();
    Vel<decltype(&vel_talk_send_msg)>("vel_talk_send_msg")(protocol::ToCompactJson(msg).c_str(), nullptr, nullptr,
                                                          nullptr);
    // The message leaves without a time; the one in the ack is filled in here. The tests use it as
    // a bound for history queries, and the recall sends it back with the message. If no ack comes
    // it is null and reads as 0.
    msg["time"] = inbox.WaitForKind("ack", kEventWaitMs, from)["result"]["msg_timetag"];
    return msg;
  }
  // One page of history from the service, at most 20 messages. A time of 0 leaves that end open.
  // Without reverse the newest message comes first and end_time itself is excluded; with reverse
  // the oldest comes first and from_time is excluded.
  std::vector<std::string> Online(const std::string& id, int64_t from_time, int64_t end_time, bool reverse) {
    const size_t from = inbox.Size();
    Vel<decltype(&vel_msglog_query_msg_online_async)>("vel_msglog_query_msg_online_async")(
        id.c_str(), 0, 20, from_time, end_time, 0, reverse ? 1 : 0, 1, "", OnQuery, &inbox);
    return Bodies(inbox.WaitForKind("query", kEventWaitMs, from));
  }
  // The client's own history, newest first, with messages strictly before the anchor; an anchor of
  // 0 starts at the newest.
  std::vector<std::string> Local(const std::string& id, int64_t anchor) {
    const size_t from = inbox.Size();
    Vel<decltype(&vel_msglog_query_msg_async)>("vel_msglog_query_msg_async")(id.c_str(), 0, 20, anchor, "", OnQuery,
                                                                            &inbox);
    return Bodies(inbox.WaitForKind("query", kEventWaitMs, from));
  }
  bool SignOut() {
    const size_t from = inbox.Size();
    Vel<decltype(&vel_client_logout)>("vel_client_logout")(3, "", OnLogout, &inbox);
    // True means that the logout callback ran; its result is not looked at.
    return !inbox.WaitForKind("logout", kEventWaitMs, from).isNull();
  }
  // The code; |text| gets the text (never null).
  int AudioText(const std::string& request, std::string* text = nullptr) {
    const size_t from = inbox.Size();
    Vel<decltype(&vel_tool_get_audio_text_async)>("vel_tool_get_audio_text_async")(request.c_str(), "", OnAudioText,
                                                                                  &inbox);
    const Json::Value answer = inbox.WaitForKind("audio_text", 60000, from);
    // After a time-out the answer is null, so the text becomes "" and the code -1. An empty text
    // alone therefore does not show that the library answered.
    if (text) *text = answer["result"].asString();
    return answer.isNull() ? -1 : answer["code"].asInt();
  }
  // The URL of the uploaded file, "" on failure.
  std::string Upload(const std::string& path) {
    const size_t from = inbox.Size();
    Vel<decltype(&vel_vos_upload)>("vel_vos_upload")(path.c_str(), OnUploaded, &inbox, nullptr, nullptr);
    const Json::Value done = inbox.WaitForKind("uploaded", kEventWaitMs, from);
    return done["code"].asInt() == 200 ? done["result"].asString() : "";
  }

 private:
  static std::vector<std::string> Bodies(const Json::Value& query) {
    // A query that timed out reads as code 0: it fails here, and the loop below then runs over
    // nothing and returns an empty list.
    EXPECT_EQ(query["code"].asInt(), 200);
    std::vector<std::string> out;
    for (const auto& m : query["result"]["content"]) out.push_back(m["msg_body"].asString());
    return out;
  }
};

std::vector<std::string> Head(std::vector<std::string> bodies, size_t count) {
  if (bodies.size() > count) bodies.resize(count);
  return bodies;
}

class VelTalkSyncTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test tries to reach a service
  // that is not there.
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }
};

TEST_F(VelTalkSyncTest, HistoryBothWaysAndRecallNoticesAfterSignIn) {
  const TestLesson lesson = LessonOf("imsync");
  SyncClient a("imsync_a"), b("imsync_b");
  ASSERT_TRUE(a.Start() && b.Start());
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);
  std::vector<Json::Value> sent;
  // SendText waits for each ack before the next send, which fixes the order m0 to m3 that the
  // queries below rely on.
  for (const char* body : {"m0", "m1", "m2", "m3"}) sent.push_back(a.SendText(lesson.student, body));
  // All four must have reached b before b's own history is queried further down.
  ASSERT_EQ(b.inbox.WaitForCount("receive", 4).size(), 4u);

  // Earlier runs against the same service may have left older messages, so
  // pages that reach back past this run's first message are compared by
  // their start.
  using Bodies = std::vector<std::string>;
  // Reverse reading leaves out its start time, so one less than the time of m0 is needed to get m0
  // itself.
  const int64_t before_first = sent[0]["time"].asInt64() - 1;
  EXPECT_EQ(Head(a.Online(lesson.student, 0, 0, false), 4), (Bodies{"m3", "m2", "m1", "m0"}));
  EXPECT_EQ(a.Online(lesson.student, before_first, 0, true), (Bodies{"m0", "m1", "m2", "m3"}));
  // Starting at the time of m1 leaves m1 out and gives m2 and m3.
  EXPECT_EQ(a.Online(lesson.student, sent[1]["time"].asInt64(), 0, true), (Bodies{"m2", "m3"}));
  // Backwards, the lower bound is included and the upper is not: from m0 to m3 gives m2, m1 and
  // m0.
  EXPECT_EQ(a.Online(lesson.student, sent[0]["time"].asInt64(), sent[3]["time"].asInt64(), false),
            (Bodies{"m2", "m1", "m0"}));
  // The anchor m2 is left out, so the page starts with m1.
  EXPECT_EQ(Head(b.Local(lesson.teacher, sent[2]["time"].asInt64()), 2), (Bodies{"m1", "m0"}));

  // The receiver signs out; the recall made meanwhile reaches it at its next sign-in.
  ASSERT_TRUE(b.SignOut());
  // Marked after the sign-out, so the wait further down cannot match a notice from before it.
  const size_t mark = b.inbox.Size();
  a.Vel<decltype(&vel_talk_recall_msg)>("vel_talk_recall_msg")(protocol::ToCompactJson(sent[1]).c_str(), "", "",
                                                              OnRecallResult, &a.inbox);
  // Waiting for the result before b signs in again makes sure that the recall was accepted while b
  // was away.
  ASSERT_EQ(a.inbox.WaitForKind("recall_result")["code"].asInt(), 200);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);
  const Json::Value notice = b.inbox.WaitForKind("recall_notice", kEventWaitMs, mark);
  ASSERT_FALSE(notice.isNull());
  EXPECT_EQ(notice["code"].asInt(), 200);
  EXPECT_EQ(notice["result"][0]["msg_id"].asString(), sent[1]["client_msg_id"].asString());
  EXPECT_EQ(notice["result"][0]["from_id"].asString(), lesson.teacher);
  // b received m1 before it signed out, so the notice has to say that the message exists.
  EXPECT_TRUE(notice["result"][0]["msg_exist"].asBool());
  // The late notice also takes m1 out of b's own history, which leaves m3, m2 and m0 at the start
  // of the page.
  EXPECT_EQ(Head(b.Local(lesson.teacher, 0), 3), (Bodies{"m3", "m2", "m0"}));
}

// The duration is in milliseconds and goes as a number, while the sample rate goes as a string.
Json::Value VoiceRequest(const std::string& url, int64_t duration = 1500) {
  Json::Value request(Json::objectValue);
  request["dur"] = Json::Int64(duration);
  request["mime"] = "wav";
  request["samp"] = "16000";
  request["url"] = url;
  return request;
}

// A voice spoken by espeak-ng, stored as the voice library records (16 kHz
// mono WAV), uploaded and turned back into its words; failures are codes
// with an empty text.
TEST_F(VelTalkSyncTest, AnUploadedVoiceComesBackAsItsWords) {
  const TestLesson lesson = LessonOf("imspeech");
  SyncClient a("imspeech_a");
  ASSERT_TRUE(a.Start());
  // A marker that no answer is expected to give, so finding "" later proves that AudioText wrote
  // to it.
  std::string text = "(none)";
  const std::string early = protocol::ToCompactJson(VoiceRequest("http://127.0.0.1/vos/x/a.wav"));
  EXPECT_EQ(a.AudioText(early, &text), 1001);  // not signed in
  EXPECT_EQ(text, "");
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);

  const std::string voice = a.Upload(ProgramFile("test_voice_hello_world.wav"));
  ASSERT_FALSE(voice.empty()) << "the spoken test voice is built beside the test program";
  EXPECT_EQ(a.AudioText(protocol::ToCompactJson(VoiceRequest(voice)), &text), 200);
  // Looks for the words inside the text, so anything the recognition adds around them does no
  // harm.
  EXPECT_NE(text.find("hello world"), std::string::npos) << text;

  const std::string notes_path = ProgramFile("imspeech_notes.txt");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is uploaded.
  std::ofstream(notes_path, std::ios::binary) << "RIFF, but only in words: no voice here";
  const std::string not_audio = a.Upload(notes_path);
  // Deleted before the assertion, so that a failed upload does not leave the file behind. Upload
  // has already waited for its callback.
  DeleteFileA(notes_path.c_str());
  ASSERT_FALSE(not_audio.empty());
  struct Case { const char* name; std::string request; int code; };
  const std::vector<Case> cases = {
      {"not JSON", "voice", 414},
      {"no duration", R"({"mime":"wav","samp":"16000","url":"http://127.0.0.1/vos/x/a.wav"})", 414},
      {"no address", R"({"dur":1500,"mime":"wav","samp":"16000"})", 414},
      {"no stored file", protocol::ToCompactJson(VoiceRequest("http://127.0.0.1/vos/x/a.wav")), 414},
      {"not audio", protocol::ToCompactJson(VoiceRequest(not_audio)), 414},
      {"longer than a minute", protocol::ToCompactJson(VoiceRequest(voice, 61000)), 413},
  };
  for (const auto& c : cases) {
    text = "(none)";
    EXPECT_EQ(a.AudioText(c.request, &text), c.code) << c.name;
    EXPECT_EQ(text, "") << c.name;  // no text, and never a null text
  }
}

// Another device of an account: a bare link signed in as a phone would be.
class Phone {
 public:
  // The event handler writes to inbox through this. Members are built in declaration order, so
  // inbox, declared before link_, exists before the link does and is destroyed after it.
  Phone() : link_(LinkClient::Create([this](const Json::Value& ev) { inbox.Add(ev); }, [] {})) {}
  ~Phone() {
    // Closes and then waits up to five seconds for the link to finish, so that its handlers are
    // done with inbox before the members go.
    link_->Close();
    link_->WaitFinished(5000);
  }
  int SignIn(const std::string& user, const std::string& lesson) {
    const Json::Value login = LessonLogin(user, "velmora01", lesson);
    // -1 tells a failed connection from a refused login, which returns the service's code. A login
    // without an answer gives 0, as its reply is null.
    if (!link_->Connect(Service().link, 5000)) return -1;
    Json::Value req(Json::objectValue);
    req["op"] = protocol::op::kLogin;
    req["app_key"] = Service().app_key;
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    // The pc is told of this value: the test looks for client_type 1 in its notice.
    req["client_type"] = 1;
    return Call(req)["code"].asInt();
  }
  Json::Value Call(Json::Value req) {
    auto replies = std::make_shared<Inbox>();  // the reply may come after a time-out
    link_->Call(std::move(req), [replies](const Json::Value& reply) { replies->Add(reply); });
    // The inbox belongs to this one call, so the first record in it must be the reply and any
    // record will do.
    return replies->WaitFor([](const Json::Value&) { return true; });
  }
  Inbox inbox;

 private:
  std::shared_ptr<LinkClient> link_;
};

TEST_F(VelTalkSyncTest, AnotherDeviceOfTheAccountSeesTheSameConversation) {
  const TestLesson lesson = LessonOf("immulti");
  SyncClient pc("immulti_pc");
  ASSERT_TRUE(pc.Start());
  ASSERT_EQ(pc.SignIn(lesson.teacher, lesson.id), 200);
  Phone phone;
  // The phone signs in second, because the notice awaited below goes to the device that is already
  // there.
  ASSERT_EQ(phone.SignIn(lesson.teacher, lesson.id), 200);

  const Json::Value came = pc.inbox.WaitForKind("multispot");
  ASSERT_FALSE(came.isNull());
  EXPECT_EQ(came["result"]["multi_spot_notiy_type"].asInt(), 2);
  EXPECT_EQ(came["result"]["other_clients_pres"][0]["client_type"].asInt(), 1);

  // What the phone sends arrives on the pc as its own sent message, and the
  // other way round.
  Json::Value send(Json::objectValue);
  send["op"] = protocol::op::kTalkSend;
  send["msg"]["to_type"] = 0;
  send["msg"]["to_accid"] = lesson.student;
  send["msg"]["msg_type"] = 0;
  send["msg"]["msg_body"] = "from the phone";
  send["msg"]["client_msg_id"] = UniqueMessageId("immulti-phone");
  ASSERT_EQ(phone.Call(send)["code"].asInt(), 200);
  // The student never signs in here and the pc has sent nothing yet, so this can only be the
  // phone's message.
  const Json::Value copy = pc.inbox.WaitForKind("receive");
  ASSERT_FALSE(copy.isNull());
  // Both directions expect the same feature value, 3, on a message that the account sent from its
  // other device.
  EXPECT_EQ(copy["result"]["feature"].asInt(), 3);
  EXPECT_EQ(copy["result"]["content"]["from_id"].asString(), lesson.teacher);
  EXPECT_EQ(copy["result"]["content"]["msg_body"].asString(), "from the phone");

  pc.SendText(lesson.student, "from the pc");
  // The phone's inbox holds the link's events of all sorts, so the wait passes over those that are
  // not chat messages.
  const Json::Value on_phone = phone.inbox.WaitFor([](const Json::Value& ev) {
    return ev["ev"].asString() == protocol::ev::kTalkMsg;
  });
  EXPECT_EQ(on_phone["content"]["feature"].asInt(), 3);
  EXPECT_EQ(on_phone["content"]["content"]["msg_body"].asString(), "from the pc");
}

}  // namespace
}  // namespace localcloud::testing
