// The video manager against the local service: a camera shared by two users
// runs until the last one releases it, its frames reaching the frame store
// from the SDK's media thread; the call events of a real peer reach the
// call window (or refuse the call while one is open); room events reach the
// classroom's callbacks, volumes as a map.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/login/login_session.h"
#include "app/server_conf.h"
#include "app/test/app_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "module/video/frame_helpers.h"
#include "module/video/test/media_test_support.h"
#include "module/video/video_callback.h"
#include "module/video/video_manager.h"
#include "sdk/vchat.h"

namespace vel_comp {
namespace {

using localcloud::testing::Inbox;
using localcloud::testing::LessonOf;
using localcloud::testing::Service;
using localcloud::testing::Standin;
using localcloud::testing::TestLesson;
using media_test::CallLog;

void VEL_CALL OnPeerRoom(int code, int64_t channel_id, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "room";
  r["code"] = code;
  r["channel_id"] = Json::Int64(channel_id);
  static_cast<Inbox*>(const_cast<void*>(ud))->Add(r);
}
void VEL_CALL OnPeerStarted(int, bool, const char*, const void*) {}

// The lesson's student (or a demo account of its own) on its own copy of
// the stand-in library.
class Peer {
 public:
  explicit Peer(const TestLesson& lesson) : standin(lesson.student + "_peer") {
    ok = standin.Init(Service().link) && standin.SignIn(lesson.student, lesson.id) == 200;
    StartVchat();
  }
  explicit Peer(const localcloud::testing::DemoUser& user) : standin(user.accid + "_peer") {
    ok = !user.accid.empty() && standin.Init(Service().link) &&
         standin.SignInWithToken(Service().app_key, user.accid, user.token)["result"]["err_code"].asInt() == 200;
    StartVchat();
  }
  ~Peer() {
    if (ok) standin.Vel<decltype(&vel_vchat_cleanup)>("vel_vchat_cleanup")("");
  }
  bool Call(int mode, const std::string& callee) {
    const std::string ext = "{\"session_id\":\"" + callee + "\",\"uids\":[\"" + callee + "\"]}";
    return standin.Vel<decltype(&vel_vchat_start)>("vel_vchat_start")(mode, "", "", ext.c_str(), nullptr);
  }
  void HangUp() { standin.Vel<decltype(&vel_vchat_end)>("vel_vchat_end")(""); }
  Json::Value WaitEvent(int type, size_t from, std::function<bool(const Json::Value&)> also = nullptr) {
    return standin.inbox.WaitFor(
        [&](const Json::Value& r) { return r["kind"] == "event" && r["type"] == type && (!also || also(r)); },
        20000, from);
  }

  Standin standin;
  bool ok = false;

 private:
  void StartVchat() {
    if (!ok) return;
    standin.Vel<decltype(&vel_vchat_init)>("vel_vchat_init")("");
    standin.Vel<decltype(&vel_vchat_set_cb_func)>("vel_vchat_set_cb_func")(media_test::RecordVchatEvent,
                                                                           &standin.inbox);
  }
};

// The SDK's events of this side as they come, on the SDK's thread, before
// the video manager's handler posts them to the UI thread: a test whose UI
// thread is busy sees that an invitation or a hang-up has come and waits
// there for it.
const int kEventInvite = 2;
const int kEventHangup = 11;
std::atomic<int> g_invitations{0};
std::atomic<int64_t> g_invited_channel{0};  // of the latest invitation
std::atomic<int64_t> g_hung_up_channel{0};  // of the latest hang-up
void __cdecl CountThenHandle(int type, int64_t channel_id, int code, const char* json, const void* user_data) {
  if (type == kEventInvite) {
    g_invited_channel = channel_id;
    ++g_invitations;
  }
  if (type == kEventHangup) g_hung_up_channel = channel_id;
  OnVChatEventCallback(type, channel_id, code, json, user_data);
}

// Waits, on whatever thread, until |done| (bounded).
bool SdkEventCame(const std::function<bool()>& done) {
  for (int waited = 0; !done(); waited += 10) {
    if (waited > 20000) return false;
    ::Sleep(10);
  }
  return true;
}

class VideoManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    app_test::EnsureToolkit();
  }
  void TearDown() override {
    for (const wchar_t* name : {VideoChatWindow::kClassName, VideoSettingWindow::kClassName})
      media_test::CloseWindows(name);
    app_test::RunOnUiThread([] {
      VideoManager* manager = VideoManager::GetInstance();
      manager->SetRoomCallbacks(nullptr, nullptr, nullptr);
      manager->SetVideoChatWindowFactory(nullptr);
    });
    if (signed_in_) media_test::SignOutAndCleanup();
  }

  std::string SignIn(const TestLesson& lesson) {
    const std::string me = media_test::InitBindingAndSignIn(lesson);
    signed_in_ = !me.empty();
    vel::VChat::Init("");
    vel::VChat::SetCbFunc(&OnVChatEventCallback);
    vel::VChat::SetVideoDataCb(true, &OnCaptureVideoDataCallback);
    vel::VChat::SetVideoDataCb(false, &OnReceiveVideoDataCallback);
    return me;
  }

  // Reads the newest local frame newer than |*stamp| on the UI thread, as a
  // painter does, and decodes the synthetic camera's pattern from it.
  bool ReadCaptureFrame(int64_t* stamp, uint32_t* sender, uint32_t* counter) {
    bool decoded = false;
    app_test::WaitOnUiThreadUntil([&] {
      std::vector<uint8_t> frame(I420FrameSize(1920, 1080));
      int width = 0, height = 0;
      if (!VideoManager::GetInstance()->frame_store()->GetVideoFrame(stamp, frame.data(), frame.size(), &width,
                                                                     &height, false, false, ""))
        return false;
      decoded = localcloud::vchat_pattern::Decode(frame.data(), I420FrameSize(width, height), width, height, sender, counter);
      return decoded;
    });
    return decoded;
  }

  bool signed_in_ = false;
  // Outlive the windows and callbacks that point at them (TearDown ends those).
  CallLog log_;
  std::map<std::string, int> volumes_;
};

TEST_F(VideoManagerTest, ACameraSharedByTwoUsersEndsWithTheLastRelease) {
  const std::string me = SignIn(LessonOf("hmvideo"));
  ASSERT_FALSE(me.empty());
  CallLog& log = log_;
  VideoManager* manager = VideoManager::GetInstance();
  // The camera's size comes from the settings file.
  app_test::TempFolder folder;
  ASSERT_TRUE(app_test::WriteTextFile(folder.path() + L"server_conf.txt",
                                      "<config video_width=\"640\" video_height=\"480\"/>"));
  SetServerConfPathForTesting(folder.path() + L"server_conf.txt");
  app_test::RunOnUiThread([&] {
    ASSERT_TRUE((new media_test::TestVideoSettingWindow(&log))->Open());
    manager->StartDevice(vel::kVELDeviceTypeVideo, "", kDeviceUserVideoChat);
    manager->StartDevice(vel::kVELDeviceTypeVideo, "", kDeviceUserVideoSetting);
  });
  ASSERT_TRUE(log.WaitFor("setting.OnVideoDeviceStarted 1"));
  ASSERT_TRUE(log.WaitFor("setting.OnVideoDeviceStatus 8"));

  int64_t stamp = 0;
  uint32_t sender = 0, first = 0, later = 0;
  ASSERT_TRUE(ReadCaptureFrame(&stamp, &sender, &first));
  EXPECT_EQ(sender, localcloud::vchat_pattern::SenderId(me));

  // Pictures of the camera's frames, as painters of several sizes ask for them.
  struct Request {
    int width, height;
    int out_width, out_height;
  } requests[] = {{0, 0, 640, 480}, {320, 320, 320, 240}, {301, 301, 300, 224}, {641, 481, 640, 480}};
  for (const Request& r : requests) {
    int width = 0, height = 0;
    EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] {
      std::vector<uint8_t> picture(ArgbFrameSize(1280, 960));
      width = r.width;
      height = r.height;
      return manager->frame_store()->GetVideoFrame(&stamp, picture.data(), picture.size(), &width, &height, false,
                                                    true, "");
    })) << r.width << "x" << r.height;
    EXPECT_EQ(width, r.out_width) << r.width << "x" << r.height;
    EXPECT_EQ(height, r.out_height) << r.width << "x" << r.height;
  }
  SetServerConfPathForTesting(L"");

  // The call window lets go; the settings window still previews.
  app_test::RunOnUiThread([&] {
    manager->EndDevice(vel::kVELDeviceTypeVideo, kDeviceUserVideoChat);
    EXPECT_EQ(manager->GetDeviceUsers(vel::kVELDeviceTypeVideo), static_cast<uint32_t>(kDeviceUserVideoSetting));
  });
  // Frames keep coming after the release: the camera still runs.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ReadCaptureFrame(&stamp, &sender, &later));
  EXPECT_GT(later, first + 2);
  EXPECT_FALSE(log.Contains("setting.OnVideoDeviceStatus 16"));

  // A user that does not hold the camera releases nothing.
  app_test::RunOnUiThread([&] { manager->EndDevice(vel::kVELDeviceTypeVideo, kDeviceUserRts); });
  ASSERT_TRUE(ReadCaptureFrame(&stamp, &sender, &later));
  EXPECT_FALSE(log.Contains("setting.OnVideoDeviceStatus 16"));

  app_test::RunOnUiThread([&] {
    manager->EndDevice(vel::kVELDeviceTypeVideo, kDeviceUserVideoSetting);
    EXPECT_EQ(manager->GetDeviceUsers(vel::kVELDeviceTypeVideo), 0u);
  });
  EXPECT_TRUE(log.WaitFor("setting.OnVideoDeviceStatus 16")) << "the last release ends the camera";
}

TEST_F(VideoManagerTest, TheSettingsWindowOpensOnceWithItsTitleOnTheAudioPage) {
  CallLog& log = log_;
  int created = 0;
  std::wstring title;
  app_test::RunOnUiThread([&] {
    VideoManager* manager = VideoManager::GetInstance();
    manager->SetVideoSettingWindowFactory([&]() -> WindowEx* {
      ++created;
      return new media_test::TestVideoSettingWindow(&log);
    });
    EXPECT_TRUE(manager->ShowVideoSetting());
    EXPECT_TRUE(manager->ShowVideoSetting());
    manager->SetVideoSettingWindowFactory(nullptr);
    WindowEx* window = WindowsManager::GetInstance()->GetWindow(VideoSettingWindow::kClassName,
                                                                VideoSettingWindow::kClassName);
    ASSERT_NE(window, nullptr);
    wchar_t text[64] = {};
    ::GetWindowTextW(window->GetHWND(), text, 64);
    title = text;
  });
  EXPECT_EQ(created, 1);
  EXPECT_EQ(title, L"音视频设置");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ShowAudioPage", "ShowAudioPage"}));
}

// The profile window as the push setting reaches it.
class TestProfileWindow : public media_test::StandInWindow, public MultiportPushView {
 public:
  TestProfileWindow(CallLog* log, const std::string& account)
      : StandInWindow(kClassName, kClassName), log_(log), account_(account) {}
  std::string GetShownAccount() const override { return account_; }
  void SetMultiportPushSwitch(bool on) override { log_->Add("switch " + std::to_string(on)); }

 private:
  CallLog* log_;
  std::string account_;
};

class TestDownloadReceiver : public AttachmentDownloadReceiver {
 public:
  explicit TestDownloadReceiver(CallLog* log) : log_(log) {}
  void OnDownloadCallback(const std::string& message_id, bool success) override {
    log_->Add("download " + message_id + " " + std::to_string(success));
  }

 private:
  CallLog* log_;
};

TEST_F(VideoManagerTest, PushSettingAndDownloadResultsReachTheirWindows) {
  CallLog& log = log_;
  TestDownloadReceiver receiver(&log);
  app_test::RunOnUiThread([&] {
    LoginSession::GetInstance()->SetLoginInfo("Teacher01", "", "");
    TestProfileWindow* own = new TestProfileWindow(&log, "teacher01");
    ASSERT_TRUE(own->Open());
    OnMultiportPushConfigResult(vel::kVELResSuccess, true);
    OnMultiportPushConfigResult(static_cast<vel::VELResCode>(414), false);
    ::DestroyWindow(own->GetHWND());
    ASSERT_TRUE((new TestProfileWindow(&log, "student01"))->Open());
    OnMultiportPushConfigResult(vel::kVELResSuccess, false);
    LoginSession::GetInstance()->SetLoginInfo("", "", "");

    OnAttachmentDownloadResult(vel::kVELResSuccess, "C:\\a.png", "s1", "m0");  // no chat open
    SetAttachmentDownloadReceiverFinder([&](const std::string& session) -> AttachmentDownloadReceiver* {
      return session == "s1" ? &receiver : nullptr;
    });
    OnAttachmentDownloadResult(vel::kVELResSuccess, "C:\\a.png", "s1", "m1");
    OnAttachmentDownloadResult(static_cast<vel::VELResCode>(500), "", "s1", "m2");
    OnAttachmentDownloadResult(vel::kVELResSuccess, "C:\\b.png", "s2", "m3");
    SetAttachmentDownloadReceiverFinder(nullptr);
  });
  media_test::CloseWindows(MultiportPushView::kClassName);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"switch 1", "download m1 1", "download m2 0"}));
}

TEST_F(VideoManagerTest, EventRulesForTheCallWindowAndTheRoom) {
  CallLog& log = log_;
  struct Case {
    int type;
    int64_t channel;
    int code;
    const char* json;
    const char* expected;  // the window's or callback's record, or "" for none
  } cases[] = {
      {4, 7, 200, R"({"accept":0})", "OnPeerRefused"},
      {4, 8, 200, R"({"accept":0})", ""},  // another channel
      {4, 7, 200, R"({"accept":1})", ""},
      {6, 7, 200, R"({"type":5})", "OnControlNotify 5"},
      {6, 8, 200, R"({"type":5})", ""},
      {6, 7, 200, "not json", ""},
      {3, 7, 408, R"({"accept":1})", "EnterEndCallPage 8"},
      {3, 7, 200, R"({"accept":1})", ""},
      {9, 7, 3, "", "OnNetStatus 3"},
      {11, 8, 200, "{}", ""},
      {11, 7, 200, "{}", "EnterEndCallPage 3"},
      {12, 7, 200, R"({"accept":0})", "SetStatus 0|EnterEndCallPage 5"},
      {13, 7, 200, R"({"mp4_start":{"mp4_file":"a.mp4","time":1}})", ""},
      {13, 7, 200, R"({"mp4_close":{"mp4_file":"a.mp4","status":2,"time":1}})", "OnRecordMp4Closed 2 a.mp4"},
      {15, 0, 200, R"({"audio_volume":{"self":{"status":9},"receiver":{}}})", "volume 9 0"},
      {15, 0, 200, R"({"audio_volume":{"self":{"status":4},"receiver":[{"uid":"a","status":3}]}})", "volume 4 1"},
      {15, 0, 200, R"({"audio_volume":7})", ""},
      {5, 7, 200, "{}", ""},
  };
  media_test::TestVideoChatWindow* window = nullptr;
  app_test::RunOnUiThread([&] {
    window = new media_test::TestVideoChatWindow(&log);
    ASSERT_TRUE(window->Open());
    window->in_call = true;
    window->channel_id = 7;
    VideoManager::GetInstance()->SetRoomCallbacks(nullptr, nullptr,
                                                  [&](int self, const std::map<std::string, int>& map) {
                                                    log.Add("volume " + std::to_string(self) + " " +
                                                            std::to_string(map.size()));
                                                  });
  });
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    app_test::RunOnUiThread([&] {
      const size_t before = log.Lines().size();
      VideoManager::GetInstance()->OnVChatEvent(c.type, c.channel, c.code, c.json);
      const std::vector<std::string> all = log.Lines();
      lines.assign(all.begin() + before, all.end());
    });
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : "|") + line;
    EXPECT_EQ(joined, c.expected) << "event " << c.type << " " << c.json;
  }
}

TEST_F(VideoManagerTest, CallEventsOfARealPeerReachTheCallWindow) {
  const TestLesson lesson = LessonOf("hmcall");
  const std::string me = SignIn(lesson);
  ASSERT_FALSE(me.empty());
  Peer peer(lesson);
  ASSERT_TRUE(peer.ok);
  CallLog& log = log_;
  VideoManager* manager = VideoManager::GetInstance();

  // Busy: a call window is open, so the invitation gets control 9, then a refusal.
  app_test::RunOnUiThread([&] { ASSERT_TRUE((new media_test::TestVideoChatWindow(&log))->Open()); });
  size_t mark = peer.standin.inbox.Size();
  ASSERT_TRUE(peer.Call(2, me));
  const Json::Value busy = peer.WaitEvent(6, mark);
  ASSERT_FALSE(busy.isNull());
  EXPECT_EQ(busy["json"]["type"].asInt(), kControlBusy);
  const Json::Value refused = peer.WaitEvent(4, mark);
  ASSERT_FALSE(refused.isNull());
  EXPECT_EQ(refused["json"]["accept"].asInt(), 0);
  EXPECT_EQ(refused["channel_id"].asInt64(), busy["channel_id"].asInt64());
  EXPECT_TRUE(log.Lines().empty()) << "the open window is not a party to the new call";
  media_test::CloseWindows(VideoChatWindow::kClassName);

  // Free: the invitation opens a video call window, which tells the peer.
  media_test::TestVideoChatWindow* window = nullptr;
  app_test::RunOnUiThread([&] {
    manager->SetVideoChatWindowFactory([&](const std::string& who) -> WindowEx* {
      log.Add("factory " + who);
      return window = new media_test::TestVideoChatWindow(&log);
    });
  });
  mark = peer.standin.inbox.Size();
  ASSERT_TRUE(peer.Call(2, me));
  ASSERT_TRUE(log.WaitFor("StartReceiving 1"));
  EXPECT_TRUE(log.Contains("factory " + peer.standin.account));
  const Json::Value ringing = peer.WaitEvent(6, mark);
  EXPECT_EQ(ringing["json"]["type"].asInt(), kControlReceiveStartNotify);
  const int64_t channel = ringing["channel_id"].asInt64();

  // Accepting: the connection and the peer's arrival reach the window.
  app_test::RunOnUiThread([&] {
    ASSERT_EQ(window->channel_id, channel);
    window->in_call = true;
    EXPECT_TRUE(manager->VChatCalleeAck(channel, true, peer.standin.account));
  });
  EXPECT_TRUE(log.WaitFor("OnConnectResult 1"));
  EXPECT_TRUE(log.WaitFor("ChangeToTalking"));
  ASSERT_TRUE(peer.standin.Vel<decltype(&vel_vchat_control)>("vel_vchat_control")(channel, kControlVideoOpen, "",
                                                                                   nullptr));
  EXPECT_TRUE(log.WaitFor("OnControlNotify 3"));
  peer.standin.Vel<decltype(&vel_vchat_end)>("vel_vchat_end")("");
  EXPECT_TRUE(log.WaitFor("EnterEndCallPage 3"));
  media_test::CloseWindows(VideoChatWindow::kClassName);

  // A start result with no call window ends the call it started.
  mark = peer.standin.inbox.Size();
  app_test::RunOnUiThread([&] { EXPECT_TRUE(manager->StartChat(1, peer.standin.account, peer.standin.account)); });
  const Json::Value invited = peer.WaitEvent(2, mark);
  ASSERT_FALSE(invited.isNull());
  EXPECT_EQ(invited["json"]["type"].asInt(), 1);
  EXPECT_EQ(invited["json"]["custom_info"].asString(), "音视频通话") << "the product text of the language table";
  EXPECT_FALSE(peer.WaitEvent(11, mark).isNull()) << "the orphaned call is hung up";
}

// A classroom looking for a room not made yet holds the SDK's session only
// until its join's answer: a real caller's invitation coming meanwhile
// waits for it, and rings once the join found no room and the classroom
// ended its session; a second caller meanwhile is refused busy at once, and
// an invitation whose caller hung up while it waited never rings.
TEST_F(VideoManagerTest, AnInvitationDuringTheRoomsJoinWaitsForItsAnswer) {
  const TestLesson lesson = LessonOf("hmwait");
  const std::string me = SignIn(lesson);
  ASSERT_FALSE(me.empty());
  vel::VChat::SetCbFunc(&CountThenHandle);
  Peer first(lesson);
  ASSERT_TRUE(first.ok);
  Peer second(localcloud::testing::CreateFreshDemoUser("hw", "second caller"));
  ASSERT_TRUE(second.ok);
  CallLog& log = log_;
  VideoManager* manager = VideoManager::GetInstance();
  app_test::RunOnUiThread([&] {
    manager->SetVideoChatWindowFactory([&](const std::string& who) -> WindowEx* {
      log.Add("factory " + who);
      return new media_test::TestVideoChatWindow(&log);
    });
  });
  // The callers ring (and the first hangs up) while this side's UI thread
  // is busy: their events wait there, and the room's join made in the same
  // task is on its way when they are handled. Its answer comes after them.
  size_t joins = 0;
  auto join_while_ringing = [&](const std::vector<Peer*>& callers, bool first_hangs_up) {
    app_test::RunOnUiThread([&] {
      int64_t first_channel = 0;
      for (Peer* caller : callers) {
        const int invitations = g_invitations;
        ASSERT_TRUE(caller->Call(2, me));
        ASSERT_TRUE(SdkEventCame([&] { return g_invitations > invitations; }))
            << caller->standin.account << "'s call never came";
        if (!first_channel) first_channel = g_invited_channel;
      }
      if (first_hangs_up) {
        callers.front()->HangUp();
        ASSERT_TRUE(SdkEventCame([&] { return g_hung_up_channel == first_channel; })) << "the hang-up never came";
      }
      // Nobody has made the lesson's room.
      ASSERT_TRUE(manager->JoinRoom(std::to_string(lesson.room_id), "", me, [&](int code, int64_t, const std::string&) {
        log.Add("joined " + std::to_string(code));
        manager->EndChat(me);  // as the classroom does after a failed join
      }));
    });
    const size_t answers = ++joins;
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
      const std::vector<std::string> lines = log.Lines();
      return static_cast<size_t>(std::count(lines.begin(), lines.end(), "joined 404")) == answers;
    })) << "the join of a room not made finds none";
  };

  size_t first_mark = first.standin.inbox.Size(), second_mark = second.standin.inbox.Size();
  join_while_ringing({&first, &second}, false);
  // The second caller hears at once that this side is busy.
  const Json::Value busy = second.WaitEvent(6, second_mark);
  ASSERT_FALSE(busy.isNull());
  EXPECT_EQ(busy["json"]["type"].asInt(), kControlBusy);
  EXPECT_FALSE(second.WaitEvent(4, second_mark, [](const Json::Value& r) {
                       return r["json"]["accept"].asInt() == 0;
                     }).isNull()) << "the second call is refused";
  // The first rings here once the join has let the session go, and its
  // caller hears it ringing.
  ASSERT_TRUE(log.WaitFor("StartReceiving 1"));
  const Json::Value ringing = first.WaitEvent(6, first_mark);
  ASSERT_FALSE(ringing.isNull());
  EXPECT_EQ(ringing["json"]["type"].asInt(), kControlReceiveStartNotify);
  app_test::RunOnUiThread([&] {
    EXPECT_FALSE(manager->HasWaitingInvitation());
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "factory " + first.standin.account));
    EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "factory " + second.standin.account));
  });
  media_test::CloseWindows(VideoChatWindow::kClassName);
  first.HangUp();
  second.HangUp();

  // Withdrawn while it waited: nothing rings.
  const size_t rung = log.Lines().size();
  join_while_ringing({&first}, true);
  app_test::RunOnUiThread([&] {
    EXPECT_FALSE(manager->HasWaitingInvitation());
    EXPECT_FALSE(manager->InRoomSession());
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(0, std::count(lines.begin() + rung, lines.end(), "factory " + first.standin.account));
  });
}

// A call started while the classroom's join looks for its room waits for
// the join's answer: it starts once the join found no room, and fails once
// the join found it, its window's end leaving the room's session alone; a
// call whose window closed while it waited leaves the join alone and never
// starts.
TEST_F(VideoManagerTest, ACallStartedDuringTheRoomsJoinWaitsForItsAnswer) {
  const TestLesson lesson = LessonOf("hmcallw");
  const std::string me = SignIn(lesson);
  ASSERT_FALSE(me.empty());
  Peer peer(lesson);
  ASSERT_TRUE(peer.ok);
  CallLog& log = log_;
  VideoManager* manager = VideoManager::GetInstance();
  const std::string room = std::to_string(lesson.room_id);
  const std::string callee = peer.standin.account;
  const std::string room_session = "room" + me;
  // The room's join and the call start in one task: the join's answer comes
  // after both.
  media_test::TestVideoChatWindow* window = nullptr;
  auto call_during_join = [&](int answer, bool window_closes) {
    app_test::RunOnUiThread([&] {
      ASSERT_TRUE(manager->JoinRoom(room, "", room_session, [&](int code, int64_t, const std::string&) {
        log.Add("joined " + std::to_string(code));
        if (code != 200) manager->EndChat(room_session);  // as the classroom does after a failed join
      }));
      window = new media_test::TestVideoChatWindow(&log);
      ASSERT_TRUE(window->Open());
      ASSERT_TRUE(manager->StartChat(2, callee, callee));
      window->in_call = true;  // as the call window marks an accepted start
      EXPECT_TRUE(manager->HasWaitingCall());
      if (window_closes) {
        manager->EndChat(callee);
        EXPECT_FALSE(manager->HasWaitingCall());
        EXPECT_TRUE(manager->InRoomSession()) << "the join goes on";
      }
    });
    ASSERT_TRUE(log.WaitFor("joined " + std::to_string(answer)));
  };

  // Nobody has made the lesson's room yet.
  const size_t mark = peer.standin.inbox.Size();
  call_during_join(404, true);
  media_test::CloseWindows(VideoChatWindow::kClassName);
  call_during_join(404, false);
  EXPECT_TRUE(log.WaitFor("OnStartChatResult 1"));
  const Json::Value invited = peer.WaitEvent(2, mark);
  ASSERT_FALSE(invited.isNull());
  // The service keeps the order of one link's requests: a start of the
  // closed window's call would have invited first.
  app_test::RunOnUiThread([&] { EXPECT_EQ(invited["channel_id"].asInt64(), window->channel_id); });
  app_test::RunOnUiThread([&] { manager->EndChat(callee); });
  EXPECT_FALSE(peer.WaitEvent(11, mark).isNull()) << "the started call is hung up";
  media_test::CloseWindows(VideoChatWindow::kClassName);

  // Once the room is made the join finds it and keeps the session.
  app_test::RunOnUiThread([&] {
    manager->SetRoomCallbacks(nullptr, [&](const std::string& account, bool joined) {
      log.Add("member " + account + " " + std::to_string(joined));
    }, nullptr);
    manager->CreateRoom(room, "", [&](int code, int64_t, const std::string&) {
      log.Add(code == 200 || code == 417 ? "created" : "create failed");
    });
  });
  ASSERT_TRUE(log.WaitFor("created"));
  call_during_join(200, false);
  EXPECT_TRUE(log.WaitFor("OnStartChatResult 0"));
  app_test::RunOnUiThread([&] {
    EXPECT_FALSE(manager->HasWaitingCall());
    manager->EndChat(callee);  // the failed call's window closes
    EXPECT_TRUE(manager->InRoomSession());
  });
  media_test::CloseWindows(VideoChatWindow::kClassName);
  ASSERT_TRUE(peer.standin.Vel<decltype(&vel_vchat_join_room)>("vel_vchat_join_room")(2, room.c_str(), "",
                                                                                       OnPeerRoom,
                                                                                       &peer.standin.inbox));
  EXPECT_TRUE(log.WaitFor("member " + callee + " 1")) << "this side is still in the room";
  app_test::RunOnUiThread([&] {
    manager->EndChat(room_session);
    EXPECT_FALSE(manager->InRoomSession());
  });
}

TEST_F(VideoManagerTest, RoomEventsReachTheClassroomCallbacksWithVolumesAsAMap) {
  const TestLesson lesson = LessonOf("hmroom");
  const std::string me = SignIn(lesson);
  ASSERT_FALSE(me.empty());
  Peer peer(lesson);
  ASSERT_TRUE(peer.ok);
  CallLog& log = log_;
  std::map<std::string, int>& volumes = volumes_;
  VideoManager* manager = VideoManager::GetInstance();
  const std::string room = std::to_string(lesson.room_id);
  app_test::RunOnUiThread([&] {
    manager->SetRoomCallbacks([&](int code) { log.Add("connect " + std::to_string(code)); },
                              [&](const std::string& account, bool joined) {
                                log.Add("member " + account + " " + std::to_string(joined));
                              },
                              [&](int, const std::map<std::string, int>& map) {
                                for (const auto& entry : map) {
                                  if (entry.second > 0) volumes[entry.first] = entry.second;
                                }
                              });
    manager->CreateRoom(room, "", [&](int code, int64_t, const std::string&) {
      log.Add(code == 200 || code == 417 ? "created" : "create failed");
    });
  });
  ASSERT_TRUE(log.WaitFor("created"));
  app_test::RunOnUiThread([&] {
    EXPECT_TRUE(manager->JoinRoom(room, "", me, [&](int code, int64_t, const std::string&) {
      log.Add("joined " + std::to_string(code));
    }));
  });
  ASSERT_TRUE(log.WaitFor("joined 200"));
  EXPECT_TRUE(log.WaitFor("connect 200"));
  app_test::RunOnUiThread([&] { EXPECT_TRUE(manager->InRoomSession()); });

  // The room holds the SDK's only session, so a call invitation is answered
  // busy without a window (an answer could never connect) and the room goes on.
  app_test::RunOnUiThread([&] {
    manager->SetVideoChatWindowFactory([&](const std::string& who) -> WindowEx* {
      log.Add("factory " + who);
      return new media_test::TestVideoChatWindow(&log);
    });
  });
  size_t mark = peer.standin.inbox.Size();
  ASSERT_TRUE(peer.Call(2, me));
  const Json::Value busy = peer.WaitEvent(6, mark);
  ASSERT_FALSE(busy.isNull());
  EXPECT_EQ(busy["json"]["type"].asInt(), kControlBusy);
  const Json::Value refused = peer.WaitEvent(4, mark);
  ASSERT_FALSE(refused.isNull());
  EXPECT_EQ(refused["json"]["accept"].asInt(), 0);
  EXPECT_FALSE(log.Contains("factory " + peer.standin.account));
  app_test::RunOnUiThread([&] { EXPECT_TRUE(manager->InRoomSession()); });

  ASSERT_TRUE(peer.standin.Vel<decltype(&vel_vchat_join_room)>("vel_vchat_join_room")(2, room.c_str(), "",
                                                                                       OnPeerRoom,
                                                                                       &peer.standin.inbox));
  EXPECT_TRUE(log.WaitFor("member " + peer.standin.account + " 1"));
  // Levels are reported while this side's own microphone runs, as in class,
  // and come from the sound played: this side plays on the speaker that
  // plays nowhere, the peer talks with the test tone.
  app_test::RunOnUiThread([&] {
    manager->StartDevice(vel::kVELDeviceTypeAudioIn, "", kDeviceUserChatroom);
    manager->StartDevice(vel::kVELDeviceTypeAudioOutChat, "velmora://audio-out/0", kDeviceUserChatroom);
  });
  peer.standin.Vel<decltype(&vel_vchat_start_device)>("vel_vchat_start_device")(
      kVelVchatDeviceAudioIn, "velmora://audio-in/0", 50, "", OnPeerStarted, nullptr);
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return volumes.count(peer.standin.account) > 0; }))
      << "the peer's microphone level arrives under its account";

  peer.standin.Vel<decltype(&vel_vchat_end)>("vel_vchat_end")("");
  EXPECT_TRUE(log.WaitFor("member " + peer.standin.account + " 0"));
  app_test::RunOnUiThread([&] {
    manager->EndDevice(vel::kVELDeviceTypeAudioIn, kDeviceUserChatroom);
    manager->EndDevice(vel::kVELDeviceTypeAudioOutChat, kDeviceUserChatroom);
    manager->EndChat(me);
    EXPECT_FALSE(manager->InRoomSession());
  });
}

}  // namespace
}  // namespace vel_comp
