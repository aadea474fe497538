// The call and settings windows against the local service, opened through
// the video manager, with the lesson's student as the peer on its own copy
// of the stand-in library: an outgoing video call goes from waiting to
// talking and shows both synthetic cameras (read back from the window's
// pixels and decoded to sender and frame number) until the end page closes
// it; invitations are accepted, refused or left to time out; the call
// switches to audio and back and swaps its pictures; the settings window
// lists the synthetic devices and releases only its own use of them.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <gdiplus.h>

#include <functional>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/video/test/board_test_support.h"
#include "gui/video/video_form.h"
#include "gui/video/video_setting_form.h"
#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "module/video/frame_helpers.h"
#include "module/video/test/media_test_support.h"
#include "module/video/video_callback.h"
#include "module/video/video_manager.h"
#include "sdk/vchat.h"
#include "ui/control/combo.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {
namespace {

using localcloud::testing::LessonOf;
using localcloud::testing::Service;
using localcloud::testing::Standin;
using localcloud::testing::TestLesson;

void VEL_CALL OnPeerStarted(int, bool, const char*, const void*) {}

// The lesson's student on its own copy of the stand-in library.
class Peer {
 public:
  explicit Peer(const TestLesson& lesson) : standin(lesson.student + "_peer") {
    ok = standin.Init(Service().link) && standin.SignIn(lesson.student, lesson.id) == 200;
    if (!ok) return;
    Fn<decltype(&vel_vchat_init)>("vel_vchat_init")("");
    Fn<decltype(&vel_vchat_set_cb_func)>("vel_vchat_set_cb_func")(media_test::RecordVchatEvent, &standin.inbox);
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

  Standin standin;
  bool ok = false;
};

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

VideoForm* CallWindow() {
  return dynamic_cast<VideoForm*>(
      WindowsManager::GetInstance()->GetWindow(VideoChatWindow::kClassName, VideoChatWindow::kClassName));
}

// The text of a label of the call window; on the UI thread.
std::wstring CallLabelText(const wchar_t* name) {
  VideoForm* form = CallWindow();
  auto* label = form ? dynamic_cast<ui::Label*>(form->FindControl(name)) : nullptr;
  return label ? label->GetText() : std::wstring();
}

VideoSettingForm* SettingWindow() {
  return dynamic_cast<VideoSettingForm*>(WindowsManager::GetInstance()->GetWindow(
      VideoSettingWindow::kClassName, VideoSettingWindow::kClassName));
}

// Decodes the synthetic camera's strip from the frame a picture painted,
// read back from the window's paint bitmap; |mirrored| undoes the mirror
// of the own picture.
bool DecodePicture(ui::Window* window, ui::BitmapControl* picture, bool mirrored, uint32_t* sender,
                   uint32_t* counter) {
  const int width = picture->frame_width & ~1;
  const int height = picture->frame_height & ~1;
  const DWORD* bits = static_cast<const DWORD*>(window->GetBackgroundBits());
  if (!bits || width < 32 || height < 8) return false;
  RECT client;
  ::GetClientRect(window->GetHWND(), &client);
  const RECT rc = picture->GetPos();
  const int left = rc.left + (rc.right - rc.left - picture->frame_width) / 2;
  const int top = rc.top + (rc.bottom - rc.top - picture->frame_height) / 2;
  if (left < 0 || top < 0 || left + width > client.right || top + height > client.bottom) return false;
  std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const DWORD* row = bits + static_cast<size_t>(client.bottom - 1 - (top + y)) * client.right + left;
    for (int x = 0; x < width; ++x) {
      const DWORD pixel = row[mirrored ? width - 1 - x : x];
      memcpy(&argb[(static_cast<size_t>(y) * width + x) * 4], &pixel, 4);
    }
  }
  std::vector<uint8_t> i420(I420FrameSize(width, height));
  if (!ConvertArgbToI420(argb.data(), argb.size(), i420.data(), i420.size(), width, height)) return false;
  return localcloud::vchat_pattern::Decode(i420.data(), i420.size(), width, height, sender, counter);
}

// Decodes a picture of the call window with |overlay| (a control lying over
// the picture's strip) hidden and the window repainted.
bool DecodeCallPicture(const wchar_t* picture_name, const wchar_t* overlay, bool mirrored,
                       uint32_t* sender, uint32_t* counter) {
  VideoForm* form = CallWindow();
  if (!form) return false;
  ui::Control* cover = form->FindControl(overlay);
  if (cover) cover->SetFadeVisible(false);
  ::InvalidateRect(form->GetHWND(), nullptr, FALSE);
  ::UpdateWindow(form->GetHWND());
  auto* picture = dynamic_cast<ui::BitmapControl*>(form->FindControl(picture_name));
  const bool ok = picture && DecodePicture(form, picture, mirrored, sender, counter);
  if (cover) cover->SetFadeVisible(true);
  return ok;
}

// Saves the window's last painted picture as PNG in the build folder.
void SaveScreenshot(ui::Window* window, const std::wstring& name) {
  HBITMAP bitmap = window->GetBackgroundBitmap();
  if (!bitmap) return;
  Gdiplus::Bitmap picture(bitmap, nullptr);
  CLSID png = {};
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  std::vector<BYTE> buffer(size);
  Gdiplus::ImageCodecInfo* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, size, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (wcscmp(codecs[i].MimeType, L"image/png") == 0) png = codecs[i].Clsid;
  }
  picture.Save((app_test::ProgramFolder() + L"..\\" + name).c_str(), &png, nullptr);
}

class VideoFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    board_test::EnsureProductToolkit();
    lesson_ = LessonOf("hvcall");
    me_ = media_test::InitBindingAndSignIn(lesson_);
    ASSERT_FALSE(me_.empty());
    signed_in_ = true;
    vel::VChat::Init("");
    vel::VChat::SetCbFunc(&OnVChatEventCallback);
    vel::VChat::SetVideoDataCb(true, &OnCaptureVideoDataCallback);
    vel::VChat::SetVideoDataCb(false, &OnReceiveVideoDataCallback);
    app_test::RunOnUiThread([] {
      RegisterVideoWindows();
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
    if (signed_in_) media_test::SignOutAndCleanup();
  }

  bool WaitUi(const std::function<bool()>& done) { return app_test::WaitOnUiThreadUntil(done, 2000); }
  bool WaitStatus(int status) {
    return WaitUi([&] { return CallWindow() && CallWindow()->status() == status; });
  }
  std::wstring LabelText(const wchar_t* name) {
    std::wstring text;
    app_test::RunOnUiThread([&] { text = CallLabelText(name); });
    return text;
  }
  bool Visible(const wchar_t* name) {
    bool visible = false;
    app_test::RunOnUiThread([&] {
      if (VideoForm* form = CallWindow()) {
        if (ui::Control* control = form->FindControl(name)) visible = control->IsVisible();
      }
    });
    return visible;
  }
  void Click(const wchar_t* name) {
    app_test::RunOnUiThread([&] {
      VideoForm* form = CallWindow();
      ASSERT_NE(form, nullptr);
      ui::Control* control = form->FindControl(name);
      ASSERT_NE(control, nullptr);
      control->SendEvent(ui::kEventClick);
    });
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
  bool signed_in_ = false;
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

TEST_F(VideoFormTest, InvitationsAreAcceptedRefusedOrLeftToTimeOut) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  // Accept: the callee acknowledgement reaches the caller and both talk.
  size_t mark = peer.standin.inbox.Size();
  ASSERT_TRUE(peer.Call(1, me_));
  ASSERT_TRUE(WaitStatus(VideoForm::kStatusRinging));
  EXPECT_EQ(LabelText(L"chat_status"), Text(L"STRID_VIDEO_INVITE_AUDIO"));
  EXPECT_TRUE(Visible(L"confirm_page"));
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
  const std::wstring folder = app_test::ProgramFolder();
  app_test::RunOnUiThread([&] {
    ui::GlobalResources::SetResourcePath(folder + L"themes\\enus\\");
    ui::MutiLanSupport::GetInstance()->LoadStringTable(folder + L"lang\\en_US\\gdstrings.ini");
  });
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
  app_test::RunOnUiThread([&] {
    ui::GlobalResources::SetResourcePath(folder + L"themes\\default\\");
    ui::MutiLanSupport::GetInstance()->LoadStringTable(folder + L"lang\\zh_CN\\gdstrings.ini");
  });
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
