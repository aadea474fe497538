// The binding against the stand-in libraries and the running local service,
// with a peer: the binding signs in one account of a lesson through the
// vel.dll beside this program, and a separate copy of the stand-in (the
// stand-ins' own test harness) signs in the other. Between them: room entry,
// text messages both ways, a team created and queried, an image message
// uploaded, delivered with its md5 and downloaded again, custom notifications
// both ways, and a voice message turned into its words.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/protocol/frame.h"
#include "sdk/chatroom.h"
#include "sdk/client.h"
#include "sdk/plugin.h"
#include "sdk/sysmsg.h"
#include "sdk/talk.h"
#include "sdk/team.h"
#include "sdk/tool.h"
#include "sdk/vos.h"
#include "sdk/test/sdk_test_support.h"
#include "sdk/test/standin/roundtrip_support.h"

namespace sdk_test {
namespace {

using localcloud::testing::Inbox;
using localcloud::testing::ParseText;
using localcloud::testing::Service;
using localcloud::testing::Standin;

// The peer's callbacks, on its library's threads.
void VEL_CALL OnPeerReceive(const char* content, const char*, const void* ud) {
  // Builds the entry without the ui_thread stamp that Event() adds, since the peer has no UI
  // thread to check. The "receive" and "sysmsg" entries share one inbox, so the waits below test
  // the kind before the id.
  Json::Value r(Json::objectValue);
  r["kind"] = "receive";
  r["result"] = ParseText(content);
  PeerInbox(ud)->Add(r);
}
void VEL_CALL OnPeerSysmsg(const char* content, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "sysmsg";
  // Parsed here so that the waiting predicates can index into it, such as
  // result.content.client_msg_id.
  r["result"] = ParseText(content);
  PeerInbox(ud)->Add(r);
}

// The path of a file beside the test program (the build folder is ASCII).
std::string ProgramFile(const char* name) {
  // Zero-filled, so the buffer reads as an empty string until the call writes to it.
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string folder(path);
  // Keeps the last separator: "C:\b\t.exe" has it at index 4, and substr(0, 5) gives "C:\b\". With
  // no separator, npos + 1 wraps to 0 and the bare name is returned.
  return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

// A file of known content in the program's folder; removed with the object.
class TempFile {
 public:
  // path_ must be complete before the body runs, because both the write and the narrow copy read
  // it.
  TempFile(const std::wstring& name, size_t size) : path_(ProgramFolder() + name) {
    std::string data(size, '\0');
    // Bytes start 7, 138, 18 (269 % 251) and repeat every 251 bytes, so a lost, shifted or swapped
    // block changes the md5. Being computed from the index, the content is the same on each run.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + 7) % 251);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // whole file is on disk before the constructor returns.
    std::ofstream(path_.c_str(), std::ios::binary).write(data.data(), data.size());
    // Narrows each wide character to one char, which equals UTF-8 only for ASCII; the name passed
    // in must be ASCII too.
    utf8_ = std::string(path_.begin(), path_.end());  // the folder is ASCII in the build tree
  }
  // The object has to outlive every use of the file. In the test it is a local of the test body,
  // so the file is still there during the upload.
  ~TempFile() { ::DeleteFileW(path_.c_str()); }
  const std::string& utf8() const { return utf8_; }

 private:
  static std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
  }
  std::wstring path_;
  std::string utf8_;
};

// Holds what the callbacks and the test body share: callbacks add entries to events_ from the UI
// thread or a library thread, and the test thread waits on them. The lambdas capture the fixture
// itself, so the binding has to be logged out and cleaned up before the fixture goes away.
class StandinRoundTripTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so the body can rely on a running service
  // and a seeded lesson. The UI thread is started only once both checks pass.
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    lesson_ = localcloud::testing::LessonOf("sdkroundtrip");
    ASSERT_FALSE(lesson_.teacher.empty()) << "the service's seed has no lesson sdkroundtrip";
    EnsureUiThread();
  }

  // Waits for the binding's event of a kind that arrived after |from|.
  Json::Value Wait(const std::string& kind, size_t from = 0) { return events_.WaitForKind(kind, localcloud::testing::kEventWaitMs, from); }

  localcloud::testing::TestLesson lesson_;
  // Entries stay for the whole test and are not consumed by a wait. A second wait for the same
  // kind therefore needs a start index or an id to match, or it finds the earlier entry again.
  Inbox events_;
};

// One long test, because later steps use what earlier ones made: the account from the login, the
// team id, and the delivered image's url, which comes back at the end as the input that
// voice-to-text must refuse.
TEST_F(StandinRoundTripTest, SignInRoomMessagesTeamImageAndNotifications) {
  // The peer: the lesson's student, on its own copy of the stand-in.
  Standin peer("sdkroundtrip_peer");
  ASSERT_TRUE(peer.Init(Service().link));
  // Both callbacks are registered before the sign-in, so that a message arriving right after it
  // has somewhere to go. The address of peer.inbox is what PeerInbox() casts back.
  peer.Vel<decltype(&vel_talk_reg_receive_cb)>("vel_talk_reg_receive_cb")("", OnPeerReceive, &peer.inbox);
  peer.Vel<decltype(&vel_sysmsg_reg_sysmsg_cb)>("vel_sysmsg_reg_sysmsg_cb")("", OnPeerSysmsg, &peer.inbox);
  ASSERT_EQ(peer.SignIn(lesson_.student, lesson_.id), 200);

  // The binding: the lesson's teacher.
  vel::SDKConfig config;
  config.use_private_server = true;
  // The same link the peer was given, so both sides meet on one service.
  config.default_link_address = {Service().link};
  ASSERT_TRUE(vel::Client::Init(Service().app_key, "Velmora", "", config));
  ASSERT_TRUE(vel_chatroom::ChatRoom::Init(""));
  // One callback serves the text, image and voice messages, so all their acks share the kind "ack"
  // and are told apart by msg_id.
  vel::Talk::RegAckCb([this](const vel::SendMessageArc& arc) {
    Json::Value e = Event("ack");
    e["code"] = arc.rescode;
    e["msg_id"] = arc.msg_id;
    e["talk_id"] = arc.talk_id;
    events_.Add(e);
  });
  vel::Talk::RegReceiveCb([this](const vel::IMMessage& msg) {
    Json::Value e = Event("receive");
    e["from"] = msg.sender_accid;
    e["body"] = msg.content;
    e["feature"] = msg.feature;
    events_.Add(e);
  });
  // Recorded under a kind of its own, so that a notification's ack is not taken for a talk
  // message's ack.
  vel::SysMsg::RegCustomNotificationAckCb([this](const vel::SendMessageArc& arc) {
    Json::Value e = Event("custom_ack");
    e["code"] = arc.rescode;
    e["msg_id"] = arc.msg_id;
    events_.Add(e);
  });
  vel::SysMsg::RegSysmsgCb([this](const vel::SysMessage& msg) {
    Json::Value e = Event("sysmsg");
    e["type"] = msg.type;
    e["from"] = msg.sender_accid;
    e["attach"] = msg.attach;
    events_.Add(e);
  });

  // The web login supplies the account id and token for the sign-in below; the binding is not
  // given the teacher's user name.
  const Json::Value login = localcloud::testing::LessonLogin(lesson_.teacher, "velmora01", lesson_.id);
  ASSERT_TRUE(login["RST"].asBool());
  const std::string me = login["ACCID"].asString();
  ASSERT_TRUE(vel::Client::Login(Service().app_key, me, login["TOKEN"].asString(), [this](const vel::LoginRes& res) {
    // Drops the successful steps on the way to step 3 but lets a failure through at any step. Step
    // 2 with success adds nothing, while step 2 with an error ends the wait at once with that code
    // instead of running into the timeout.
    if (res.login_step != 3 && res.res_code == vel::kVELResSuccess) return;
    Json::Value e = Event("login");
    e["code"] = res.res_code;
    events_.Add(e);
  }));
  const Json::Value signed_in = Wait("login");
  ASSERT_EQ(signed_in["code"].asInt(), 200);
  EXPECT_TRUE(signed_in["ui_thread"].asBool());

  // Chat-room entry with the plugin's entry data; chat-room callbacks stay
  // on the library's thread.
  vel::Plugin::ChatroomRequestEnterAsync(lesson_.room_id, [this](int code, const std::string& entry) {
    Json::Value e = Event("entry");
    e["code"] = code;
    e["entry"] = entry;
    events_.Add(e);
  });
  // The entry string is needed by Enter() below, hence the ASSERT on its code rather than an
  // EXPECT.
  const Json::Value entry = Wait("entry");
  ASSERT_EQ(entry["code"].asInt(), 200);
  // Registered before Enter(), so the final step cannot arrive unseen. Steps other than 5 are
  // dropped whatever their code.
  vel_chatroom::ChatRoom::RegEnterCb([this](int64_t room, vel_chatroom::VELChatRoomEnterStep step, int code,
                                            const vel_chatroom::ChatRoomInfo&, const vel_chatroom::ChatRoomMemberInfo&) {
    if (step != 5) return;
    Json::Value e = Event("entered");
    e["code"] = code;
    // The explicit 64-bit type keeps a large room id whole in the JSON value.
    e["room"] = Json::Int64(room);
    events_.Add(e);
  });
  ASSERT_TRUE(vel_chatroom::ChatRoom::Enter(lesson_.room_id, entry["entry"].asString()));
  const Json::Value entered = Wait("entered");
  EXPECT_EQ(entered["code"].asInt(), 200);
  EXPECT_EQ(entered["room"].asInt64(), lesson_.room_id);
  // The opposite of the other checks of ui_thread in this test: this callback is not moved to the
  // UI thread, so code using it must do its own hand-over.
  EXPECT_FALSE(entered["ui_thread"].asBool());

  // A text message to the peer, and its answer.
  const std::string text_id = vel::Tool::GetUuid();
  // The id is made by the sender and travels with the message, which lets one value identify both
  // the ack here and the copy in the peer's inbox.
  vel::Talk::SendMsg(vel::Talk::CreateTextMessage(lesson_.student, vel::kVELSessionTypeP2P, text_id, "你好，同学",
                                                  vel::MessageSetting()));
  // No start index is needed: this is the first message the binding sends, so the first "ack" is
  // its own.
  const Json::Value text_ack = Wait("ack");
  EXPECT_EQ(text_ack["code"].asInt(), 200);
  EXPECT_EQ(text_ack["msg_id"].asString(), text_id);
  EXPECT_TRUE(text_ack["ui_thread"].asBool());
  const Json::Value got_text = peer.inbox.WaitFor([&](const Json::Value& r) {
    return r["kind"].asString() == "receive" && r["result"]["content"]["client_msg_id"].asString() == text_id;
  }, localcloud::testing::kEventWaitMs);
  EXPECT_EQ(got_text["result"]["content"]["msg_body"].asString(), "你好，同学");
  EXPECT_EQ(got_text["result"]["content"]["from_id"].asString(), me);
  Json::Value answer(Json::objectValue);
  answer["to_type"] = 0;
  answer["to_accid"] = me;
  answer["msg_type"] = 0;
  answer["msg_body"] = "老师好";
  answer["client_msg_id"] = vel::Tool::GetUuid();  // unique also when run again against one service
  // The peer calls the library's C function directly with JSON text, bypassing the binding. Only
  // the receiving half of the binding is under test here.
  peer.Vel<decltype(&vel_talk_send_msg)>("vel_talk_send_msg")(localcloud::protocol::ToCompactJson(answer).c_str(),
                                                              nullptr, nullptr, nullptr);
  // Takes the first "receive" event, which is enough while this answer is the only talk message
  // the peer sends. Another one sent earlier would need matching by id.
  const Json::Value got_answer = Wait("receive");
  EXPECT_EQ(got_answer["from"].asString(), lesson_.student);
  EXPECT_EQ(got_answer["body"].asString(), "老师好");
  EXPECT_EQ(got_answer["feature"].asInt(), 0);
  EXPECT_TRUE(got_answer["ui_thread"].asBool());

  // A team with the peer, then the queries that read it back.
  vel::TeamInfo info;
  info.SetName("sdk round trip");
  info.SetType(vel::kVELTeamTypeAdvanced);
  info.SetBeInviteMode(1);
  ASSERT_TRUE(vel::Team::CreateTeamAsync(info, {lesson_.student}, "", [this](const vel::TeamEvent& event) {
    Json::Value e = Event("team_created");
    e["code"] = event.res_code;
    e["tid"] = event.team_id;
    events_.Add(e);
  }));
  // The team id in this event is the key for both queries below, so an error code or an empty id
  // stops the test.
  const Json::Value created = Wait("team_created");
  ASSERT_EQ(created["code"].asInt(), 200);
  const std::string tid = created["tid"].asString();
  ASSERT_FALSE(tid.empty());
  vel::Team::QueryAllMyTeamsInfoAsync([this](int count, const std::list<vel::TeamInfo>& teams) {
    Json::Value e = Event("teams");
    e["count"] = count;
    // append() turns the missing member into an array on first use. With no teams "tids" stays
    // null, the loop over it runs zero times and listed stays false.
    for (const auto& team : teams) e["tids"].append(team.GetTeamID());
    events_.Add(e);
  });
  const Json::Value teams = Wait("teams");
  EXPECT_TRUE(teams["ui_thread"].asBool());
  // At least one, not exactly one: a service that has been used before may already hold teams of
  // this account. The search by tid is the real check.
  EXPECT_GE(teams["count"].asInt(), 1);
  bool listed = false;
  for (const auto& t : teams["tids"]) listed = listed || t.asString() == tid;
  EXPECT_TRUE(listed);
  ASSERT_TRUE(vel::Team::QueryTeamMembersAsync(
      tid, [this](const std::string& team, int count, const std::list<vel::TeamMemberProperty>& members) {
        Json::Value e = Event("members");
        e["tid"] = team;
        e["count"] = count;
        for (const auto& m : members) e["ids"].append(m.GetAccountID());
        events_.Add(e);
      }));
  const Json::Value members = Wait("members");
  EXPECT_EQ(members["tid"].asString(), tid);
  // The creator and the one invited student, with no accepting step by the peer. The count is
  // checked apart from the ids because the set below would hide a duplicate.
  EXPECT_EQ(members["count"].asInt(), 2);
  std::set<std::string> ids;
  for (const auto& id : members["ids"]) ids.insert(id.asString());
  // Compared as sets, so the order in which members are returned does not matter.
  EXPECT_EQ(ids, (std::set<std::string>{me, lesson_.student}));

  // An image message: uploaded with progress, delivered with its md5, and
  // downloaded again to the same content.
  const TempFile image_file(L"sdkroundtrip_image.png", 300 * 1024 + 17);
  const std::string md5 = vel::Tool::GetFileMd5(image_file.utf8());
  // An md5 has 32 hex digits. Without this check, two empty strings could compare equal further
  // down.
  ASSERT_EQ(md5.size(), 32u);
  vel::ImageAttach image;
  // Width and height are just stated, as the file holds patterned bytes and no real picture. The
  // md5 and size are left unset here, so the values checked on delivery were filled in along the
  // way.
  image.width = 640;
  image.height = 480;
  image.display_name = "sdkroundtrip_image.png";
  const std::string image_id = vel::Tool::GetUuid();
  auto* progress = new vel::Talk::FileUpPrgCallback([this](int64_t done, int64_t total) {
    Json::Value e = Event("progress");
    e["done"] = Json::Int64(done);
    e["total"] = Json::Int64(total);
    events_.Add(e);
  });
  // Taken before SendMsg: the text message's ack is already in the list, and an index read after
  // the send could skip a quick ack of the image.
  const size_t before_image = events_.Size();
  vel::Talk::SendMsg(vel::Talk::CreateImageMessage(lesson_.student, vel::kVELSessionTypeP2P, image_id, image,
                                                   image_file.utf8(), vel::MessageSetting()),
                     "", progress);
  // Allows 30 s, as this wait covers the upload as well as the send.
  const Json::Value image_ack = events_.WaitFor([&](const Json::Value& r) {
    return r["kind"].asString() == "ack" && r["msg_id"].asString() == image_id;
  }, 30000, before_image);
  ASSERT_EQ(image_ack["code"].asInt(), 200);
  const auto reports = events_.All("progress");
  ASSERT_FALSE(reports.empty());
  // Read after the ack, when the upload is over, so the last report must be complete: done and
  // total both 307217, which is 300 * 1024 + 17.
  EXPECT_EQ(reports.back()["done"].asInt64(), reports.back()["total"].asInt64());
  EXPECT_EQ(reports.back()["total"].asInt64(), 300 * 1024 + 17);
  EXPECT_TRUE(reports.back()["ui_thread"].asBool());
  const Json::Value got_image = peer.inbox.WaitFor([&](const Json::Value& r) {
    return r["kind"].asString() == "receive" && r["result"]["content"]["client_msg_id"].asString() == image_id;
  }, localcloud::testing::kEventWaitMs);
  ASSERT_FALSE(got_image.isNull());
  vel::IMMessage received;
  // Feeds the JSON the peer received through the binding's own parser, so the attachment is
  // checked as a receiving program would see it.
  ASSERT_TRUE(vel::ParseReceiveMessage(got_image["result"], received));
  vel::ImageAttach delivered;
  ASSERT_TRUE(vel::Talk::ParseImageMessageAttach(received, delivered));
  EXPECT_EQ(delivered.md5, md5);
  EXPECT_EQ(delivered.size, 300 * 1024 + 17);
  EXPECT_EQ(delivered.width, 640);
  EXPECT_EQ(delivered.height, 480);
  EXPECT_FALSE(delivered.url.empty());
  received.local_res_path.clear();  // the peer's own place; the binding picks its own
  ASSERT_TRUE(vel::Vos::DownloadMedia(received, [this](vel::VELResCode code, const std::string& path,
                                                       const std::string&, const std::string&) {
    Json::Value e = Event("downloaded");
    e["code"] = code;
    e["path"] = path;
    events_.Add(e);
  }));
  const Json::Value downloaded = Wait("downloaded");
  ASSERT_EQ(downloaded["code"].asInt(), 200);
  EXPECT_TRUE(downloaded["ui_thread"].asBool());
  // Closes the circle: the source file, the delivered attachment and the downloaded copy must all
  // have the same md5.
  EXPECT_EQ(vel::Tool::GetFileMd5(downloaded["path"].asString()), md5);

  // Custom notifications both ways.
  const std::string note_id = vel::Tool::GetUuid();
  vel::SysMsg::SendCustomNotification(vel::SysMsg::CreateCustomNotificationMsg(
      lesson_.student, 100, note_id, R"({"id":"1"})", vel::SysMessageSetting()));
  const Json::Value note_ack = Wait("custom_ack");
  EXPECT_EQ(note_ack["code"].asInt(), 200);
  EXPECT_EQ(note_ack["msg_id"].asString(), note_id);
  const Json::Value got_note = peer.inbox.WaitFor([&](const Json::Value& r) {
    return r["kind"].asString() == "sysmsg" && r["result"]["content"]["client_msg_id"].asString() == note_id;
  }, localcloud::testing::kEventWaitMs);
  // Notifications name the sender from_account, where talk messages use from_id; likewise
  // to_account below against to_accid in the answer above.
  EXPECT_EQ(got_note["result"]["content"]["from_account"].asString(), me);
  EXPECT_EQ(got_note["result"]["content"]["attach"].asString(), R"({"id":"1"})");
  Json::Value back(Json::objectValue);
  back["to_account"] = me;
  back["msg_type"] = 100;
  back["attach"] = R"({"type":10,"data":{"room_id":"1"}})";
  back["client_msg_id"] = vel::Tool::GetUuid();
  peer.Vel<decltype(&vel_sysmsg_send_custom_notification)>("vel_sysmsg_send_custom_notification")(
      localcloud::protocol::ToCompactJson(back).c_str(), nullptr);
  // Takes the first system message the binding has seen, so it relies on no earlier step, such as
  // the team's creation, raising one for the teacher.
  const Json::Value got_back = Wait("sysmsg");
  EXPECT_EQ(got_back["type"].asInt(), 100);
  EXPECT_EQ(got_back["from"].asString(), lesson_.student);
  // Compared as text, not as parsed JSON, so the attachment has to pass through both directions'
  // wrapping unchanged, quotes and key order included.
  EXPECT_EQ(got_back["attach"].asString(), back["attach"].asString());
  EXPECT_TRUE(got_back["ui_thread"].asBool());

  // Voice to text: a voice message spoken by espeak-ng (stored as the voice
  // library records: 16 kHz mono WAV) reaches the peer, and its words come
  // back for the address the peer received.
  vel::AudioAttach voice;
  voice.duration = 1500;
  voice.file_extension = "wav";
  const std::string voice_id = vel::Tool::GetUuid();
  // The WAV must lie beside the test program. The voice message's ack is not waited for; its
  // arrival at the peer is the proof that it was sent.
  vel::Talk::SendMsg(vel::Talk::CreateAudioMessage(lesson_.student, vel::kVELSessionTypeP2P, voice_id, voice,
                                                   ProgramFile("test_voice_hello_world.wav"), vel::MessageSetting()));
  const Json::Value got_voice = peer.inbox.WaitFor([&](const Json::Value& r) {
    return r["kind"].asString() == "receive" && r["result"]["content"]["client_msg_id"].asString() == voice_id;
  }, localcloud::testing::kEventWaitMs);
  ASSERT_FALSE(got_voice.isNull()) << "the spoken test voice is built beside the test program";
  vel::IMMessage voice_message;
  ASSERT_TRUE(vel::ParseReceiveMessage(got_voice["result"], voice_message));
  vel::AudioAttach delivered_voice;
  ASSERT_TRUE(vel::Talk::ParseAudioMessageAttach(voice_message, delivered_voice));
  vel::AudioToTextInfo audio;
  audio.mime_type = delivered_voice.file_extension;
  // A string, not a number, and it must agree with the 16 kHz of the recording.
  audio.sample_rate = "16000";
  // The address from the peer's copy, not the local file, so the service has to find the stored
  // voice by what was delivered.
  audio.url = delivered_voice.url;
  audio.duration = static_cast<uint64_t>(delivered_voice.duration);
  auto ask_text = [this](const vel::AudioToTextInfo& info) {
    // Read before the request so that each call sees its own result. If the first call starts at
    // index 20 and its result lands there, the second starts at 21 or later and cannot return the
    // first text again.
    const size_t from = events_.Size();
    EXPECT_TRUE(vel::Tool::GetAudioTextAsync(info, [this](int code, const std::string& text) {
      Json::Value e = Event("audio_text");
      e["code"] = code;
      e["text"] = text;
      events_.Add(e);
    }));
    // Allows 60 s, since the speech has to be recognised before the callback comes.
    return events_.WaitFor([](const Json::Value& r) { return r["kind"].asString() == "audio_text"; }, 60000, from);
  };
  const Json::Value audio_text = ask_text(audio);
  EXPECT_EQ(audio_text["code"].asInt(), 200);
  // A substring check, so that extra words or punctuation around the phrase do not fail the test.
  EXPECT_NE(audio_text["text"].asString().find("hello world"), std::string::npos) << audio_text["text"];
  EXPECT_TRUE(audio_text["ui_thread"].asBool());
  // A picture is no voice: a failure code and no text.
  audio.url = delivered.url;
  // Only the url has changed: the type still says wav and the rate 16000, so the refusal has to
  // come from what the address leads to.
  const Json::Value refused = ask_text(audio);
  EXPECT_EQ(refused["code"].asInt(), 414);
  EXPECT_EQ(refused["text"].asString(), "");

  // Leaves in the reverse order of the start: room before account, then chat room library before
  // client.
  vel_chatroom::ChatRoom::Exit(lesson_.room_id);
  vel::Client::Logout(3, [this](vel::VELResCode code) {
    Json::Value e = Event("logout");
    e["code"] = code;
    events_.Add(e);
  });
  // Waited for before the clean-up, so the logout callback has run while the binding is still up
  // and events_ still exists.
  EXPECT_EQ(Wait("logout")["code"].asInt(), 200);
  vel_chatroom::ChatRoom::Cleanup();
  vel::Client::Cleanup();
}

}  // namespace
}  // namespace sdk_test
