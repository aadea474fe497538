// The SDK's message events through the session callbacks, with a stand-in
// session side installed in the chat-session links: which session a
// message is filed under, what reaches the session manager and what only an
// open box, the acknowledgements, receipts and history pages of open boxes,
// and the recall notice written into the message log when no box is open.
// The cloud case signs in to the local service, with a copy of the stand-in
// library as the peer; the table cases call the handlers directly.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/toast/toast.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/callback/session_callback.h"
#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/test/talk_peer.h"
#include "localcloud/protocol/frame.h"
#include "module/service/chat_session_links.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "sdk/client.h"
#include "sdk/msglog.h"
#include "sdk/talk.h"
#include "sdk/team.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace {

using app_test::RunOnUiThread;
using localcloud::testing::Service;
using localcloud::testing::Standin;

// What reached the session side, in order; touched on the UI thread only.
std::vector<std::string>& Records() {
  static std::vector<std::string> records;
  return records;
}
void Record(const std::string& text) { Records().push_back(text); }

// A session box that writes down what the handlers hand it.
class RecordingBox : public vel_comp::SessionBoxLink {
 public:
  explicit RecordingBox(const std::string& id) : id_(id) {}
  void QueryTeamInfo() override {}
  void QueryTeamMembers() override {}
  void OnReceiveWritingNotify(const vel::IMMessage&) override {}
  vel::TeamMemberProperty GetTeamMemberInfo(const std::string&) override { return vel::TeamMemberProperty(); }

  void AddNewMsg(const vel::IMMessage& msg, bool create) override {
    Record("box_msg:" + id_ + ":" + msg.content + (create ? ":create" : ":keep"));
  }
  void ShowHistoryMsgs(const std::vector<vel::IMMessage>& msgs) override {
    last_page_ = msgs;
    Record("box_history:" + id_ + ":" + std::to_string(msgs.size()));
  }
  void OnSendMsgResult(const std::string& msg_id, int code, int64_t msg_timetag) override {
    Record("box_send_result:" + id_ + ":" + msg_id + ":" + std::to_string(code) + (msg_timetag > 0 ? ":timed" : ""));
  }
  void OnRecallMsg(int code, const vel::RecallMsgNotify& notify) override {
    Record("box_recall:" + id_ + ":" + std::to_string(code) + ":" + notify.msg_id);
  }
  void UpdateReceiptMark() override { Record("box_receipt:" + id_); }

  const std::vector<vel::IMMessage>& last_page() const { return last_page_; }

 private:
  std::string id_;
  std::vector<vel::IMMessage> last_page_;
};

// The boxes that are open now, by session id.
std::map<std::string, std::unique_ptr<RecordingBox>>& OpenBoxes() {
  static std::map<std::string, std::unique_ptr<RecordingBox>> boxes;
  return boxes;
}
RecordingBox* OpenBox(const std::string& id) {
  auto& box = OpenBoxes()[id];
  if (!box) box = std::make_unique<RecordingBox>(id);
  return box.get();
}

// The messages the session manager was handed, for their times.
std::vector<vel::IMMessage>& ManagerMsgs() {
  static std::vector<vel::IMMessage> msgs;
  return msgs;
}

void InstallSessionSide() {
  vel_comp::ChatSessionLinks links;
  links.find_session_box = [](const std::string& id) -> vel_comp::SessionBoxLink* {
    auto it = OpenBoxes().find(id);
    return it == OpenBoxes().end() ? nullptr : it->second.get();
  };
  // The session manager files a message under GetSessionIdFromMsg.
  links.add_new_msg = [](const vel::IMMessage& msg) {
    ManagerMsgs().push_back(msg);
    Record("manager:" + vel_comp::GetSessionIdFromMsg(msg) + ":" + msg.content);
  };
  vel_comp::SetChatSessionLinks(links);
}

// The texts of the toasts open now; they are closed after reading.
std::vector<std::wstring> TakeToastTexts() {
  std::vector<std::wstring> texts;
  for (HWND hwnd : app_test::FindUiThreadWindows(vel_comp::Toast::kClassName)) {
    if (ui::Window* toast = app_test::ToolkitWindow(hwnd)) {
      if (auto* content = dynamic_cast<ui::RichEdit*>(toast->FindControl(L"content")))
        texts.push_back(content->GetText());
    }
    ::DestroyWindow(hwnd);
  }
  return texts;
}

// Every test starts with the session side installed, no box open and
// nothing recorded.
class SessionCallbackTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnUiThread([] {
      InstallSessionSide();
      OpenBoxes().clear();
      Records().clear();
      ManagerMsgs().clear();
    });
  }
  void TearDown() override {
    RunOnUiThread([] {
      TakeToastTexts();
      OpenBoxes().clear();
      vel_comp::SetChatSessionLinks(vel_comp::ChatSessionLinks());
    });
  }
  std::vector<std::string> Taken() {
    std::vector<std::string> taken;
    RunOnUiThread([&] { taken.swap(Records()); });
    return taken;
  }
};

// ---- The handlers called directly ------------------------------------------

const char kMe[] = "sesscb_me";
const char kPeer[] = "sesscb_peer";
const char kTeam[] = "4711";

class SessionCallbackTest : public SessionCallbackTestBase {
 protected:
  static void SetUpTestSuite() {
    app_test::EnsureProductToolkit();
    RunOnUiThread([] { LoginSession::GetInstance()->SetLoginInfo(kMe, "", ""); });
  }
};

vel::IMMessage Msg(int feature, int type, vel::VELSessionType session_type, const std::string& from,
                   const std::string& to, const std::string& body) {
  vel::IMMessage msg;
  msg.feature = feature;
  msg.type = type;
  msg.session_type = session_type;
  msg.sender_accid = from;
  msg.receiver_accid = to;
  msg.content = body;
  msg.client_msg_id = body;
  return msg;
}

struct ReceiveCase {
  const char* what;
  vel::IMMessage msg;
  const char* open_box;  // the session whose box is open, or null
  std::vector<std::string> expected;
};

TEST_F(SessionCallbackTest, ReceivedMessagesGoToTheManagerOrOnlyToAnOpenBox) {
  const vel::VELSessionType p2p = vel::kVELSessionTypeP2P, team = vel::kVELSessionTypeTeam;
  const std::string peer = kPeer, tid = kTeam;
  const std::vector<ReceiveCase> cases = {
      {"a text from the peer goes to the manager", Msg(0, 0, p2p, kPeer, kMe, "hi"), nullptr,
       {"manager:" + peer + ":hi"}},
      {"... even with the box open", Msg(0, 0, p2p, kPeer, kMe, "hi"), kPeer, {"manager:" + peer + ":hi"}},
      {"a team text goes to the manager", Msg(0, 0, team, kPeer, kTeam, "all"), nullptr,
       {"manager:" + tid + ":all"}},
      {"a notification goes to the open box", Msg(0, 5, team, kPeer, kTeam, "note"), kTeam,
       {"box_msg:" + tid + ":note:keep"}},
      {"a notification opens no box", Msg(0, 5, team, kPeer, kTeam, "note"), nullptr, {}},
      {"feature 1 is ignored", Msg(1, 0, p2p, kPeer, kMe, "one"), kPeer, {}},
      {"feature 2 to the open box", Msg(2, 0, p2p, kPeer, kMe, "two"), kPeer, {"box_msg:" + peer + ":two:keep"}},
      {"feature 3, own copy, filed under the receiver", Msg(3, 0, p2p, kMe, kPeer, "three"), kPeer,
       {"box_msg:" + peer + ":three:keep"}},
      {"feature 4 to the open team box", Msg(4, 0, team, kMe, kTeam, "four"), kTeam,
       {"box_msg:" + tid + ":four:keep"}},
      {"feature 2 without a box", Msg(2, 0, p2p, kPeer, kMe, "two"), nullptr, {}},
      {"feature 3 with another session's box", Msg(3, 0, p2p, kMe, kPeer, "three"), kTeam, {}},
      {"feature 4 without a box", Msg(4, 0, team, kMe, kTeam, "four"), nullptr, {}},
      {"feature 5 is ignored", Msg(5, 0, p2p, kPeer, kMe, "five"), kPeer, {}},
  };
  for (const ReceiveCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunOnUiThread([&] {
      OpenBoxes().clear();
      if (c.open_box) OpenBox(c.open_box);
      // Each case is a message of its own: one delivered again is dropped.
      vel::IMMessage msg = c.msg;
      msg.client_msg_id = c.what;
      TalkCallback::OnReceiveMsgCallback(msg);
    });
    EXPECT_EQ(c.expected, Taken());
  }
}

// The service delivers at least once: what comes again is handled once,
// in a batch or alone, whatever box is open by then. Another sender's
// message with the same client id is another message.
TEST_F(SessionCallbackTest, AMessageOrRecallDeliveredAgainIsHandledOnce) {
  const std::string peer = kPeer, tid = kTeam;
  RunOnUiThread([] {
    vel::IMMessage first = Msg(0, 0, vel::kVELSessionTypeP2P, kPeer, kMe, "again-1");
    vel::IMMessage team = Msg(0, 0, vel::kVELSessionTypeTeam, kPeer, kTeam, "again-2");
    TalkCallback::OnReceiveMsgsCallback({first, team});
    OpenBox(kTeam);
    TalkCallback::OnReceiveMsgsCallback({first, team});
    TalkCallback::OnReceiveMsgCallback(team);
    vel::IMMessage other_sender = Msg(0, 0, vel::kVELSessionTypeTeam, "sesscb_other", kTeam, "again-2");
    TalkCallback::OnReceiveMsgCallback(other_sender);

    vel::RecallMsgNotify notify;
    notify.from_id = kPeer;
    notify.to_id = kTeam;
    notify.session_type = vel::kVELSessionTypeTeam;
    notify.msg_id = "again-2";
    TalkCallback::OnReceiveRecallMsgCallback(vel::kVELResSuccess, {notify, notify});
    TalkCallback::OnReceiveRecallMsgCallback(vel::kVELResSuccess, {notify});
  });
  EXPECT_EQ((std::vector<std::string>{"manager:" + peer + ":again-1", "manager:" + tid + ":again-2",
                                      "manager:" + tid + ":again-2", "box_recall:" + tid + ":200:again-2"}),
            Taken());
  // The notice of a recall has the same id each time, and one of its own.
  EXPECT_EQ(TalkCallback::RecallNoticeId(kPeer, "m1"), TalkCallback::RecallNoticeId(kPeer, "m1"));
  EXPECT_NE(TalkCallback::RecallNoticeId(kPeer, "m1"), TalkCallback::RecallNoticeId(kPeer, "m2"));
  EXPECT_NE(TalkCallback::RecallNoticeId(kPeer, "m1"), TalkCallback::RecallNoticeId(kMe, "m1"));
  EXPECT_NE(TalkCallback::RecallNoticeId(kPeer, "m1"), "m1");
}

TEST_F(SessionCallbackTest, ResultsForClosedBoxesAreDroppedAndFailedRecallsToasted) {
  RunOnUiThread([] {
    OpenBox(kTeam);
    vel::SendMessageArc arc;
    arc.talk_id = kPeer;
    arc.msg_id = "m1";
    arc.rescode = vel::kVELResSuccess;
    TalkCallback::OnSendMsgCallback(arc);
    vel::MessageStatusChangedResult status;
    status.results.push_back(vel::MessageStatusChanged{7, kPeer, 1});
    status.results.push_back(vel::MessageStatusChanged{7, kTeam, 1});
    TalkCallback::OnMsgStatusChangedCallback(status);

    // A history page reaches the open box whatever its code.
    vel::QueryMsglogResult page;
    page.msglogs.push_back(Msg(0, 0, vel::kVELSessionTypeTeam, kPeer, kTeam, "old"));
    TalkCallback::OnQueryMsgCallback(vel::VELResCode(414), kTeam, vel::kVELSessionTypeTeam, page);
    TalkCallback::OnQueryMsgCallback(vel::kVELResSuccess, kPeer, vel::kVELSessionTypeP2P, page);
    ASSERT_EQ(1u, OpenBox(kTeam)->last_page().size());
    EXPECT_EQ("old", OpenBox(kTeam)->last_page().front().content);

    // A failed recall of a session without a box shows the code and the id.
    vel::RecallMsgNotify notify;
    notify.from_id = kMe;
    notify.to_id = kPeer;
    notify.msg_id = "m2";
    TalkCallback::OnReceiveRecallMsgCallback(vel::VELResCode(508), {notify});
    // A user text, not the codes (they go to the log).
    EXPECT_EQ(std::vector<std::wstring>{L"撤回失败"}, TakeToastTexts());
    // The same result for the team's open box goes to the box, not a toast.
    notify.session_type = vel::kVELSessionTypeTeam;
    notify.to_id = kTeam;
    TalkCallback::OnReceiveRecallMsgCallback(vel::VELResCode(508), {notify});
    EXPECT_TRUE(TakeToastTexts().empty());
  });
  const std::string tid = kTeam;
  EXPECT_EQ((std::vector<std::string>{"box_receipt:" + tid, "box_history:" + tid + ":1",
                                      "box_recall:" + tid + ":508:m2"}),
            Taken());
}

// ---- From the local cloud --------------------------------------------------

// The peer: a copy of the stand-in library signed in as the lesson's student.
class Peer : public localcloud::testing::TalkPeer {
 public:
  Peer() : TalkPeer("sesscb_peer") {}
};

class SessionCallbackCloudTest : public SessionCallbackTestBase {
 protected:
  static void SetUpTestSuite() {
    if (!Service().ok) return;
    lesson_ = localcloud::testing::LessonOf("sesscb");
    app_test::EnsureProductToolkit();
    vel::SDKConfig config;
    config.use_private_server = true;
    config.default_link_address = {Service().link};
    ASSERT_TRUE(vel::Client::Init(Service().app_key, "Velmora", "", config));
  }

  // The SDK data folders of both accounts, made by their sign-ins (read
  // while the library is still loaded).
  static void TearDownTestSuite() {
    std::vector<std::wstring> folders;
    for (const std::string& account : {me_, lesson_.student}) {
      if (!account.empty()) folders.push_back(GetUserAppDataDir(account));
    }
    vel::Client::Cleanup();
    // An empty path would name the working folder.
    for (const std::wstring& folder : folders) {
      if (!folder.empty()) app_test::RemoveFolder(folder);
    }
  }

  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    SessionCallbackTestBase::SetUp();
  }

  // Signs the lesson's teacher in with the handlers registered as the
  // start-up registers them.
  void SignIn() {
    const Json::Value login = localcloud::testing::LessonLogin(lesson_.teacher, "velmora01", lesson_.id);
    ASSERT_TRUE(login["RST"].asBool());
    me_ = login["ACCID"].asString();
    bool signed_in = false;
    RunOnUiThread([&] {
      LoginSession::GetInstance()->SetLoginInfo(me_, "", "");
      vel::Talk::RegAckCb(&TalkCallback::OnSendMsgCallback);
      vel::Talk::RegReceiveCb(&TalkCallback::OnReceiveMsgCallback);
      vel::Talk::RegRecallMsgCb(&TalkCallback::OnReceiveRecallMsgCallback);
      vel::Talk::RegReceiveMsgsCb(&TalkCallback::OnReceiveMsgsCallback);
      vel::MsgLog::RegStatusChangedCb(&TalkCallback::OnMsgStatusChangedCallback);
      vel::Client::Login(Service().app_key, me_, login["TOKEN"].asString(), [&](const vel::LoginRes& res) {
        if (res.login_step == 3 || res.res_code != vel::kVELResSuccess) signed_in = res.res_code == vel::kVELResSuccess;
      });
    });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return signed_in; }));
  }

  // Waits until |count| records have come; all that came.
  std::vector<std::string> WaitForRecords(size_t count) {
    app_test::WaitOnUiThreadUntil([&] { return Records().size() >= count; });
    return Taken();
  }

  // One page of the local history of a one-to-one session; with |handler|
  // the page goes through it as well.
  std::vector<vel::IMMessage> QueryHistory(const std::string& id, bool through_handler) {
    std::vector<vel::IMMessage> page;
    bool answered = false;
    RunOnUiThread([&] {
      vel::MsgLog::QueryMsgAsync(id, vel::kVELSessionTypeP2P, 0,
                                 [&, through_handler](vel::VELResCode code, const std::string& sid,
                                                      vel::VELSessionType type, const vel::QueryMsglogResult& result) {
                                   page.assign(result.msglogs.begin(), result.msglogs.end());
                                   if (through_handler) TalkCallback::OnQueryMsgCallback(code, sid, type, result);
                                   answered = true;
                                 });
    });
    EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return answered; }));
    return page;
  }

  static localcloud::testing::TestLesson lesson_;
  static std::string me_;
};

localcloud::testing::TestLesson SessionCallbackCloudTest::lesson_;
std::string SessionCallbackCloudTest::me_;

// The recall notice the handler wrote for |recalled| (as received).
const vel::IMMessage* FindRecallNotice(const std::vector<vel::IMMessage>& page, const vel::IMMessage& recalled) {
  for (const vel::IMMessage& msg : page) {
    Json::Value attach;
    if (vel_comp::StringToJson(msg.attach, attach) && attach.isObject() &&
        attach["comment"].asString() == "is_recall_notification" && msg.timetag == recalled.timetag) {
      return &msg;
    }
  }
  return nullptr;
}

TEST_F(SessionCallbackCloudTest, MessagesFromTheCloudReachTheirSessions) {
  const std::string peer_id = lesson_.student;
  Peer peer;
  ASSERT_TRUE(peer.Start(peer_id, lesson_.id));

  // Sent while the teacher is away: one batch at the sign-in, in its order.
  for (const char* body : {"away 1", "away 2", "away 3"}) peer.SendText(0, lesson_.teacher, body);
  SignIn();
  ASSERT_FALSE(me_.empty());
  EXPECT_EQ((std::vector<std::string>{"manager:" + peer_id + ":away 1", "manager:" + peer_id + ":away 2",
                                      "manager:" + peer_id + ":away 3"}),
            WaitForRecords(3));

  // A live text, also with the peer's box open: the session manager's.
  RunOnUiThread([&] { OpenBox(peer_id); });
  peer.SendText(0, me_, "live");
  EXPECT_EQ(std::vector<std::string>{"manager:" + peer_id + ":live"}, WaitForRecords(1));

  // A team text is filed under the team.
  std::string tid;
  RunOnUiThread([&] {
    vel::TeamInfo info;
    info.SetName("sesscb team");
    info.SetType(vel::kVELTeamTypeAdvanced);
    info.SetBeInviteMode(1);  // invited accounts join at once
    ASSERT_TRUE(vel::Team::CreateTeamAsync(info, {peer_id}, "", [&tid](const vel::TeamEvent& event) {
      if (event.res_code == vel::kVELResSuccess) tid = event.team_id;
    }));
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !tid.empty(); }));
  peer.SendText(1, tid, "team hello");
  EXPECT_EQ(std::vector<std::string>{"manager:" + tid + ":team hello"}, WaitForRecords(1));

  // The teacher's own message: its acknowledgement and the peer's receipt
  // go to the peer's open box.
  const std::string own_id = GenerateUuid();
  RunOnUiThread([&] {
    vel::Talk::SendMsg(vel::Talk::CreateTextMessage(peer_id, vel::kVELSessionTypeP2P, own_id, "mine",
                                                    vel::MessageSetting()));
  });
  EXPECT_EQ(std::vector<std::string>{"box_send_result:" + peer_id + ":" + own_id + ":200:timed"},
            WaitForRecords(1));
  const Json::Value received = peer.inbox.WaitForKind("receive");
  ASSERT_EQ(own_id, received["result"]["content"]["client_msg_id"].asString());
  ASSERT_EQ(200, peer.SendReceipt(received["result"]["content"]));
  EXPECT_EQ(std::vector<std::string>{"box_receipt:" + peer_id}, WaitForRecords(1));

  // The teacher recalls it: the result goes to the box of the peer (the
  // receiver), not of the teacher.
  RunOnUiThread([&] {
    vel::IMMessage own;
    ASSERT_TRUE(vel::ParseMessageString(localcloud::protocol::ToCompactJson(received["result"]["content"]), own));
    vel::Talk::RecallMsg(own, "", &TalkCallback::OnReceiveRecallMsgCallback);
  });
  EXPECT_EQ(std::vector<std::string>{"box_recall:" + peer_id + ":200:" + own_id}, WaitForRecords(1));

  // The peer recalls a message while the teacher has no box open: a notice
  // goes into the local history in its place, and the query shows it.
  RunOnUiThread([] { OpenBoxes().clear(); });
  const Json::Value to_recall = peer.SendText(0, me_, "oops");
  ASSERT_EQ(std::vector<std::string>{"manager:" + peer_id + ":oops"}, WaitForRecords(1));
  vel::IMMessage recalled;
  RunOnUiThread([&] { recalled = ManagerMsgs().back(); });
  ASSERT_EQ(200, peer.Recall(to_recall, "gone"));
  // The notice is written after the recall reaches the teacher.
  bool written = false;
  for (int attempt = 0; attempt < 1500 && !written; ++attempt) {
    written = FindRecallNotice(QueryHistory(peer_id, false), recalled) != nullptr;
    if (!written) ::Sleep(20);
  }
  ASSERT_TRUE(written);
  EXPECT_TRUE(Taken().empty());
  // Opened now, the box gets the notice with its history page.
  RunOnUiThread([&] { OpenBox(peer_id); });
  QueryHistory(peer_id, true);
  RunOnUiThread([&] {
    const vel::IMMessage* notice = FindRecallNotice(OpenBox(peer_id)->last_page(), recalled);
    ASSERT_NE(nullptr, notice);
    EXPECT_EQ(0, notice->type);
    EXPECT_EQ(peer_id, notice->sender_accid);
    EXPECT_EQ(vel::kVELSessionTypeP2P, notice->session_type);
    const std::wstring peer_text = vel_comp::LangText(L"STRID_SESSION_RECALL_PEER");
    EXPECT_FALSE(peer_text.empty());
    EXPECT_EQ(vbase::UTF16ToUTF8(peer_text), notice->content);
    Json::Value attach;
    ASSERT_TRUE(vel_comp::StringToJson(notice->attach, attach));
    EXPECT_EQ(peer_id, attach["notify_from"].asString());
    EXPECT_EQ(lesson_.student_nick, attach["from_nick"].asString());
    EXPECT_TRUE(TakeToastTexts().empty());
  });
}

}  // namespace
