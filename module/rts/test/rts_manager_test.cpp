// The whiteboard session manager: invitations of a real peer open a board
// window or are refused while a call window or an audio board is open;
// conference notices reach the callbacks stored for their session id, and
// a session owned by a board window reaches only that window; document
// lists reach the document manager only with 200; an invitation without a
// session id opens nothing.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "localcloud/libs/include/localcloud/vel_rts_api.h"
#include "module/doc/doc_manager.h"
#include "module/rts/rts_callback.h"
#include "module/rts/rts_manager.h"
#include "module/video/test/media_test_support.h"
#include "module/video/video_windows.h"
#include "sdk/client.h"
#include "sdk/rts.h"

namespace vel_comp {
namespace {

using localcloud::testing::Inbox;
using localcloud::testing::InboxOf;
using localcloud::testing::LessonOf;
using localcloud::testing::Service;
using localcloud::testing::Standin;
using localcloud::testing::TestLesson;
using media_test::CallLog;

// The C interface may pass null, from which a std::string must not be built.
std::string S(const char* text) { return text ? text : ""; }

// Turns the join result into a record of kind "joined" in the inbox behind ud, so that the test
// can wait for it.
void VEL_CALL OnPeerJoined(int code, const char* session_id, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "joined";
  r["code"] = code;
  r["session_id"] = S(session_id);
  InboxOf(ud)->Add(r);
}

// The lesson's student on its own copy of the stand-in library.
class Peer {
 public:
  explicit Peer(const TestLesson& lesson) : standin(lesson.student + "_peer") {
    ok = standin.Init(Service().link) && standin.SignIn(lesson.student, lesson.id) == 200;
    if (ok)
      standin.Vel<decltype(&vel_rts_set_ack_notify_cb_func)>("vel_rts_set_ack_notify_cb_func")(
          media_test::RecordRtsAnswered, &standin.inbox);
  }
  // Invites |callee| to a board with sound; the session id.
  std::string Invite(const std::string& callee) {
    // Marks the end of the inbox before the call, so that the "started" record of an earlier
    // invitation is not taken for this one.
    const size_t mark = standin.inbox.Size();
    // Type 5 is the audio bit 4 plus 1; the audio bit is what makes the manager check for call
    // windows and other audio boards.
    standin.Vel<decltype(&vel_rts_start)>("vel_rts_start")(5, callee.c_str(), "", media_test::RecordRtsStarted,
                                                           &standin.inbox);
    const Json::Value started = standin.inbox.WaitForKind("started", localcloud::testing::kEventWaitMs, mark);
    // An empty id stands for failure. If no record came in time, the value is null, its code reads
    // as 0 and the result is empty as well.
    return started["code"].asInt() == 200 ? started["session_id"].asString() : std::string();
  }
  // Matches on the session id, since answers to several invitations gather in the same inbox. The
  // result is null when the wait runs out.
  Json::Value WaitAnswer(const std::string& session_id) {
    return standin.inbox.WaitFor(
        [&](const Json::Value& r) { return r["kind"] == "answered" && r["session_id"] == session_id; }, localcloud::testing::kEventWaitMs);
  }

  Standin standin;
  bool ok = false;
};

class RtsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { app_test::EnsureToolkit(); }
  // The managers outlive each test while the stored functions capture the fixture, so everything
  // the test put in is taken out again. Windows are closed first, since they write to the
  // fixture's log; the managers are then touched on the UI thread, and signing out comes last.
  void TearDown() override {
    for (const wchar_t* name : {RtsWindow::kClassName, VideoChatWindow::kClassName})
      media_test::CloseWindows(name);
    app_test::RunOnUiThread([this] {
      RtsManager::GetInstance()->SetRtsWindowFactory(nullptr);
      for (const std::string& session : sessions_) RtsManager::GetInstance()->RemoveChannelCallbacks(session);
      for (auto& unregister : unregisters_) unregister();
    });
    if (signed_in_) media_test::SignOutAndCleanup();
  }
  // Returns the account signed in, or an empty string on failure, which callers check. Only a
  // successful sign-in makes TearDown sign out.
  std::string SignIn(const TestLesson& lesson) {
    const std::string me = media_test::InitBindingAndSignIn(lesson);
    signed_in_ = !me.empty();
    media_test::RegisterRtsForwarders();
    return me;
  }
  // Stores logging callbacks for a conference session.
  void StoreCallbacks(const std::string& session) {
    // Remembered so that TearDown removes the record; its callbacks capture this fixture.
    sessions_.push_back(session);
    RtsChannelCallbacks callbacks;
    callbacks.connect = [this](const std::string& s, int, int code, const std::string& json) {
      // Logs only whether json came, not its text: a result with json ends in "200 json", one
      // without in "200".
      log_.Add("conf.connect " + s + " " + std::to_string(code) + (json.empty() ? "" : " json"));
    };
    callbacks.member_change = [this](const std::string& s, int, const std::string& account, int change) {
      log_.Add("conf.member " + s + " " + account + " " + std::to_string(change));
    };
    callbacks.received_data = [this](const std::string& s, int, const std::string& account,
                                     const std::string& data) {
      log_.Add("conf.data " + s + " " + account + " " + data);
    };
    RtsManager::GetInstance()->SetChannelCallbacks(session, callbacks);
  }

  bool signed_in_ = false;
  CallLog log_;
  std::vector<std::string> sessions_;
  // Filled by the tests with what the Reg calls of DocManager return; TearDown runs each one so
  // that no observer outlives its test.
  std::vector<DocManager::UnregisterCallback> unregisters_;
};

// Takes one peer through the three cases in order: a call window open, nothing open, an audio
// board open. Each step depends on the windows left by the one before.
TEST_F(RtsManagerTest, InvitationsWithSoundAreRefusedWhileACallOrAudioBoardIsOpen) {
  ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
  const TestLesson lesson = LessonOf("hmrts");
  const std::string me = SignIn(lesson);
  ASSERT_FALSE(me.empty());
  Peer peer(lesson);
  ASSERT_TRUE(peer.ok);

  // A call window is open: the invitation is refused.
  app_test::RunOnUiThread([&] {
    // Opened before the peer invites; its presence alone makes IsVideoChatFormOpen refuse a
    // session with audio.
    ASSERT_TRUE((new media_test::TestVideoChatWindow(&log_))->Open());
    RtsManager::GetInstance()->SetRtsWindowFactory(
        [this](int types, const std::string& session, const std::string& who) -> WindowEx* {
          return new media_test::TestRtsWindow(&log_, types, session, who);
        });
  });
  const std::string refused = peer.Invite(me);
  ASSERT_FALSE(refused.empty());
  const Json::Value refusal = peer.WaitAnswer(refused);
  ASSERT_FALSE(refusal.isNull());
  EXPECT_FALSE(refusal["accept"].asBool());
  // The 0 is the caller flag of an incoming session. That this line is missing shows that no board
  // was opened for the refused invitation.
  EXPECT_FALSE(log_.Contains("StartInvite 0 " + refused + " " + peer.standin.account));
  // Has to come before the next invitation, which would be refused as well while the call window
  // is open.
  media_test::CloseWindows(VideoChatWindow::kClassName);

  // Free: the invitation opens a board window for the session.
  const std::string opened = peer.Invite(me);
  ASSERT_FALSE(opened.empty());
  EXPECT_TRUE(log_.WaitFor("StartInvite 0 " + opened + " " + peer.standin.account));

  // While that audio board is open, a second invitation with sound is refused.
  const std::string another = peer.Invite(me);
  // The start may already fail on the peer's side, which gives an empty id; there is then no
  // answer to wait for.
  if (!another.empty()) {
    const Json::Value answer = peer.WaitAnswer(another);
    ASSERT_FALSE(answer.isNull());
    EXPECT_FALSE(answer["accept"].asBool());
  }
  // The peer's hang-up reaches the board window of its session.
  peer.standin.Vel<decltype(&vel_rts_hangup)>("vel_rts_hangup")(opened.c_str(), "", nullptr, nullptr);
  EXPECT_TRUE(log_.WaitFor("OnHangupNotify " + opened));
}

TEST_F(RtsManagerTest, AnInvitationWithoutSessionIdOpensNoBoardAndInvitesNobody) {
  app_test::RunOnUiThread([this] {
    RtsManager::GetInstance()->SetRtsWindowFactory(
        [this](int types, const std::string& session, const std::string& who) -> WindowEx* {
          return new media_test::TestRtsWindow(&log_, types, session, who);
        });
    // Type 2 lacks the audio bit and a factory is set, so nothing but the check for an empty id
    // can stop this call. Without that check StartRtsForm would take it as outgoing, make up an id
    // and invite the named account.
    RtsManager::GetInstance()->OnStartNotifyCallback("", 2, "hmrts_s", "");
  });
  // Lets work already queued on the UI thread run first, so that an empty log means nothing was
  // started.
  app_test::FlushUiThread();
  EXPECT_TRUE(log_.Lines().empty());
  app_test::RunOnUiThread(
      [] { EXPECT_TRUE(WindowsManager::GetInstance()->GetWindowsByClassName(RtsWindow::kClassName).empty()); });
}

// Follows a conference from its creation through the join to member and data notices, with real
// notices from the service instead of direct calls to the forwarders.
TEST_F(RtsManagerTest, ConferenceNoticesReachTheCallbacksOfTheirSession) {
  ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
  const TestLesson lesson = LessonOf("hmconf");
  const std::string me = SignIn(lesson);
  ASSERT_FALSE(me.empty());
  Peer peer(lesson);
  ASSERT_TRUE(peer.ok);
  const std::string name = std::to_string(lesson.room_id);
  std::string session;
  app_test::RunOnUiThread([&] {
    vel::Rts::CreateConf(name, "", [this](vel::VELResCode code) {
      // Both 200 and 417 let the test go on; any other code logs a line that the wait below does
      // not accept.
      log_.Add(code == 200 || code == 417 ? "created" : "create failed");
    });
  });
  ASSERT_TRUE(log_.WaitFor("created"));
  app_test::RunOnUiThread([&] {
    vel::Rts::JoinConf(name, false, [&](vel::VELResCode code, const std::string& id, int64_t, const std::string&) {
      // As the classroom does: the callbacks are stored once the join succeeded.
      if (code != vel::kVELResSuccess) return;
      // Written on the UI thread and read by the test only after the wait for "joined", which is
      // logged last for that reason.
      session = id;
      StoreCallbacks(id);
      log_.Add("joined");
    });
  });
  ASSERT_TRUE(log_.WaitFor("joined"));
  // The callbacks are stored inside the join callback, so this line also shows that the connect
  // notice comes after it; an earlier one would have found no record and been dropped.
  EXPECT_TRUE(log_.WaitFor("conf.connect " + session + " 200 json"));

  peer.standin.Vel<decltype(&vel_rts_join_conf)>("vel_rts_join_conf")(name.c_str(), "", OnPeerJoined,
                                                                      &peer.standin.inbox);
  ASSERT_EQ(peer.standin.inbox.WaitForKind("joined", localcloud::testing::kEventWaitMs)["code"].asInt(), 200);
  // The final 0 is the change type reported for the peer's arrival.
  EXPECT_TRUE(log_.WaitFor("conf.member " + session + " " + peer.standin.account + " 0"));
  const std::string stroke = "1:0.250000,0.500000;";
  // The data goes out with an explicit length and has to arrive unchanged, as the wait below
  // compares the whole text.
  peer.standin.Vel<decltype(&vel_rts_send_data)>("vel_rts_send_data")(
      session.c_str(), 1, stroke.data(), static_cast<int>(stroke.size()), "");
  EXPECT_TRUE(log_.WaitFor("conf.data " + session + " " + peer.standin.account + " " + stroke));

  // The document list of the signed-in teacher reaches the list observers.
  app_test::RunOnUiThread([&] {
    unregisters_.push_back(DocManager::GetInstance()->RegDocInfoList(
        [this](int32_t count, const std::list<vel::DocTransInfo>&) {
          log_.Add("doc.list " + std::to_string(count));
        }));
    DocManager::GetInstance()->GetDocInfoList("");
  });
  EXPECT_TRUE(log_.WaitFor("doc.list 0"));
}

// Sends the same six notices to three ids: one with both a window and callbacks, one with
// callbacks only, and one with neither.
TEST_F(RtsManagerTest, NoticesGoToTheBoardWindowOfTheSessionElseToTheStoredCallbacks) {
  const std::string board = "one-to-one-session", conference = "conference-session";
  app_test::RunOnUiThread([&] {
    ASSERT_TRUE((new media_test::TestRtsWindow(&log_, 1, board, "peer"))->Open());
    // The board gets callbacks as well, on purpose: that no "conf." line appears for it shows that
    // the window takes precedence.
    StoreCallbacks(board);
    StoreCallbacks(conference);
    for (const std::string& session : {board, conference, std::string("nobody")}) {
      OnRtsConnectNotify(session, 1, 200, "{\"record_file\":\"\"}");
      OnRtsMemberNotify(session, 1, "peer", 1);
      OnRtsRecData(session, 1, "peer", "6:0.000000,0.000000;");
      OnRtsControlNotify(session, "hello", "peer");
      OnRtsAckNotify(session, 1, true, "peer");
      OnRtsHangupNotify(session, "peer");
    }
  });
  // The order counts too. The board yields six lines and the conference three, as its control,
  // answer and hang-up notices have no callback to go to; "nobody" yields none. The board's
  // connect line carries no json because the manager does not pass it to windows.
  const std::vector<std::string> expected = {
      "OnConnectNotify " + board + " 1 200",
      "OnMemberNotify " + board + " 1 peer 1",
      "OnRecvData " + board + " 1 peer 6:0.000000,0.000000;",
      "OnControlNotify " + board + " peer hello",
      "OnAckNotify " + board + " 1",
      "OnHangupNotify " + board,
      "conf.connect " + conference + " 200 json",
      "conf.member " + conference + " peer 1",
      "conf.data " + conference + " peer 6:0.000000,0.000000;",
  };
  EXPECT_EQ(log_.Lines(), expected) << "control notices of conferences and unknown sessions are dropped";

  // A removed record hears nothing more.
  app_test::RunOnUiThread([&] {
    RtsManager::GetInstance()->RemoveChannelCallbacks(conference);
    OnRtsConnectNotify(conference, 1, 200, "");
  });
  // The notice sent after the removal must add no line, so the count stays at nine.
  EXPECT_EQ(log_.Lines().size(), expected.size());
}

TEST_F(RtsManagerTest, DocumentNoticesReachTheManagerAndListsOnlyWith200) {
  app_test::RunOnUiThread([&] {
    unregisters_.push_back(DocManager::GetInstance()->RegDocInfoList(
        [this](int32_t count, const std::list<vel::DocTransInfo>& infos) {
          log_.Add("list " + std::to_string(count) + " " + std::to_string(infos.size()));
        }));
    unregisters_.push_back(DocManager::GetInstance()->RegDocTransNotify(
        [this](int32_t code, const vel::DocTransInfo& info) { log_.Add("notify " + std::to_string(code) + " " + info.id); }));
    std::list<vel::DocTransInfo> infos(2);
    // Of the four codes only 200 gets through, which gives a single list line. The count of 7
    // differs from the two entries on purpose: it shows that the count is passed on as given and
    // not taken from the list.
    for (int32_t code : {414, 200, 1001, 0}) OnDocInfoListResult(code, 7, infos);
    vel::DocTransInfo info;
    info.id = "doc1";
    // Unlike lists, state changes are not filtered by code; 4 and 3 both arrive, in the order
    // sent.
    OnDocTransNotify(4, info);
    OnDocTransNotify(3, info);
  });
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{"list 7 2", "notify 4 doc1", "notify 3 doc1"}));
}

TEST_F(RtsManagerTest, OutgoingBoardsGetAFreshSessionIdAndStartAsTheCaller) {
  // No sign-in is needed for this test, only an initialised binding.
  ASSERT_TRUE(media_test::InitBinding()) << "the SDK makes the session ids";
  std::vector<std::string> ids;
  app_test::RunOnUiThread([&] {
    RtsManager* manager = RtsManager::GetInstance();
    manager->SetRtsWindowFactory([&](int types, const std::string& session, const std::string& who) -> WindowEx* {
      // Records each id the factory is asked for, so refused sessions can be told by their
      // absence.
      ids.push_back(session);
      return new media_test::TestRtsWindow(&log_, types, session, who);
    });
    // Types 1 has no audio bit, so this board and the next one may be open together.
    EXPECT_TRUE(manager->StartRtsForm(1, "peer", ""));
    EXPECT_TRUE(manager->StartRtsForm(1, "other", "incoming-1"));
    EXPECT_FALSE(manager->StartRtsForm(1, "other", "incoming-1")) << "one window per session";
    EXPECT_TRUE(manager->StartRtsForm(5, "third", "incoming-2"));
    // Refused by the audio check before the factory is called, so no fourth id is recorded.
    EXPECT_FALSE(manager->StartRtsForm(5, "fourth", "incoming-3")) << "one audio board at a time";
    EXPECT_TRUE(manager->ShowAudioRtsForm());
  });
  // TearDown signs out only after a sign-in, which this test does not do, so the binding is shut
  // down here.
  vel::Client::Cleanup();
  ASSERT_EQ(ids.size(), 3u);
  // The text form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(ids[0].size(), 36u) << ids[0];
  // Only the first session is started as the caller, flag 1; the two with a given id get 0, and
  // the refused calls leave no line.
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{"StartInvite 1 " + ids[0] + " peer",
                                                    "StartInvite 0 incoming-1 other",
                                                    "StartInvite 0 incoming-2 third"}));
}

}  // namespace
}  // namespace vel_comp
