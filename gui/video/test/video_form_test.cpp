// The call and settings windows against the local service, opened through
// the video manager, with the lesson's student as the peer on its own copy
// of the stand-in library: an outgoing video call goes from waiting to
// talking and shows both synthetic cameras (read back from the window's
// pixels and decoded to sender and frame number) until the end page closes
// it; invitations are accepted, refused or left to time out; the call
// switches to audio and back and swaps its pictures (also under the
// pointer); the beauty filter sends filtered frames and refuses large ones;
// closing call windows while the filter runs is safe; recording asks for a
// file with one dot before ".mp4"; the settings window
// lists the synthetic devices and releases only its own use of them.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/thread_ids.h"
#include "app/worker_threads.h"
#include "app/windows_manager/windows_manager.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/video/test/board_test_support.h"
#include "gui/video/test/call_test_support.h"
#include "gui/video/video_form.h"
#include "gui/video/video_setting_form.h"
#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "module/video/frame_helpers.h"
#include "module/video/test/media_test_support.h"
#include "module/video/video_callback.h"
#include "module/video/video_manager.h"
#include "sdk/vchat.h"
#include "base/util/unicode_conversion.h"
#include "ui/control/check_box.h"
#include "ui/control/combo.h"
#include "ui/test/guarded_heap.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {
namespace {

using localcloud::testing::LessonOf;
using localcloud::testing::Service;
using localcloud::testing::Standin;
using localcloud::testing::TestLesson;
using call_test::CallLabelText;
using call_test::CallWindow;
using call_test::DecodeCallPicture;
using call_test::SaveScreenshot;

void VEL_CALL OnPeerStarted(int, bool, const char*, const void*) {}

// The lesson's student on its own copy of the stand-in library.
class Peer {
 public:
  explicit Peer(const TestLesson& lesson) : standin(lesson.student + "_peer") {
    ok = standin.Init(Service().link) && standin.SignIn(lesson.student, lesson.id) == 200;
    if (!ok) return;
    Fn<decltype(&vel_vchat_init)>("vel_vchat_init")("");
    Fn<decltype(&vel_vchat_set_cb_func)>("vel_vchat_set_cb_func")(media_test::RecordVchatEvent, &standin.inbox);
    Fn<decltype(&vel_vchat_set_video_data_cb)>("vel_vchat_set_video_data_cb")(false, "", RecordFrame, this);
  }
  ~Peer() {
    if (ok) Fn<decltype(&vel_vchat_cleanup)>("vel_vchat_cleanup")("");
  }
  template <typename F>
  F Fn(const char* name) {
    return standin.Vel<F>(name);
  }
  bool Call(int mode, const std::string& callee) {
    const std::string ext = "{\"session_id\":\"" + callee + "\",\"uids\":[\"" + callee + "\"]}";
    return Fn<decltype(&vel_vchat_start)>("vel_vchat_start")(mode, "", "", ext.c_str(), nullptr);
  }
  bool Ack(int64_t channel, bool accept) {
    return Fn<decltype(&vel_vchat_callee_ack)>("vel_vchat_callee_ack")(channel, accept, "", nullptr);
  }
  bool Control(int64_t channel, int type) {
    return Fn<decltype(&vel_vchat_control)>("vel_vchat_control")(channel, type, "", nullptr);
  }
  void StartCamera() {
    Fn<decltype(&vel_vchat_start_device)>("vel_vchat_start_device")(
        kVelVchatDeviceVideo, "", 50, "{\"width\":320,\"height\":240}", OnPeerStarted, nullptr);
  }
  void End() { Fn<decltype(&vel_vchat_end)>("vel_vchat_end")(""); }
  Json::Value WaitEvent(int type, size_t from, std::function<bool(const Json::Value&)> also = nullptr) {
    return standin.inbox.WaitFor(
        [&](const Json::Value& r) { return r["kind"] == "event" && r["type"] == type && (!also || also(r)); },
        20000, from);
  }

  // The senders of the frames received so far, as their strips tell.
  std::vector<uint32_t> Senders() {
    std::lock_guard<std::mutex> guard(frames_mutex);
    return senders;
  }

  Standin standin;
  bool ok = false;

 private:
  static void VEL_CALL RecordFrame(uint64_t, const char* data, uint32_t size, uint32_t width, uint32_t height,
                                   const char*, const void* user_data) {
    auto* peer = static_cast<Peer*>(const_cast<void*>(user_data));
    uint32_t sender = 0, counter = 0;
    if (!localcloud::vchat_pattern::Decode(reinterpret_cast<const uint8_t*>(data), size, width, height,
                                           &sender, &counter))
      return;
    std::lock_guard<std::mutex> guard(peer->frames_mutex);
    peer->senders.push_back(sender);
  }

  std::mutex frames_mutex;
  std::vector<uint32_t> senders;
};

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// The beauty filter runs on the screen-capture thread, which the program
// starts at launch; here once per test program.
void EnsureScreenCaptureThread() {
  static MiscThread* thread = [] {
    MiscThread* worker = new MiscThread(kThreadScreenCapture, "screen capture");  // lives until exit
    worker->Start();
    return worker;
  }();
  (void)thread;
}

VideoSettingForm* SettingWindow() {
  return dynamic_cast<VideoSettingForm*>(WindowsManager::GetInstance()->GetWindow(
      VideoSettingWindow::kClassName, VideoSettingWindow::kClassName));
}

class VideoFormTest : public call_test::CallWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    board_test::EnsureProductToolkit();
    lesson_ = LessonOf("hvcall");
    me_ = SignInForCalls(lesson_);
    ASSERT_FALSE(me_.empty());
    app_test::RunOnUiThread([] {
      VideoForm::Timeouts timeouts;
      timeouts.end_short = 300;
      timeouts.end_long = 500;
      VideoForm::SetTimeoutsForTesting(timeouts);
    });
  }
  void TearDown() override {
    for (const wchar_t* name : {VideoChatWindow::kClassName, VideoSettingWindow::kClassName})
      media_test::CloseWindows(name);
    app_test::RunOnUiThread([] { VideoForm::SetTimeoutsForTesting(VideoForm::Timeouts()); });
    SignOut();
  }

  // An outgoing video call that the peer answers; the window ends talking.
  int64_t TalkingVideoCall(Peer& peer) {
    const size_t mark = peer.standin.inbox.Size();
    app_test::RunOnUiThread(
        [&] { EXPECT_TRUE(VideoManager::GetInstance()->ShowVideoChatForm(true, 0, peer.standin.account)); });
    EXPECT_TRUE(WaitStatus(VideoForm::kStatusWaiting));
    const Json::Value invite = peer.WaitEvent(2, mark);
    EXPECT_FALSE(invite.isNull());
    const int64_t channel = invite["channel_id"].asInt64();
    peer.StartCamera();
    EXPECT_TRUE(peer.Ack(channel, true));
    EXPECT_TRUE(WaitStatus(VideoForm::kStatusTalking));
    return channel;
  }

  TestLesson lesson_;
  std::string me_;
};

TEST_F(VideoFormTest, OutgoingVideoCallShowsBothCamerasAndEndsOnBothSides) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  const size_t mark = peer.standin.inbox.Size();
  app_test::RunOnUiThread(
      [&] { ASSERT_TRUE(VideoManager::GetInstance()->ShowVideoChatForm(true, 0, peer.standin.account)); });
  ASSERT_TRUE(WaitStatus(VideoForm::kStatusWaiting));
  EXPECT_EQ(LabelText(L"chat_status"), Text(L"STRID_VIDEO_WAITING"));
  EXPECT_EQ(LabelText(L"caption"), Text(L"STRID_VIDEO_TITLE_VIDEO"));
  const Json::Value invite = peer.WaitEvent(2, mark);
  ASSERT_FALSE(invite.isNull());
  EXPECT_EQ(invite["json"]["type"].asInt(), 2);
  const int64_t channel = invite["channel_id"].asInt64();
  peer.StartCamera();
  ASSERT_TRUE(peer.Ack(channel, true));
  ASSERT_TRUE(WaitStatus(VideoForm::kStatusTalking));
  EXPECT_TRUE(Visible(L"video_page"));
  EXPECT_TRUE(Visible(L"time_tick"));

  // The peer's camera on the big picture, this side's (mirrored) on the small one.
  uint32_t big_sender = 0, big_counter = 0, small_sender = 0, small_counter = 0;
  EXPECT_TRUE(WaitUi([&] {
    return DecodeCallPicture(L"photo_screen", L"box_video_preview", false, &big_sender, &big_counter);
  }));
  EXPECT_EQ(big_sender, localcloud::vchat_pattern::SenderId(peer.standin.account));
  EXPECT_TRUE(WaitUi([&] {
    return DecodeCallPicture(L"photo_preview", L"video_border", true, &small_sender, &small_counter);
  }));
  EXPECT_EQ(small_sender, localcloud::vchat_pattern::SenderId(me_));
  // The pictures move on: a later frame of the peer is painted.
  uint32_t later = big_counter;
  EXPECT_TRUE(WaitUi([&] {
    uint32_t sender = 0;
    return DecodeCallPicture(L"photo_screen", L"box_video_preview", false, &sender, &later) &&
           later > big_counter;
  }));
  // The call timer runs.
  EXPECT_TRUE(WaitUi([&] { return CallLabelText(L"time_tick") >= L"00:01"; }));
  app_test::RunOnUiThread([&] {
    SaveScreenshot(CallWindow(), ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_VIDEO_SETTING_AUDIO") ==
                                         L"Audio"
                                     ? L"video_call_enus.png"
                                     : L"video_call_zh.png");
  });

  // Hanging up: the end page here, the hang-up at the peer, then the window closes.
  const size_t before_hangup = peer.standin.inbox.Size();
  Click(L"stop_chat");
  EXPECT_TRUE(Visible(L"end_call_page"));
  EXPECT_EQ(LabelText(L"end_call_tip"), Text(L"STRID_VIDEO_END_CALL_HANGUP"));
  EXPECT_FALSE(peer.WaitEvent(11, before_hangup).isNull());
  EXPECT_TRUE(WaitUi([] { return CallWindow() == nullptr; }));
}

TEST_F(VideoFormTest, PeerHangingUpShowsTheEndPageAndSwappingMovesThePictures) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  TalkingVideoCall(peer);
  uint32_t sender = 0, counter = 0;
  ASSERT_TRUE(WaitUi([&] {
    return DecodeCallPicture(L"photo_screen", L"box_video_preview", false, &sender, &counter) &&
           sender == localcloud::vchat_pattern::SenderId(peer.standin.account);
  }));
  Click(L"swap_photo");
  EXPECT_TRUE(CallWindow()->peer_big() == false);
  EXPECT_TRUE(WaitUi([&] {
    return DecodeCallPicture(L"photo_screen", L"box_video_preview", true, &sender, &counter) &&
           sender == localcloud::vchat_pattern::SenderId(me_);
  }));
  peer.End();
  EXPECT_TRUE(WaitUi([&] { return CallWindow() && CallWindow()->end_reason() == VideoForm::kEndPeerHangup; }));
  EXPECT_EQ(LabelText(L"end_call_tip"), Text(L"STRID_VIDEO_END_CALL_BE_HANGUP"));
  EXPECT_TRUE(WaitUi([] { return CallWindow() == nullptr; }));
}

// The pointer over the small picture (window mouse messages, as a user
// moves it) shows the swap button, also while it rests on the button
// itself, which then swaps; leaving hides it again.
TEST_F(VideoFormTest, PointerOverTheSmallPictureShowsTheSwapButton) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  TalkingVideoCall(peer);
  auto move_to = [](const wchar_t* name, int dx, int dy) {
    app_test::RunOnUiThread([&] {
      VideoForm* form = CallWindow();
      ::InvalidateRect(form->GetHWND(), nullptr, FALSE);
      ::UpdateWindow(form->GetHWND());  // lays the talking page out
      const RECT rc = form->FindControl(name)->GetPos();
      POINT pt{(rc.left + rc.right) / 2 + dx, (rc.top + rc.bottom) / 2 + dy};
      // The real pointer goes along (the test holds the desktop): Wine
      // reports where it really is as moves of its own.
      POINT screen = pt;
      ::ClientToScreen(form->GetHWND(), &screen);
      ::SetCursorPos(screen.x, screen.y);
      ::SendMessageW(form->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    });
  };
  auto border = [] {
    std::wstring color;
    app_test::RunOnUiThread([&] { color = CallWindow()->FindControl(L"video_border")->GetBorderColor(); });
    return color;
  };
  move_to(L"box_video_preview", -20, -20);
  EXPECT_TRUE(Visible(L"swap_photo"));
  EXPECT_EQ(border(), L"border_alpha_blue");
  move_to(L"swap_photo", 0, 0);
  EXPECT_TRUE(Visible(L"swap_photo"));
  VideoForm* form = nullptr;
  app_test::RunOnUiThread([&] { form = CallWindow(); });
  app_test::ClickControl(form, L"swap_photo");
  EXPECT_TRUE(WaitUi([] { return !CallWindow()->peer_big(); }));
  // Straight from the button to the big picture.
  move_to(L"photo_screen", 0, 0);
  EXPECT_FALSE(Visible(L"swap_photo"));
  EXPECT_EQ(border(), L"border_alpha_white");
}

TEST_F(VideoFormTest, SwitchingToAudioAndBackTellsThePeer) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  const int64_t channel = TalkingVideoCall(peer);
  size_t mark = peer.standin.inbox.Size();
  EXPECT_TRUE(WaitUi([] {
    ui::Control* into_audio = CallWindow()->FindControl(L"into_audio");
    return into_audio->IsVisible() && into_audio->IsEnabled();
  }));
  Click(L"into_audio");
  auto control_of = [](int type) {
    return [type](const Json::Value& r) { return r["json"]["type"].asInt() == type; };
  };
  const Json::Value to_audio = peer.WaitEvent(6, mark, control_of(kControlVideoToAudio));
  ASSERT_FALSE(to_audio.isNull());
  EXPECT_EQ(to_audio["json"]["type"].asInt(), kControlVideoToAudio);
  EXPECT_FALSE(CallWindow()->is_video());
  EXPECT_EQ(LabelText(L"caption"), Text(L"STRID_VIDEO_TITLE_AUDIO"));
  EXPECT_TRUE(Visible(L"into_video"));
  EXPECT_FALSE(Visible(L"video_page"));
  RECT rc = {};
  app_test::RunOnUiThread([&] { ::GetWindowRect(CallWindow()->GetHWND(), &rc); });
  EXPECT_EQ(rc.right - rc.left, 280);

  // Back to video: the peer is asked and agrees.
  mark = peer.standin.inbox.Size();
  Click(L"into_video");
  const Json::Value ask = peer.WaitEvent(6, mark, control_of(kControlAudioToVideo));
  ASSERT_FALSE(ask.isNull());
  EXPECT_EQ(ask["json"]["type"].asInt(), kControlAudioToVideo);
  EXPECT_TRUE(CallWindow()->is_video());
  ASSERT_TRUE(peer.Control(channel, kControlAgreeAudioToVideo));
  EXPECT_TRUE(WaitUi([] { return !CallWindow()->FindControl(L"camera_opening")->IsVisible(); }));
  EXPECT_TRUE(Visible(L"video_page"));

  // The peer switches to audio: this side follows without asking.
  peer.Control(channel, kControlVideoToAudio);
  EXPECT_TRUE(WaitUi([] { return !CallWindow()->is_video(); }));
}

TEST_F(VideoFormTest, MutingTheMicrophoneShowsTheMutedButton) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  TalkingVideoCall(peer);
  app_test::RunOnUiThread([] { VideoManager::GetInstance()->SetAudioVolumn(0, true); });
  std::wstring image;
  app_test::RunOnUiThread([&] { image = CallWindow()->FindControl(L"microphone")->GetStateImage(ui::kControlStateNormal); });
  EXPECT_NE(image.find(L"mic_off.png"), std::wstring::npos);
  app_test::RunOnUiThread([] { VideoManager::GetInstance()->SetAudioVolumn(200, true); });
  app_test::RunOnUiThread([&] { image = CallWindow()->FindControl(L"microphone")->GetStateImage(ui::kControlStateNormal); });
  EXPECT_NE(image.find(L"mic_on.png"), std::wstring::npos);
}

// The beauty filter sends the filtered camera as custom video and shows it
// as the own picture; camera frames beyond 1280 x 720 never reach the peer.
TEST_F(VideoFormTest, BeautyFilterSendsFilteredFramesAndRefusesLargeOnes) {
  EnsureScreenCaptureThread();
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  TalkingVideoCall(peer);
  const uint32_t me = localcloud::vchat_pattern::SenderId(me_);
  ASSERT_TRUE(WaitUi([] { return CallWindow()->FindControl(L"face_open")->IsVisible(); }));
  Click(L"face_open");
  EXPECT_TRUE(Visible(L"face_close"));
  EXPECT_FALSE(Visible(L"face_open"));
  // The own picture now comes from the filter and still moves on.
  uint32_t sender = 0, first = 0, later = 0;
  EXPECT_TRUE(WaitUi([&] {
    return DecodeCallPicture(L"photo_preview", L"video_border", true, &sender, &first) && sender == me;
  }));
  EXPECT_TRUE(WaitUi([&] {
    return DecodeCallPicture(L"photo_preview", L"video_border", true, &sender, &later) && later > first;
  }));
  size_t mark = peer.Senders().size();
  EXPECT_TRUE(WaitUi([&] {
    const std::vector<uint32_t> senders = peer.Senders();
    return std::count(senders.begin() + mark, senders.end(), me) > 0;
  }));

  // With the camera off, only the frames the test puts in the store remain.
  VideoManager* manager = VideoManager::GetInstance();
  app_test::RunOnUiThread([] {
    auto* camera = dynamic_cast<ui::CheckBox*>(CallWindow()->FindControl(L"camera"));
    ASSERT_NE(camera, nullptr);
    camera->Selected(false, true);
  });
  ASSERT_TRUE(WaitUi([&] { return (manager->GetDeviceUsers(vel::kVELDeviceTypeVideo) & kDeviceUserVideoChat) == 0; }));
  const uint32_t large_sender = 0x1A26E001u, small_sender = 0x5AA11002u;
  auto put = [&](int width, int height, uint32_t from, uint32_t counter) {
    std::vector<uint8_t> frame(localcloud::vchat_pattern::I420Size(width, height));
    localcloud::vchat_pattern::Draw(frame.data(), width, height, from, counter);
    manager->frame_store()->AddVideoFrame(true, frame.data(), frame.size(), width, height, std::string(),
                                          VideoFrameStore::kFrameI420);
  };
  mark = peer.Senders().size();
  // Several filter rounds see only the large frame ...
  for (uint32_t counter = 1; counter <= 12; ++counter) {
    put(1920, 1080, large_sender, counter);
    ::Sleep(40);
  }
  // ... and then a small one, which goes through.
  uint32_t counter = 1;
  EXPECT_TRUE(WaitUi([&] {
    put(640, 480, small_sender, counter++);
    const std::vector<uint32_t> senders = peer.Senders();
    return std::count(senders.begin() + mark, senders.end(), small_sender) > 0;
  }));
  const std::vector<uint32_t> senders = peer.Senders();
  EXPECT_EQ(std::count(senders.begin() + mark, senders.end(), large_sender), 0);

  Click(L"face_close");
  EXPECT_TRUE(Visible(L"face_open"));
}

// The beauty filter works on the screen-capture thread while its window
// can go on the UI thread: windows closed at any moment of a filter run,
// many times over under the guarded heap (a freed object faults at its next
// touch), are never used after they are gone.
TEST_F(VideoFormTest, ClosingCallWindowsWhileTheBeautyFilterRunsIsSafe) {
  EnsureScreenCaptureThread();
  VideoManager* manager = VideoManager::GetInstance();
  std::vector<uint8_t> frame(localcloud::vchat_pattern::I420Size(640, 480));
  ui_test::GuardedHeapScope guard;
  for (uint32_t round = 1; round <= 16; ++round) {
    VideoForm* form = nullptr;
    app_test::RunOnUiThread([&] {
      form = new VideoForm("beauty_teardown");
      ASSERT_TRUE(form->Create(nullptr, L"音视频通话", WS_OVERLAPPEDWINDOW, 0));
      form->StartBeautyFilterForTesting();
    });
    ASSERT_TRUE(ui_test::GuardedHeapScope::IsGuarded(form));
    // Fresh camera frames keep the filter busy; the close lands anywhere in a run.
    for (uint32_t counter = 0; counter < round % 4 + 2; ++counter) {
      localcloud::vchat_pattern::Draw(frame.data(), 640, 480, 0x0BEA0001u, round * 10 + counter);
      manager->frame_store()->AddVideoFrame(true, frame.data(), frame.size(), 640, 480, std::string(),
                                            VideoFrameStore::kFrameI420);
      ::Sleep(23);
    }
    app_test::RunOnUiThread([&] { ::DestroyWindow(form->GetHWND()); });
    app_test::FlushUiThread();
    EXPECT_TRUE(ui_test::GuardedHeapScope::IsFreed(form));
  }
  // A run that was under way ends on its own job.
  ::Sleep(200);
}

// Recording: the save dialog proposes "<seconds>.mp4" and a name typed
// without extension gets ".mp4", and the file is written there; a report of
// a recording closed for lack of disk space says so and tells the peer.
TEST_F(VideoFormTest, RecordingFileNamesHaveOneDotBeforeTheExtension) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  const int64_t channel = TalkingVideoCall(peer);
  const std::wstring folder = app_test::ProgramFolder();
  struct Case {
    const wchar_t* typed;  // null: keep the proposed name
    const wchar_t* ending;
  } cases[] = {{nullptr, L".mp4"}, {L"clip", L"\\clip.mp4"}, {L"clip2.mp4", L"\\clip2.mp4"}};
  for (const Case& c : cases) {
    Click(L"record_start");
    const HWND dialog = call_test::WaitForFileDialog();
    ASSERT_NE(dialog, nullptr);
    const std::wstring name = capture_test::ProposedFileName(dialog);
    EXPECT_EQ(std::count(name.begin(), name.end(), L'.'), 1) << name;
    EXPECT_EQ(name.find_first_not_of(L"0123456789"), name.size() - 4) << name;
    const std::wstring typed = c.typed ? folder + c.typed : folder + name;
    ASSERT_TRUE(capture_test::TypeInFileDialog(dialog, typed));
    std::wstring path;
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
      path = CallWindow()->record_path();
      return !path.empty() && path.size() >= wcslen(c.ending) &&
             path.compare(path.size() - wcslen(c.ending), std::wstring::npos, c.ending) == 0;
    }, 10000)) << path;
    const std::wstring file = path.substr(path.find_last_of(L'\\') + 1);
    EXPECT_EQ(std::count(file.begin(), file.end(), L'.'), 1) << file;
    EXPECT_EQ(LabelText(L"record_tip1"), Text(L"STRID_VIDEO_RECORD_ONLY_MINE_VIDEO"));
    // The library records into that file until stopped.
    EXPECT_TRUE(WaitUi([] { return call_test::CallControlVisible(L"record_stop"); }));
    Click(L"record_stop");
    EXPECT_TRUE(WaitUi(
        [&] { return call_test::CallControlVisible(L"record_start") && CallLabelText(L"record_tip3") == path; }));
    EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << vbase::UTF16ToUTF8(path);
    ::DeleteFileW(path.c_str());
  }

  // A recording that the service closes for lack of disk space.
  const size_t mark = peer.standin.inbox.Size();
  const std::string json =
      "{\"mp4_close\":{\"status\":2,\"mp4_file\":\"C:\\\\video\\\\clip.mp4\"}}";
  const int kRecordEvent = 13;  // the SDK's recording report
  OnVChatEventCallback(kRecordEvent, channel, 200, json.c_str(), nullptr);
  EXPECT_TRUE(WaitUi([] { return CallLabelText(L"record_tip3") == L"C:\\video\\clip.mp4"; }));
  EXPECT_EQ(LabelText(L"record_tip1"), Text(L"STRID_VIDEO_RECORD_END_DISK"));
  EXPECT_EQ(LabelText(L"record_tip2"), Text(L"STRID_VIDEO_RECORD_END_SAVED"));
  const Json::Value stopped = peer.WaitEvent(6, mark, [](const Json::Value& r) {
    return r["json"]["type"].asInt() == kControlMp4StopRecord;
  });
  EXPECT_FALSE(stopped.isNull());
}

TEST_F(VideoFormTest, InvitationsAreAcceptedRefusedOrLeftToTimeOut) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  // Accept: the callee acknowledgement reaches the caller and both talk.
  size_t mark = peer.standin.inbox.Size();
  ASSERT_TRUE(peer.Call(1, me_));
  ASSERT_TRUE(WaitStatus(VideoForm::kStatusRinging));
  EXPECT_EQ(LabelText(L"chat_status"), Text(L"STRID_VIDEO_INVITE_AUDIO"));
  EXPECT_TRUE(Visible(L"confirm_page"));
  // Under the pointer the answer button's round picture grows a little but
  // stays round: beside it, inside the button, the page shows through.
  app_test::RunOnUiThread([] {
    VideoForm* form = CallWindow();
    const HWND hwnd = form->GetHWND();
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
    const RECT rc = form->FindControl(L"complete")->GetPos();
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM((rc.left + rc.right) / 2, rc.top + 20));
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
    RECT client;
    ::GetClientRect(hwnd, &client);
    const DWORD* bits = static_cast<const DWORD*>(form->GetBackgroundBits());
    ASSERT_NE(bits, nullptr);
    auto pixel = [&](int x, int y) { return bits[static_cast<size_t>(client.bottom - 1 - y) * client.right + x] & 0xFFFFFF; };
    EXPECT_EQ(pixel(rc.left + 10, rc.top + 30), pixel(rc.left - 10, rc.top + 30));
    EXPECT_NE(pixel((rc.left + rc.right) / 2, rc.top + 8), pixel(rc.left - 10, rc.top + 30));
  });
  Click(L"complete");
  const Json::Value answer = peer.WaitEvent(4, mark);
  ASSERT_FALSE(answer.isNull());
  EXPECT_EQ(answer["json"]["accept"].asInt(), 1);
  EXPECT_TRUE(WaitStatus(VideoForm::kStatusTalking));
  EXPECT_TRUE(WaitUi([&] { return CallLabelText(L"chat_status").find(L"00:0") == 0; }));
  peer.End();
  EXPECT_TRUE(WaitUi([] { return CallWindow() == nullptr; }));

  // Refuse: the end page, then the refusal when the window closes.
  mark = peer.standin.inbox.Size();
  ASSERT_TRUE(peer.Call(2, me_));
  ASSERT_TRUE(WaitStatus(VideoForm::kStatusRinging));
  Click(L"refuse");
  EXPECT_EQ(CallWindow()->end_reason(), VideoForm::kEndSelfHangup);
  const Json::Value refusal = peer.WaitEvent(4, mark);
  ASSERT_FALSE(refusal.isNull());
  EXPECT_EQ(refusal["json"]["accept"].asInt(), 0);
  EXPECT_TRUE(WaitUi([] { return CallWindow() == nullptr; }));

  // No answer: the shortened answer time-out ends it and refuses on close.
  app_test::RunOnUiThread([] {
    VideoForm::Timeouts timeouts = VideoForm::timeouts();
    timeouts.answer = 500;
    VideoForm::SetTimeoutsForTesting(timeouts);
  });
  mark = peer.standin.inbox.Size();
  ASSERT_TRUE(peer.Call(2, me_));
  ASSERT_TRUE(WaitStatus(VideoForm::kStatusRinging));
  EXPECT_TRUE(WaitUi([] { return CallWindow() && CallWindow()->end_reason() == VideoForm::kEndSelfHangup; }));
  const Json::Value late = peer.WaitEvent(4, mark);
  ASSERT_FALSE(late.isNull());
  EXPECT_EQ(late["json"]["accept"].asInt(), 0);
}

TEST_F(VideoFormTest, AnUnansweredCallEndsAtTheWaitingTimeOut) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  app_test::RunOnUiThread([] {
    VideoForm::Timeouts timeouts = VideoForm::timeouts();
    timeouts.waiting = 600;
    VideoForm::SetTimeoutsForTesting(timeouts);
  });
  const size_t mark = peer.standin.inbox.Size();
  app_test::RunOnUiThread(
      [&] { ASSERT_TRUE(VideoManager::GetInstance()->ShowVideoChatForm(false, 0, peer.standin.account)); });
  EXPECT_TRUE(WaitUi([] { return CallWindow() && CallWindow()->end_reason() == VideoForm::kEndNoAnswer; }));
  EXPECT_FALSE(peer.WaitEvent(11, mark).isNull()) << "the call ends at the peer when the window goes";
}

TEST_F(VideoFormTest, SettingsWindowListsDevicesAndReleasesOnlyItsOwnUse) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  TalkingVideoCall(peer);
  VideoManager* manager = VideoManager::GetInstance();
  ASSERT_TRUE(WaitUi([&] { return (manager->GetDeviceUsers(vel::kVELDeviceTypeVideo) & kDeviceUserVideoChat) != 0; }));
  app_test::RunOnUiThread([&] { ASSERT_TRUE(manager->ShowVideoSetting()); });
  ASSERT_TRUE(WaitUi([] { return SettingWindow() != nullptr; }));
  auto combo_text = [](const wchar_t* name) {
    std::wstring text;
    app_test::RunOnUiThread([&] {
      if (auto* combo = dynamic_cast<ui::Combo*>(SettingWindow()->FindControl(name))) text = combo->GetText();
    });
    return text;
  };
  EXPECT_FALSE(combo_text(L"input_audio").empty());
  EXPECT_FALSE(combo_text(L"output_audio").empty());
  EXPECT_NE(manager->GetDeviceUsers(vel::kVELDeviceTypeAudioIn) & kDeviceUserVideoSetting, 0u);
  app_test::RunOnUiThread([] {
    ::UpdateWindow(SettingWindow()->GetHWND());
    SaveScreenshot(SettingWindow(), L"video_setting_zh.png");
  });

  // Unticking the microphone releases the window's use; the call keeps it.
  app_test::RunOnUiThread([&] {
    auto* box = dynamic_cast<ui::CheckBox*>(SettingWindow()->FindControl(L"open_input"));
    ASSERT_NE(box, nullptr);
    box->Selected(false, true);
  });
  EXPECT_EQ(manager->GetDeviceUsers(vel::kVELDeviceTypeAudioIn), static_cast<uint32_t>(kDeviceUserVideoChat));

  // The video page lists the camera; closing leaves the call's camera running.
  app_test::RunOnUiThread([&] { SettingWindow()->ShowPage(true); });
  EXPECT_FALSE(combo_text(L"input_video").empty());
  EXPECT_NE(manager->GetDeviceUsers(vel::kVELDeviceTypeVideo) & kDeviceUserVideoSetting, 0u);
  app_test::RunOnUiThread([&] { ::SendMessageW(SettingWindow()->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0); });
  EXPECT_TRUE(WaitUi([] { return SettingWindow() == nullptr; }));
  for (int type = 0; type < 4; ++type)
    EXPECT_EQ(manager->GetDeviceUsers(type) & kDeviceUserVideoSetting, 0u) << type;
  EXPECT_EQ(manager->GetDeviceUsers(vel::kVELDeviceTypeVideo), static_cast<uint32_t>(kDeviceUserVideoChat));
}

TEST_F(VideoFormTest, EnglishCallWindowAndSettingsShowTheirTexts) {
  board_test::UseProductLanguage(true);
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  TalkingVideoCall(peer);
  EXPECT_EQ(LabelText(L"caption"), L"Video call");
  uint32_t sender = 0, counter = 0;
  EXPECT_TRUE(WaitUi([&] {
    return DecodeCallPicture(L"photo_screen", L"box_video_preview", false, &sender, &counter) &&
           CallLabelText(L"time_tick") >= L"00:01";
  }));
  app_test::RunOnUiThread([&] {
    ::InvalidateRect(CallWindow()->GetHWND(), nullptr, FALSE);
    ::UpdateWindow(CallWindow()->GetHWND());
    SaveScreenshot(CallWindow(), L"video_call_enus.png");
    VideoManager::GetInstance()->ShowVideoSetting();
  });
  ASSERT_TRUE(WaitUi([] { return SettingWindow() != nullptr; }));
  app_test::RunOnUiThread([&] {
    ::UpdateWindow(SettingWindow()->GetHWND());
    SaveScreenshot(SettingWindow(), L"video_setting_enus.png");
    SettingWindow()->ShowPage(true);
  });
  ::Sleep(500);
  app_test::RunOnUiThread([&] {
    ::InvalidateRect(SettingWindow()->GetHWND(), nullptr, FALSE);
    ::UpdateWindow(SettingWindow()->GetHWND());
    SaveScreenshot(SettingWindow(), L"video_setting_video_enus.png");
  });
  board_test::UseProductLanguage(false);
}

TEST(VideoFormText, CallTimeAndDiskSpaceRules) {
  EXPECT_EQ(VideoForm::FormatCallTime(59), L"00:59");
  EXPECT_EQ(VideoForm::FormatCallTime(3725), L"01:02:05");
  EXPECT_EQ(VideoForm::FormatCallTime(-5), L"00:00");
  EXPECT_FALSE(VideoForm::HasEnoughDiskSpace(L"\\\\server\\share\\a.mp4"));
  EXPECT_FALSE(VideoForm::HasEnoughDiskSpace(L"a.mp4"));
}

}  // namespace
}  // namespace vel_comp
