// The call window's call flow: statuses, tones and time-outs, the peer's
// controls, switching between audio and video, the end page, recording,
// the refresh of the two pictures and the beauty filter.
#include "gui/video/video_form.h"

#include <cstdio>
#include <ctime>
#include <map>

#include "app/modal_wnd/file_dialog_ex.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/video/video_setting_form.h"
#include "module/video/video_manager.h"
#include "sdk/vchat.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

namespace {

const int kUiThread = 0;
const int kScreenCaptureThread = 5;
const int kVideoModeAudio = 1;
const int kVideoModeVideo = 2;
// Both periods are in milliseconds: the pictures are repainted about 14 times a second (1000 /
// 70), and the beauty filter runs about 16 times a second (1000 / 60).
const int kRefreshMs = 70;
const int kFilterMs = 60;
const int kTipMs = 2000;
const int kDiskCheckMs = 5000;
// Bits of the status word given to the device status handlers, tested with & because other bits
// may be set beside them. The handlers test the started bit first, so a word with both bits (24)
// counts as started.
const uint32_t kDeviceStarted = 8;
const uint32_t kDeviceEnded = 16;

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// The control pointers start out null, so this helper and SetEnabled let the call flow go on when
// a control is absent.
void SetVisible(ui::Control* control, bool visible) {
  if (control) control->SetFadeVisible(visible);
}

void SetEnabled(ui::Control* control, bool enabled) {
  if (control) control->SetEnabled(enabled);
}

vbase::TimeDelta Ms(int ms) { return vbase::TimeDelta::FromMilliseconds(ms); }

int64_t NowSeconds() { return static_cast<int64_t>(time(nullptr)); }

}  // namespace

// Minutes and seconds are what is left after the larger unit: 3599 gives 59:59, 3600 gives
// 01:00:00, and 3725 gives 01:02:05 (3725 / 3600 = 1, 125 / 60 = 2, 3725 % 60 = 5).
std::wstring VideoForm::FormatCallTime(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  wchar_t text[32];
  if (seconds < 3600) {
    swprintf(text, 32, L"%02d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
  } else {
    swprintf(text, 32, L"%02d:%02d:%02d", static_cast<int>(seconds / 3600),
             static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
  }
  return text;
}

// The slashes are made uniform in a copy just for the test, so both D:\a.mp4 and D:/a.mp4 pass.
// The root handed to Windows is the first three characters of the original path. A relative path
// or a network path such as \\server\share has no colon in second place and yields false.
bool VideoForm::HasEnoughDiskSpace(const std::wstring& path) {
  std::wstring copy = path;
  for (wchar_t& c : copy) {
    if (c == L'\\') c = L'/';
  }
  if (copy.size() < 3 || copy.compare(1, 2, L":/") != 0) return false;
  const std::wstring drive = path.substr(0, 3);
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  if (!::GetDiskFreeSpaceW(drive.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                           &clusters)) {
    return false;
  }
  // The cast comes first so that the whole product is computed in 64 bits. With 26214400 free
  // clusters of 8 sectors of 512 bytes it is 107374182400 bytes, too much for 32 bits, and the
  // result is 102400 MB. The division rounds down, so 99.9 MB counts as 99 and is not enough.
  const uint64_t megabytes = static_cast<uint64_t>(free_clusters) * sectors_per_cluster *
                             bytes_per_sector / 1048576;
  return megabytes >= 100;
}

void VideoForm::SendControl(int type) { VideoManager::GetInstance()->VChatControl(channel_id_, type); }

// False means that there is no default camera and nothing was started. True says just that the
// start was requested; whether the camera really runs is reported later through
// OnVideoDeviceStarted.
bool VideoForm::StartVideoDevice() {
  int index = 0;
  std::string path;
  if (!VideoManager::GetInstance()->GetDefaultDevicePath(vel::kVELDeviceTypeVideo, &index, &path))
    return false;
  VideoManager::GetInstance()->StartDevice(vel::kVELDeviceTypeVideo, path, kDeviceUserVideoChat);
  return true;
}

void VideoForm::StopVideoDevice() {
  VideoManager::GetInstance()->EndDevice(vel::kVELDeviceTypeVideo, kDeviceUserVideoChat);
}

// Requests both the speaker and the microphone, whatever the lookups say. The result tells solely
// whether a default microphone was found.
bool VideoForm::StartAudioDevices() {
  VideoManager* manager = VideoManager::GetInstance();
  int index = 0;
  std::string path;
  manager->GetDefaultDevicePath(vel::kVELDeviceTypeAudioOutChat, &index, &path);
  manager->StartDevice(vel::kVELDeviceTypeAudioOutChat, path, kDeviceUserVideoChat);
  const bool microphone = manager->GetDefaultDevicePath(vel::kVELDeviceTypeAudioIn, &index, &path);
  manager->StartDevice(vel::kVELDeviceTypeAudioIn, path, kDeviceUserVideoChat);
  return microphone;
}

void VideoForm::StopAudioDevices() {
  VideoManager::GetInstance()->EndDevice(vel::kVELDeviceTypeAudioIn, kDeviceUserVideoChat);
  VideoManager::GetInstance()->EndDevice(vel::kVELDeviceTypeAudioOutChat, kDeviceUserVideoChat);
}

// Stores the status and carries out what belongs to it: texts, tones, buttons, or the end page for
// the three failure statuses. The inline SetStatus changes the number alone, so a change that
// needs these effects must come through here. is_video_ must already be right, as several cases
// depend on it.
void VideoForm::ChangeStatus(int status) {
  status_ = status;
  switch (status) {
    case kStatusCalling:
      if (chat_status_) chat_status_->SetText(Text(L"STRID_VIDEO_CALLING"));
      if (is_video_) SetVisible(camera_, true);
      break;
    case kStatusWaiting:
      if (is_video_)
        ring_.Play(RING_VOIP_RING, true);
      else
        ring_.Play(RING_VOIP_CONNECTING, false);
      if (chat_status_) chat_status_->SetText(Text(L"STRID_VIDEO_WAITING"));
      break;
    case kStatusRinging:
      ring_.Play(RING_VOIP_RING, true);
      break;
    case kStatusConnecting:
      if (chat_status_) chat_status_->SetText(Text(L"STRID_VIDEO_CONNECTING"));
      if (is_video_) SetVisible(camera_, true);
      break;
    case kStatusTalking:
      ring_.Stop();
      SetEnabled(microphone_, true);
      SetEnabled(speaker_, true);
      // An audio call shows its time in the chat status label instead, so the separate clock is
      // needed for video alone.
      if (is_video_) SetVisible(time_tick_, true);
      break;
    case kStatusNoAnswer:
      EnterEndCallPage(kEndNoAnswer);
      break;
    case kStatusPeerBusy:
      EnterEndCallPage(kEndPeerBusy);
      break;
    case kStatusPeerRefused:
      EnterEndCallPage(kEndPeerRefused);
      break;
    default:
      break;
  }
}

// Cancelling first leaves one pending time-out at most, so each call gives the peer the full
// period again. It is restarted when the chat has been created and, for the caller, once more when
// the connection is made.
void VideoForm::StartWaitingTimeout() {
  waiting_timeout_flag_.Cancel();
  vbase::ThreadManager::PostDelayedTask(
      kUiThread, waiting_timeout_flag_.ToWeakCallback([this] { OnWaitingTimeout(); }),
      Ms(timeouts().waiting));
}

// The timer is not cancelled when the call moves on. The status check makes a late one harmless:
// in any status but waiting it does nothing.
void VideoForm::OnWaitingTimeout() {
  if (status_ == kStatusWaiting) ChangeStatus(kStatusNoAnswer);
}

// The call type is set before the layout and the status, which depend on it. in_call_ becomes true
// only when the manager accepted the request.
void VideoForm::StartCalling(bool video) {
  SetIsVideo(video);
  is_caller_ = true;
  AdjustWindowSize();
  SetTitle();
  ShowPage(0);
  ChangeStatus(kStatusCalling);
  if (VideoManager::GetInstance()->StartChat(video ? kVideoModeVideo : kVideoModeAudio, session_id_,
                                             session_id_)) {
    in_call_ = true;
    StartWaitingTimeout();
  } else {
    // A request that fails at once takes the same path as a failure reported later. The channel id
    // is not used in that case, hence the 0.
    OnStartChatResult(false, 0);
  }
}

void VideoForm::OnStartChatResult(bool ok, int64_t channel_id) {
  if (ok) {
    // SendControl addresses the peer by this id, so it is stored before anything else happens.
    channel_id_ = channel_id;
    ChangeStatus(kStatusWaiting);
    StartWaitingTimeout();
    return;
  }
  VLOG_ERR(L"发起{0}聊天失败") << (is_video_ ? L"视频" : L"语音");
  EnterEndCallPage(kEndStartFailed);
}

// Rings until the user answers or the answer time-out ends the call as a hang-up of this side. The
// end page leaves the status at ringing, and OnFinalMessage then sends the refusal, so an
// unanswered invitation is declined when the window goes.
void VideoForm::StartReceiving(int64_t channel_id, bool video) {
  channel_id_ = channel_id;
  SetIsVideo(video);
  is_caller_ = false;
  AdjustWindowSize();
  SetTitle();
  ShowPage(1);
  ChangeStatus(kStatusRinging);
  ActiveWindow();
  vbase::ThreadManager::PostDelayedTask(kUiThread, answer_timeout_flag_.ToWeakCallback([this] {
    // Accepting does not cancel this timer; the changed status is what keeps it from ending an
    // accepted call.
    if (status_ == kStatusRinging) EnterEndCallPage(kEndSelfHangup);
  }), Ms(timeouts().answer));
}

// Both answer buttons are disabled first so that a second click cannot answer again. Leaving the
// ringing status before the reply also matters: OnFinalMessage would otherwise send a refusal
// after the acceptance.
void VideoForm::AcceptInvitation() {
  SetEnabled(complete_, false);
  SetEnabled(refuse_, false);
  ShowPage(0);
  ChangeStatus(kStatusConnecting);
  if (!VideoManager::GetInstance()->VChatCalleeAck(channel_id_, true, session_id_)) {
    EnterEndCallPage(kEndStartFailed);
    return;
  }
  in_call_ = true;
  // With the default time-outs the connection has 17 seconds. Once the call is talking, the status
  // check turns this task into a no-op.
  vbase::ThreadManager::PostDelayedTask(kUiThread, connect_timeout_flag_.ToWeakCallback([this] {
    if (status_ == kStatusConnecting) EnterEndCallPage(kEndConnectFailed);
  }), Ms(timeouts().connect));
}

void VideoForm::OnPeerRefused() { ChangeStatus(kStatusPeerRefused); }

// The refresh task is started for audio calls too. RefreshScreens returns at once while the call
// has no video, so a later switch to video finds the task already running.
void VideoForm::OnConnectResult(bool ok) {
  if (!ok) {
    EnterEndCallPage(kEndConnectFailed);
    return;
  }
  StartAudioDevices();
  if (is_caller_) StartWaitingTimeout();
  // A repeated connect result would otherwise leave two refresh tasks running side by side.
  screen_refresh_flag_.Cancel();
  vbase::ThreadManager::PostRepeatedTask(
      kUiThread, screen_refresh_flag_.ToWeakCallback([this] { RefreshScreens(); }), Ms(kRefreshMs),
      vbase::ThreadManager::kRepeatForever);
}

// Sets the page up for the call type, starts the clock and only then enters the talking status,
// from which device changes are passed on to the peer.
void VideoForm::ChangeToTalking() {
  SetVisible(record_start_, true);
  if (is_video_) {
    ChangeToVideoLayout();
    StartVideoDevice();
    VideoManager::GetInstance()->SetVoipMode(kVideoModeVideo);
  } else {
    SetVisible(into_video_, true);
  }
  talk_start_seconds_ = NowSeconds();
  if (ui::Label* label = is_video_ ? time_tick_ : chat_status_) label->SetText(L"00:00");
  call_timer_flag_.Cancel();
  vbase::ThreadManager::PostRepeatedTask(
      kUiThread, call_timer_flag_.ToWeakCallback([this] { UpdateCallTime(); }), Ms(1000),
      vbase::ThreadManager::kRepeatForever);
  ChangeStatus(kStatusTalking);
  if (is_video_) {
    // ChangeToVideoLayout has just disabled this button, so it must be enabled after that call and
    // not before.
    SetEnabled(into_audio_, true);
    SetEnabled(maxbtn_, true);
    SetSizeBox(RECT{4, 4, 4, 4});
  }
}

void VideoForm::UpdateCallTime() {
  // The time is taken from the start of the talk, not counted tick by tick, so a late or skipped
  // tick causes no drift. Both labels get it, which keeps the time right across a switch between
  // audio and video.
  const std::wstring text = FormatCallTime(NowSeconds() - talk_start_seconds_);
  if (time_tick_) time_tick_->SetText(text);
  if (chat_status_) chat_status_->SetText(text);
}

// Reacts to what the peer's side sends. Cases that merely follow the peer's decision send nothing
// back, so the two sides do not answer each other endlessly.
void VideoForm::OnControlNotify(int type) {
  switch (type) {
    case kControlAudioOpen:
      wprintf(L"-----提示，对方打开了麦克风\n");
      break;
    case kControlAudioClose:
      wprintf(L"-----提示，对方关闭了麦克风\n");
      break;
    case kControlVideoOpen:
      wprintf(L"-----提示，对方打开了摄像头\n");
      peer_camera_on_ = true;
      SetVisible(camera_closed_, false);
      break;
    case kControlVideoClose:
      // The notice belongs to the big picture, so it is shown only while the peer's picture is the
      // big one.
      SetVisible(camera_closed_, peer_big_);
      peer_camera_on_ = false;
      ForgetPicture(PeerScreen());
      // With both cameras off there is no picture left to show, so the call falls back to audio
      // and the peer is told. While this side's own request for video is pending, its answer
      // decides instead.
      if (!to_video_pending_ && !camera_on_) {
        SwitchToAudio();
        ShowTip(L"STRID_VIDEO_TIP_AUTO_CHANGE_TO_AUDIO");
      }
      break;
    case kControlAudioToVideo:
      if (::IsIconic(GetHWND())) {
        FLASHWINFO flash = {sizeof(flash), GetHWND(), FLASHW_TRAY, 3, 0};
        ::FlashWindowEx(&flash);
      }
      // If this side has asked for video too, or already shows it, both want the same thing and
      // the user is not asked. The answer is posted as a task of its own, outside the handling of
      // this control.
      if (to_video_pending_ || is_video_) {
        vbase::ThreadManager::PostTask(kUiThread, ToWeakCallback([this] {
          OnVideoRequestAnswer(kMsgBoxYes);
        }));
      } else {
        ShowMsgBox(GetHWND(), Text(L"STRID_VIDEO_ASK_TO_VIDEO"), Text(L"STRID_VIDEO_CLOSE_TITLE"),
                   Text(L"STRID_VIDEO_ASK_TO_VIDEO_YES"), Text(L"STRID_VIDEO_ASK_TO_VIDEO_NO"),
                   ToWeakCallback([this](MsgBoxRet ret) { OnVideoRequestAnswer(ret); }));
      }
      break;
    // SwitchToVideo has already changed the layout and started the camera, so the agreement just
    // has to end the pending state and set the voice mode.
    case kControlAgreeAudioToVideo:
      SetVisible(camera_opening_, false);
      peer_camera_on_ = true;
      to_video_pending_ = false;
      SetEnabled(into_audio_, true);
      VideoManager::GetInstance()->SetVoipMode(kVideoModeVideo);
      break;
    // Undoes what SwitchToVideo did in advance. ChangeToAudioLayout hides both switch buttons, so
    // the one for video is shown after it.
    case kControlRejectAudioToVideo:
      to_video_pending_ = false;
      StopVideoDevice();
      ChangeToAudioLayout();
      SetVisible(into_video_, true);
      ShowTip(L"STRID_VIDEO_TIP_REJECT_A_TO_V");
      break;
    // The same steps as SwitchToAudio but without the control message, as the peer has already
    // switched.
    case kControlVideoToAudio:
      StopVideoDevice();
      ChangeToAudioLayout();
      SetVisible(into_video_, true);
      break;
    case kControlBusy:
      wprintf(L"---------------对方占线\n");
      ChangeStatus(kStatusPeerBusy);
      break;
    case kControlCameraNotAvailable:
      wprintf(L"-----对方摄像头不可用\n");
      break;
    case kControlMp4StartRecord:
      ShowRecordTip(Text(L"STRID_VIDEO_RECORD_PEER_START"), std::wstring(), std::wstring());
      break;
    case kControlMp4StopRecord:
      ShowRecordTip(Text(L"STRID_VIDEO_RECORD_PEER_STOP"), std::wstring(), std::wstring());
      break;
    default:
      break;
  }
}

void VideoForm::ShowTip(const wchar_t* text_id) {
  if (!vbox_video_audio_tip_ || !label_of_tip_) return;
  label_of_tip_->SetText(Text(text_id));
  vbox_video_audio_tip_->SetFadeVisible(true);
  vbase::ThreadManager::PostDelayedTask(kUiThread, ToWeakCallback([this] {
    SetVisible(vbox_video_audio_tip_, false);
  }), Ms(kTipMs));
}

// Any answer but yes counts as a refusal. The pending flag is cleared either way, since the peer's
// request settles one of this side's own.
void VideoForm::OnVideoRequestAnswer(MsgBoxRet ret) {
  to_video_pending_ = false;
  if (ret != kMsgBoxYes) {
    SendControl(kControlRejectAudioToVideo);
    return;
  }
  SendControl(kControlAgreeAudioToVideo);
  ChangeToVideoLayout();
  VideoManager::GetInstance()->SetVoipMode(kVideoModeVideo);
  peer_camera_on_ = true;
  // The agreement already tells the peer to expect a picture, so the first start of the camera
  // after it is not announced separately. OnVideoDeviceStatus reads this flag.
  camera_reported_ = false;
  // Without a camera no start is requested and no start result will enable the audio button, so it
  // is done here.
  if (!StartVideoDevice()) {
    SetEnabled(into_audio_, true);
    SendControl(kControlCameraNotAvailable);
  }
}

void VideoForm::SwitchToVideo() {
  // Set before the camera starts: while it is true, camera changes are not sent to the peer and
  // the audio button stays disabled, until the peer has answered.
  to_video_pending_ = true;
  ChangeToVideoLayout();
  SetVisible(camera_opening_, true);
  StartVideoDevice();
  SendControl(kControlAudioToVideo);
}

void VideoForm::SwitchToAudio() {
  StopVideoDevice();
  ChangeToAudioLayout();
  SetVisible(into_video_, true);
  SendControl(kControlVideoToAudio);
}

// Puts the peer in the big picture and drops both old pictures so that none from an earlier video
// phase shows up. The button back to audio is shown but disabled; the code that completes the
// switch enables it, for example OnVideoDeviceStarted or the peer's agreement.
void VideoForm::ChangeToVideoLayout() {
  SetIsVideo(true);
  peer_big_ = true;
  ForgetPicture(photo_screen_);
  ForgetPicture(photo_preview_);
  AdjustWindowSize();
  SetTitle();
  ShowPage(2);
  UpdateCameraButton();
  SetVisible(into_video_, false);
  SetVisible(into_audio_, true);
  SetEnabled(into_audio_, false);
}

// Leaves both switch buttons hidden. A caller that wants to offer video again must show
// into_video_ afterwards.
void VideoForm::ChangeToAudioLayout() {
  VideoManager::GetInstance()->SetVoipMode(kVideoModeAudio);
  SetIsVideo(false);
  AdjustWindowSize();
  SetTitle();
  ShowPage(0);
  UpdateCameraButton();
  SetVisible(into_audio_, false);
  SetVisible(into_video_, false);
}

void VideoForm::OnCameraChecked(bool checked) {
  if (checked) {
    int index = 0;
    std::string path;
    if (VideoManager::GetInstance()->GetDefaultDevicePath(vel::kVELDeviceTypeVideo, &index, &path))
      VideoManager::GetInstance()->StartDevice(vel::kVELDeviceTypeVideo, path, kDeviceUserVideoChat);
    else
      SetEnabled(camera_, false);
  } else {
    VideoManager::GetInstance()->EndDevice(vel::kVELDeviceTypeVideo, kDeviceUserVideoChat);
    vel::VChat::EndDevice(vel::kVELDeviceTypeVideo);
    // Without this the last camera picture would stay on the screen. camera_on_, set below, then
    // keeps RefreshScreens from painting a new one.
    ForgetPicture(OwnScreen());
    SetVisible(hbox_camera_fail_, false);
  }
  camera_on_ = checked;
  UpdateCameraButton();
}

// Tells the peer about the microphone or speaker only while talking: a status of 8 sends the open
// control, 16 the close control, and 0 changes nothing.
void VideoForm::OnAudioDeviceStatus(uint32_t status) {
  if (status_ != kStatusTalking) return;
  if (status != 0) UpdateCameraButton();
  if (status & kDeviceStarted)
    SendControl(kControlAudioOpen);
  else if (status & kDeviceEnded)
    SendControl(kControlAudioClose);
}

void VideoForm::OnVideoDeviceStatus(uint32_t status) {
  if (!is_video_) return;
  if (status_ == kStatusTalking) {
    if (status != 0) UpdateCameraButton();
    if (status & kDeviceStarted) {
      SetVisible(hbox_camera_fail_, false);
      // The first start is kept quiet, as the peer expects a picture at the beginning of a video
      // call. After any start or end has been seen, later starts are reported: a user who turns
      // the camera off and on again sends close, then open.
      if (camera_reported_ && !to_video_pending_) SendControl(kControlVideoOpen);
      camera_reported_ = true;
      camera_on_ = true;
      if (camera_) {
        camera_->SetEnabled(true);
        camera_->Selected(true, false);
      }
    } else if (status & kDeviceEnded) {
      camera_reported_ = true;
      if (!to_video_pending_) SendControl(kControlVideoClose);
      camera_on_ = false;
      if (camera_) camera_->Selected(false, false);
    }
  }
  // Stands outside the talking check, so the own picture is also cleared when the camera ends
  // before the talk begins.
  if (status & kDeviceEnded) ForgetPicture(OwnScreen());
}

// The audio button is enabled even when the camera failed, so the user can still leave video. It
// stays disabled only while the peer's answer to a video request is awaited.
void VideoForm::OnVideoDeviceStarted(bool ok) {
  SetEnabled(camera_, true);
  if (!to_video_pending_) SetEnabled(into_audio_, true);
  camera_on_ = ok;
  ForgetPicture(OwnScreen());
  if (!ok) SetVisible(hbox_camera_fail_, true);
}

void VideoForm::OnNetStatus(int code) {
  // Just the low 16 bits count: 0x10001 gives 1 and hides the sign, 0x10002 gives 2 and shows it
  // in a video call.
  SetVisible(netstat_, is_video_ && (code & 0xFFFF) > 1);
}

// The first reason wins and later calls return at once, so one end page, one tone and one closing
// task result even if several events end the call. The call itself is ended in OnFinalMessage,
// when the window is destroyed after the delay.
void VideoForm::EnterEndCallPage(int reason) {
  if (end_reason_ != kEndNone) return;
  // The callback is empty because the window may be gone before the recording is closed.
  if (recording_) vel::VChat::StopRecord([](bool, int, const std::string&, int64_t) {});
  SetEnabled(minbtn_, false);
  SetEnabled(maxbtn_, false);
  SetEnabled(restorebtn_, false);
  SetEnabled(close_btn_, false);
  end_reason_ = reason;

  // Reasons without a text of their own keep this hang-up text, including the three that have a
  // tone. No answer thus gives the hang-up text, a tone and the long delay (6000 ms by default); a
  // failed start gives its own text, no tone and 3000 ms.
  const wchar_t* tip_id = L"STRID_VIDEO_END_CALL_HANGUP";
  int tone = -1;
  switch (reason) {
    case kEndPeerHangup: tip_id = L"STRID_VIDEO_END_CALL_BE_HANGUP"; break;
    case kEndSyncAccept: tip_id = L"STRID_VIDEO_END_CALL_SYNC_ACCEPT"; break;
    case kEndSyncRefuse: tip_id = L"STRID_VIDEO_END_CALL_SYNC_REFUSE"; break;
    case kEndStartFailed: tip_id = L"STRID_VIDEO_END_CALL_STARTFAIL"; break;
    case kEndNoAnswer: tone = RING_VOIP_NORESPONSE; break;
    case kEndPeerBusy: tone = RING_VOIP_PEERBUSY; break;
    case kEndPeerRefused: tone = RING_VOIP_PEERREJECT; break;
    default: break;
  }
  const std::wstring tip = Text(tip_id);
  if (end_call_tip_) end_call_tip_->SetText(tip);
  SetVisible(end_call_why_, reason == kEndConnectFailed);
  // A ringing or connecting tone ends with the call.
  if (tone >= 0)
    ring_.Play(tone, false);
  else
    ring_.Stop();
  SetVisible(end_call_page_, true);
  VLOG_APP(L"EnterEndCallPage {0}:{1}") << reason << tip;
  const int delay = tone >= 0 ? timeouts().end_long : timeouts().end_short;
  vbase::ThreadManager::PostDelayedTask(kUiThread, ToWeakCallback([this] {
    ::DestroyWindow(GetHWND());
  }), Ms(delay));
}

// The real end of the call, whichever way the window was closed. A call that is still ringing is
// refused first, then the filter and the devices are stopped, then the chat ends. The base class
// comes last because the steps before it still use the members.
void VideoForm::OnFinalMessage(HWND hwnd) {
  if (status_ == kStatusRinging)
    VideoManager::GetInstance()->VChatCalleeAck(channel_id_, false, session_id_);
  else if (status_ == kStatusTalking)
    call_timer_flag_.Cancel();
  if (custom_video_) SetCustomVideo(false);
  StopVideoDevice();
  StopAudioDevices();
  VideoManager::GetInstance()->EndChat(session_id_);
  WindowEx::OnFinalMessage(hwnd);
}

void VideoForm::StartRecordDialog() {
  CFileDialogEx* dialog = new CFileDialogEx();
  std::map<std::wstring, std::wstring> filters;
  filters[Text(L"STRID_VIDEO_RECORD_FILTER")] = L"*.mp4";
  dialog->SetFilter(filters);
  dialog->SetFileName(std::to_wstring(NowSeconds()) + L".mp4");
  // The dialog puts the dot before the default extension itself.
  wcscpy_s(dialog->default_extension, L"mp4");
  dialog->ofn.hwndOwner = GetHWND();
  // The dialog answers later, when this window may already be gone; the weak callback is then not
  // run.
  dialog->ShowSaveDialogAsync(ToWeakCallback([this](BOOL ok, std::wstring path) {
    OnRecordFileChosen(ok, path);
  }));
}

// A cancelled dialog leaves everything as it was, including the path chosen before. Otherwise the
// path is kept even if the recording then fails to start.
void VideoForm::OnRecordFileChosen(BOOL ok, const std::wstring& path) {
  if (!ok || path.empty()) return;
  record_path_ = path;
  ShowRecordTip(Text(is_video_ ? L"STRID_VIDEO_RECORD_ONLY_MINE_VIDEO"
                               : L"STRID_VIDEO_RECORD_ONLY_MINE_AUDIO"),
                std::wstring(), std::wstring());
  vel::VChat::StartRecord(vbase::UTF16ToUTF8(path),
                          ToWeakCallback([this, path](bool ret, int, const std::string&, int64_t) {
                            // The path is captured by value, since the SDK reports the start after
                            // this method has returned.
                            OnRecordStarted(ret, path);
                          }));
}

void VideoForm::OnRecordStarted(bool ok, const std::wstring& path) {
  if (!ok) return;
  SetVisible(record_start_, false);
  SetVisible(record_stop_, true);
  // From here on EnterEndCallPage stops the recording when the call ends.
  recording_ = true;
  // A tip that is still visible, such as the one shown when the file was chosen, is left as it is.
  if (record_tip_box_ && !record_tip_box_->IsVisible())
    ShowRecordTip(std::wstring(), std::wstring(), std::wstring());
  SendControl(kControlMp4StartRecord);
  disk_check_flag_.Cancel();
  vbase::ThreadManager::PostRepeatedTask(
      kUiThread, disk_check_flag_.ToWeakCallback([this, path] { CheckDiskSpace(path); }),
      Ms(kDiskCheckMs), vbase::ThreadManager::kRepeatForever);
}

// Runs every five seconds while recording. The warning follows the free space both ways, appearing
// below 100 MB and vanishing when there is room again. The box around it is opened here but not
// closed, as it may hold other tips. The recording itself goes on.
void VideoForm::CheckDiskSpace(const std::wstring& path) {
  ++disk_checks_;
  const bool low = !HasEnoughDiskSpace(path);
  SetVisible(record_tips_[0], low);
  if (low) SetVisible(record_tip_box_, true);
}

void VideoForm::OnRecordMp4Closed(int status, const std::string& file) {
  // The checks are stopped before the warning is hidden; otherwise a later check could show it
  // again.
  disk_check_flag_.Cancel();
  SetVisible(record_tips_[0], false);
  SendControl(kControlMp4StopRecord);
  SetVisible(record_start_, true);
  SetVisible(record_stop_, false);
  recording_ = false;
  // Stays empty for any status but 1 and 2, so the user then sees just that the file was saved and
  // where.
  std::wstring why;
  if (status == 1) why = Text(L"STRID_VIDEO_RECORD_END_CAMERA");
  if (status == 2) why = Text(L"STRID_VIDEO_RECORD_END_DISK");
  ShowRecordTip(why, Text(L"STRID_VIDEO_RECORD_END_SAVED"), vbase::UTF8ToUTF16(file));
}

// Paints the newest pictures of both sides. A side whose camera is off is skipped, so a picture
// dropped by ForgetPicture does not come back. The notices over a picture go away only when
// Refresh reports success, so they stay until there is something to see.
void VideoForm::RefreshScreens() {
  if (!is_video_) return;
  VideoFrameStore* shared = VideoManager::GetInstance()->frame_store();
  ui::BitmapControl* peer = PeerScreen();
  ui::BitmapControl* own = OwnScreen();
  if (peer && peer_camera_on_) {
    peer->frame_store = shared;
    if (peer->Refresh(this, false, false)) {
      SetVisible(TipOf(peer), false);
      SetVisible(camera_opening_, false);
      SetVisible(camera_closed_, false);
    }
  }
  if (own && camera_on_) {
    // With the filter on, the user sees the filtered picture, the same one the peer is sent, and
    // not the raw camera picture in the shared store.
    own->frame_store = custom_video_ ? beauty_->frames.get() : shared;
    if (own->Refresh(this, true, true)) SetVisible(TipOf(own), false);
  }
}

// The old task is cancelled first, so turning the filter on twice does not run it twice. The flag
// is changed under the lock because the capture thread reads it, and the braces release the lock
// before the SDK is called.
void VideoForm::SetCustomVideo(bool on) {
  custom_video_flag_.Cancel();
  custom_video_ = on;
  {
    vbase::ScopedLock lock(beauty_->lock);
    beauty_->on = on;
  }
  if (on) {
    std::shared_ptr<BeautyJob> job = beauty_;
    vbase::ThreadManager::PostRepeatedTask(kScreenCaptureThread,
                                           custom_video_flag_.ToWeakCallback([job] { job->Run(); }),
                                           Ms(kFilterMs), vbase::ThreadManager::kRepeatForever);
  }
  vel::VChat::SetCustomData(on);
  // In a video call exactly one of the two buttons is visible; in an audio call neither is.
  SetVisible(face_open_, !on && is_video_);
  SetVisible(face_close_, on && is_video_);
}

// is_video_ serves the window, and the copy in the job serves the capture thread, which reads it
// under the lock. Setting is_video_ directly would let the two drift apart.
void VideoForm::SetIsVideo(bool video) {
  is_video_ = video;
  vbase::ScopedLock lock(beauty_->lock);
  beauty_->video = video;
}

// Holds the lock for the whole run. SetCustomVideo(false) therefore waits for a run in progress,
// and no filtered frame reaches the SDK once it has cleared the flag. If the filter has no frame
// to deliver, nothing is stored or sent.
void VideoForm::BeautyJob::Run() {
  vbase::ScopedLock hold(lock);
  if (!on || !video || !filter.FilterNewestFrame(VideoManager::GetInstance()->frame_store()))
    return;
  // The frame goes two ways: into the job's own store, from which the window paints, and to the
  // SDK for the peer.
  frames->AddVideoFrame(true, filter.frame(), filter.frame_size(), filter.width(), filter.height(), std::string(),
                        VideoFrameStore::kFrameI420);
  vel::VChat::CustomVideoData(0, reinterpret_cast<const char*>(filter.frame()),
                              static_cast<uint32_t>(filter.frame_size()), filter.width(), filter.height());
}

// The peer string becomes the new window's session id, which StartCalling later passes to
// StartChat.
void RegisterVideoWindows() {
  VideoManager::GetInstance()->SetVideoChatWindowFactory(
      [](const std::string& peer) -> WindowEx* { return new VideoForm(peer); });
  VideoManager::GetInstance()->SetVideoSettingWindowFactory(
      []() -> WindowEx* { return new VideoSettingForm(); });
}

}  // namespace vel_comp
