// The call window's layout and controls: pages, sizes, titles, the camera
// and volume buttons, the small picture's hover, the close confirmation
// and the recording tips.
#include "gui/video/video_form.h"

#include <mmsystem.h>
#include <vfw.h>

#include <functional>

#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "module/service/photo_service.h"
#include "module/service/user_service.h"
#include "module/video/video_manager.h"
#include "sdk/vchat.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

namespace {

// The thread identifier that the record tip's delayed task is posted to; the task touches
// controls, so it has to run there.
const int kUiThread = 0;
const int kVideoWidth = 500;
const int kAudioWidth = 280;
const int kWindowHeight = 410;
const int kSizeBorder = 4;
const int kRecordTipMs = 3000;
// The shortest time between two restarts of the looping tone; see the MCIWNDM_NOTIFYMODE branch of
// HandleMessage.
const DWORD kMinRingReplayMs = 500;

// One set for all call windows in the process, not one per form, so a replacement also reaches
// forms that are already open.
VideoForm::Timeouts g_timeouts;

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// Gives null both when the layout has no control of that name and when the control is of another
// type. Members filled from here must therefore be checked before use, which SetVisible and
// SetEnabled do for their callers.
template <typename T>
T* Find(ui::Window* window, const wchar_t* name) {
  return dynamic_cast<T*>(window->FindControl(name));
}

void SetVisible(ui::Control* control, bool visible) {
  if (control) control->SetFadeVisible(visible);
}

void SetEnabled(ui::Control* control, bool enabled) {
  if (control) control->SetEnabled(enabled);
}

}  // namespace

void VideoForm::SetTimeoutsForTesting(const Timeouts& timeouts) { g_timeouts = timeouts; }

const VideoForm::Timeouts& VideoForm::timeouts() { return g_timeouts; }

VideoForm::VideoForm(const std::string& session_id) : session_id_(session_id) {}

VideoForm::~VideoForm() {
  // A beauty filter run still under way finishes on its own job; later
  // ones find it off.
  custom_video_flag_.Cancel();
  {
    // The switch is changed under the lock because the filter job reads it from elsewhere. The
    // beauty_ state is reached through a pointer, so a job can hold on to it separately from the
    // form.
    vbase::ScopedLock lock(beauty_->lock);
    beauty_->on = false;
  }
  ring_.Stop();
  // Tasks posted through these flags capture the form. Cancelling turns the ones still waiting
  // into no-ops, so a timer that fires later doesn't reach a destroyed form.
  for (vbase::WeakCallbackFlag* flag :
       {&call_timer_flag_, &waiting_timeout_flag_, &answer_timeout_flag_, &connect_timeout_flag_,
        &record_tip_flag_, &disk_check_flag_, &screen_refresh_flag_, &custom_video_flag_}) {
    flag->Cancel();
  }
}

// Supplies the layout's one custom tag. Both picture controls made here draw from the same frame
// store and are told apart by their account. Null means the tag isn't one of this form's.
ui::Control* VideoForm::CreateControl(const std::wstring& tag) {
  if (tag == L"BitmapControl") return new ui::BitmapControl(VideoManager::GetInstance()->frame_store());
  return nullptr;
}

// Has to run before anything else in InitWindow, since the handlers and first states set there
// work on these members. A control missing from the layout leaves its member null.
void VideoForm::FindControls() {
  status_page_ = Find<ui::Box>(this, L"status_page");
  confirm_page_ = Find<ui::Box>(this, L"confirm_page");
  video_page_ = Find<ui::Box>(this, L"video_page");
  volumn_page_ = Find<ui::Box>(this, L"volumn_page");
  headicon_ = FindControl(L"headicon");
  friend_name_ = Find<ui::Label>(this, L"friend_name");
  chat_status_ = Find<ui::Label>(this, L"chat_status");
  time_tick_ = Find<ui::Label>(this, L"time_tick");
  photo_screen_ = Find<ui::BitmapControl>(this, L"photo_screen");
  photo_preview_ = Find<ui::BitmapControl>(this, L"photo_preview");
  box_video_preview_ = Find<ui::Box>(this, L"box_video_preview");
  video_border_ = FindControl(L"video_border");
  swap_photo_ = Find<ui::Button>(this, L"swap_photo");
  camera_page_tip_ = Find<ui::Label>(this, L"camera_page_tip");
  camera_page_tip2_ = Find<ui::Label>(this, L"camera_page_tip2");
  camera_opening_ = Find<ui::Label>(this, L"camera_opening");
  camera_closed_ = Find<ui::Label>(this, L"camera_closed");
  hbox_camera_fail_ = Find<ui::Box>(this, L"hbox_camera_fail");
  netstat_ = FindControl(L"netstat");
  microphone_ = Find<ui::Button>(this, L"microphone");
  speaker_ = Find<ui::Button>(this, L"speaker");
  input_volumn_ = Find<ui::Slider>(this, L"input_volumn");
  output_volumn_ = Find<ui::Slider>(this, L"output_volumn");
  vbox_of_input_volumn_ = Find<ui::Box>(this, L"vbox_of_input_volumn");
  vbox_of_output_volumn_ = Find<ui::Box>(this, L"vbox_of_output_volumn");
  camera_ = Find<ui::CheckBox>(this, L"camera");
  record_start_ = Find<ui::Button>(this, L"record_start");
  record_stop_ = Find<ui::Button>(this, L"record_stop");
  face_open_ = Find<ui::Button>(this, L"face_open");
  face_close_ = Find<ui::Button>(this, L"face_close");
  into_video_ = Find<ui::Button>(this, L"into_video");
  into_audio_ = Find<ui::Button>(this, L"into_audio");
  stop_chat_ = Find<ui::Button>(this, L"stop_chat");
  complete_ = Find<ui::Button>(this, L"complete");
  refuse_ = Find<ui::Button>(this, L"refuse");
  rotate_ = Find<ui::Button>(this, L"rotate");
  vbox_video_audio_tip_ = Find<ui::Box>(this, L"vbox_video_audio_tip");
  label_of_tip_ = Find<ui::Label>(this, L"label_of_tip");
  record_tip_box_ = Find<ui::Box>(this, L"record_tip_box");
  // Names run from record_tip0 to record_tip3. ShowRecordTip writes its three texts into 1 to 3
  // and leaves label 0 as it is.
  for (int i = 0; i < 4; ++i)
    record_tips_[i] = Find<ui::Label>(this, (L"record_tip" + std::to_wstring(i)).c_str());
  recording_tip_ = Find<ui::Label>(this, L"recording_tip");
  end_call_page_ = Find<ui::Box>(this, L"end_call_page");
  end_call_tip_ = Find<ui::Label>(this, L"end_call_tip");
  end_call_why_ = Find<ui::Label>(this, L"end_call_why");
  caption_ = Find<ui::Label>(this, L"caption");
  minbtn_ = Find<ui::Button>(this, L"minbtn");
  maxbtn_ = Find<ui::Button>(this, L"maxbtn");
  restorebtn_ = Find<ui::Button>(this, L"restorebtn");
  close_btn_ = Find<ui::Button>(this, L"close_btn");
}

void VideoForm::InitWindow() {
  using std::placeholders::_1;
  FindControls();
  ui::Box* root = GetRoot();
  // Events bubble up to the root, so one handler per kind serves the whole layout and tells the
  // controls apart by name. This one gets every event, and OnNotify filters out all but value
  // changes.
  root->AttachBubbledEvent(ui::kEventAll, vbase::BindWeakMember(&VideoForm::OnNotify, this, _1));
  root->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&VideoForm::OnClicked, this, _1));
  root->AttachBubbledEvent(ui::kEventSelect, vbase::BindWeakMember(&VideoForm::OnSelected, this, _1));
  root->AttachBubbledEvent(ui::kEventUnSelect, vbase::BindWeakMember(&VideoForm::OnSelected, this, _1));
  if (box_video_preview_) {
    box_video_preview_->AttachEvent(ui::kEventMouseEnter,
                                    vbase::BindWeakMember(&VideoForm::OnPreviewHover, this, _1));
    box_video_preview_->AttachEvent(ui::kEventMouseLeave,
                                    vbase::BindWeakMember(&VideoForm::OnPreviewHover, this, _1));
  }
  // The pointer may leave the small picture straight from the swap button.
  if (swap_photo_)
    swap_photo_->AttachEvent(ui::kEventMouseLeave, vbase::BindWeakMember(&VideoForm::OnPreviewHover, this, _1));
  if (output_volumn_) {
    // The popup has no close button: it goes away when its slider loses the focus, which is why
    // ShowVolumePopup gives the slider the focus on opening.
    output_volumn_->AttachEvent(ui::kEventKillFocus, ToWeakCallback([this](ui::EventArgs*) {
      SetVisible(vbox_of_output_volumn_, false);
      return true;
    }));
  }
  if (input_volumn_) {
    input_volumn_->AttachEvent(ui::kEventKillFocus, ToWeakCallback([this](ui::EventArgs*) {
      SetVisible(vbox_of_input_volumn_, false);
      return true;
    }));
  }

  // Both screens name the peer; each refresh decides which shows this side.
  if (photo_screen_) photo_screen_->account = session_id_;
  if (photo_preview_) {
    photo_preview_->account = session_id_;
    photo_preview_->fit_to_frame = true;
  }
  // The window starts at a fixed size. AdjustWindowSize allows maximising and dragging the border
  // once a video call is talking.
  SetEnabled(maxbtn_, false);
  SetSizeBox(RECT{0, 0, 0, 0});
  if (headicon_) headicon_->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(session_id_));
  if (friend_name_) friend_name_->SetText(UserService::GetInstance()->GetUserName(session_id_, true));
  // Comes before the lines below on purpose: for a video call it shows the camera button and may
  // change its state, and they then hide and disable it for the start. In the other order the
  // button would show too early.
  UpdateCameraButton();
  SetVisible(microphone_, true);
  SetVisible(speaker_, true);
  SetVisible(camera_, false);
  SetEnabled(microphone_, false);
  SetEnabled(speaker_, false);
  SetEnabled(camera_, false);
  // The tone needs the window handle, because its player's mode changes come back to this window
  // as messages that HandleMessage uses to loop it.
  ring_.Init(GetHWND());
}

LRESULT VideoForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // Minimising matches neither case, so maximized_ keeps its value until the window comes back.
  // Exactly one of the maximise and restore buttons is shown at a time.
  if (message == WM_SIZE) {
    if (wparam == SIZE_MAXIMIZED)
      maximized_ = true;
    else if (wparam == SIZE_RESTORED && maximized_)
      maximized_ = false;
    SetVisible(maxbtn_, !maximized_);
    SetVisible(restorebtn_, maximized_);
  } else if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
    // Once a reason for the end is set there is nothing left to confirm. The key is swallowed in
    // both cases, so the base class never acts on it.
    if (end_reason_ == kEndNone) ShowCloseConfirm();
    return 0;
  } else if (message == MCIWNDM_NOTIFYMODE && lparam == MCI_MODE_STOP && ring_.IsLoop()) {
    // A tone that stops at once cannot play here (no sound device): playing
    // it again would only bring the next stop, without end.
    const DWORD now = ::GetTickCount();
    // With the last replay at 10000, a stop at 12000 starts the tone again, while one at 10300 is
    // only 300 ms later and ends the loop. The unsigned difference stays right when the tick count
    // wraps around to zero.
    if (now - last_ring_replay_ > kMinRingReplayMs) {
      last_ring_replay_ = now;
      ring_.Replay();
    }
  }
  return WindowEx::HandleMessage(message, wparam, lparam);
}

// Sees every event of the layout, so it must return early and cheaply for all but value changes.
// The slider values are cut to one byte, so the layout has to keep their range within 0 to 255.
bool VideoForm::OnNotify(ui::EventArgs* event) {
  if (event->type != ui::kEventValueChange || !event->sender) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"output_volumn" && output_volumn_) {
    VideoManager::GetInstance()->SetAudioVolumn(
        static_cast<unsigned char>(output_volumn_->GetValue()), false);
  } else if (name == L"input_volumn" && input_volumn_) {
    // Automatic input volume is switched off before the level is set, since the user's own choice
    // would otherwise compete with it.
    VideoManager::GetInstance()->SetAudioInputAutoVolumn(false);
    VideoManager::GetInstance()->SetAudioVolumn(
        static_cast<unsigned char>(input_volumn_->GetValue()), true);
  }
  return true;
}

// Works by control name, so renaming a button in the layout silently disconnects it here. Names
// not listed fall through and return true.
bool VideoForm::OnClicked(ui::EventArgs* event) {
  if (!event->sender) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"stop_chat" || name == L"refuse") {
    EnterEndCallPage(kEndSelfHangup);
  } else if (name == L"into_video") {
    SwitchToVideo();
  } else if (name == L"swap_photo") {
    SwapPhotos();
  } else if (name == L"into_audio") {
    SwitchToAudio();
  } else if (name == L"go_setting") {
    VideoManager::GetInstance()->ShowVideoSetting();
  } else if (name == L"microphone") {
    ShowVolumePopup(true);
  } else if (name == L"speaker") {
    ShowVolumePopup(false);
  } else if (name == L"complete") {
    AcceptInvitation();
  } else if (name == L"close_btn") {
    // Same rule as for Escape: the question is asked only while the call has no end reason yet.
    if (end_reason_ == kEndNone) ShowCloseConfirm();
    return false;  // the confirmation decides, not the standard close
  } else if (name == L"record_start") {
    StartRecordDialog();
  } else if (name == L"record_stop") {
    // The callback is empty because the outcome isn't used at this point.
    vel::VChat::StopRecord([](bool, int, const std::string&, int64_t) {});
  } else if (name == L"rotate") {
    // The current state is asked from the SDK at each click, so no copy in the form can get out of
    // step with it.
    vel::VChat::SetRotateRemoteVideo(!vel::VChat::RotateRemoteVideoEnabled());
  } else if (name == L"face_open") {
    SetCustomVideo(true);
  } else if (name == L"face_close") {
    SetCustomVideo(false);
  }
  return true;
}

bool VideoForm::OnSelected(ui::EventArgs* event) {
  // One handler is attached for both select and unselect, and the event type gives the new state.
  // Other controls that can be selected bubble up here too and are ignored.
  if (event->sender && event->sender == camera_)
    OnCameraChecked(event->type == ui::kEventSelect);
  return true;
}

bool VideoForm::OnPreviewHover(ui::EventArgs* event) {
  // Moving onto the swap button leaves the hover area's box but not the
  // small picture, so the pointer's position decides.
  RECT area = box_video_preview_ ? box_video_preview_->GetPos() : RECT{};
  const bool inside = ::PtInRect(&area, event->mouse_point) != FALSE;
  if (video_border_)
    video_border_->SetBorderColor(inside ? L"border_alpha_blue" : L"border_alpha_white");
  SetVisible(swap_photo_, inside);
  return true;
}

// The slider takes the SDK's present level before it appears, so it doesn't show a stale value.
// Focus comes last, because losing it is what hides the popup again.
void VideoForm::ShowVolumePopup(bool capture) {
  ui::Slider* slider = capture ? input_volumn_ : output_volumn_;
  ui::Box* popup = capture ? vbox_of_input_volumn_ : vbox_of_output_volumn_;
  if (!slider || !popup) return;
  slider->SetValue(vel::VChat::GetAudioVolumn(capture));
  popup->SetFadeVisible(true);
  slider->SetFocus();
}

// With OwnScreen this always splits the two pictures between the sides: peer_big_ puts the peer on
// photo_screen_ and this side on photo_preview_, otherwise the reverse. Use these two instead of
// the members when the side matters.
ui::BitmapControl* VideoForm::PeerScreen() const { return peer_big_ ? photo_screen_ : photo_preview_; }

ui::BitmapControl* VideoForm::OwnScreen() const { return peer_big_ ? photo_preview_ : photo_screen_; }

// Anything but the big screen gets the small picture's tip, a null screen included, so callers
// check for null first.
ui::Label* VideoForm::TipOf(ui::BitmapControl* screen) const {
  return screen == photo_screen_ ? camera_page_tip_ : camera_page_tip2_;
}

// Clears the last frame and brings back the tip that stands in for a picture.
void VideoForm::ForgetPicture(ui::BitmapControl* screen) {
  if (!screen) return;
  screen->Blank();
  SetVisible(TipOf(screen), true);
}

void VideoForm::SwapPhotos() {
  // Only the roles change; the controls keep their places and sizes. Both are then blanked, since
  // each still holds the last frame of the side it no longer shows.
  peer_big_ = !peer_big_;
  ForgetPicture(photo_screen_);
  ForgetPicture(photo_preview_);
  // The notice about the peer's closed camera belongs to the big screen, so it shows only while
  // the peer is there.
  SetVisible(camera_closed_, peer_big_ && !peer_camera_on_);
}

// Pages are 0 for the waiting status, 1 for an incoming invitation and 2 for the running call.
// Everything is hidden first, so a page only has to name what it shows; any other number leaves
// all of it hidden.
void VideoForm::ShowPage(int page) {
  for (ui::Control* control : {static_cast<ui::Control*>(status_page_),
                               static_cast<ui::Control*>(confirm_page_),
                               static_cast<ui::Control*>(video_page_),
                               static_cast<ui::Control*>(volumn_page_),
                               static_cast<ui::Control*>(time_tick_),
                               static_cast<ui::Control*>(camera_opening_),
                               static_cast<ui::Control*>(camera_closed_),
                               static_cast<ui::Control*>(netstat_),
                               static_cast<ui::Control*>(hbox_camera_fail_)}) {
    SetVisible(control, false);
  }
  if (page == 0) {
    SetVisible(status_page_, true);
    SetVisible(volumn_page_, true);
  } else if (page == 1) {
    SetVisible(status_page_, true);
    SetVisible(confirm_page_, true);
    if (complete_ && refuse_) {
      // The class selects the look for the kind of call, so is_video_ must be settled before this
      // page is shown.
      complete_->SetClass(is_video_ ? L"call_answer CompleteVideo" : L"call_answer CompleteAudio");
      refuse_->SetClass(is_video_ ? L"call_answer RefuseVideo" : L"call_answer RefuseAudio");
      complete_->SetText(Text(is_video_ ? L"STRID_VIDEO_INVITE_ACCEPT_VIDEO"
                                        : L"STRID_VIDEO_INVITE_ACCEPT_LISTEN"));
    }
    if (chat_status_)
      chat_status_->SetText(Text(is_video_ ? L"STRID_VIDEO_INVITE_VIDEO" : L"STRID_VIDEO_INVITE_AUDIO"));
  } else if (page == 2) {
    SetVisible(video_page_, true);
    SetVisible(volumn_page_, true);
    // The clock depends on status_ at this moment. Showing page 2 before the status becomes
    // kStatusTalking leaves it hidden until something shows it.
    SetVisible(time_tick_, status_ == kStatusTalking);
  }
  // Rotating the peer's picture means something only while it shows.
  SetVisible(rotate_, page == 2);
}

// Sets the title twice: the caption label is what the form draws itself, while the window text is
// what the system uses, for example in the taskbar.
void VideoForm::SetTitle() {
  const std::wstring title = Text(is_video_ ? L"STRID_VIDEO_TITLE_VIDEO" : L"STRID_VIDEO_TITLE_AUDIO");
  if (caption_) caption_->SetText(title);
  ::SetWindowTextW(GetHWND(), title.c_str());
}

// Reads is_video_ and status_, so call it after either has changed. The top left corner stays
// where it is and only width and height change.
void VideoForm::AdjustWindowSize() {
  // Restoring comes first and is sent, not posted, so the WM_SIZE it causes has updated maximized_
  // before the new size is set.
  if (maximized_ || ::IsZoomed(GetHWND())) ::SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
  const int width = is_video_ ? kVideoWidth : kAudioWidth;
  const bool sizable = is_video_ && status_ == kStatusTalking;
  SetEnabled(maxbtn_, sizable);
  SetSizeBox(sizable ? RECT{kSizeBorder, kSizeBorder, kSizeBorder, kSizeBorder} : RECT{0, 0, 0, 0});
  // The minimum has to change before the resize. Going from video to audio, an old minimum width
  // of 500 would stop the window from shrinking to 280.
  SetMinInfo(width, kWindowHeight);
  RECT rc;
  ::GetWindowRect(GetHWND(), &rc);
  ::SetWindowPos(GetHWND(), nullptr, rc.left, rc.top, width, kWindowHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Brings all tool buttons in line with the present state and can be called at any time, as it
// reads everything anew. A volume of 0 selects the second look of the microphone and speaker
// buttons.
void VideoForm::UpdateCameraButton() {
  if (microphone_)
    microphone_->SetClass(vel::VChat::GetAudioVolumn(true) ? L"call_tool Microphone1" : L"call_tool Microphone2");
  if (speaker_)
    speaker_->SetClass(vel::VChat::GetAudioVolumn(false) ? L"call_tool Speaker1" : L"call_tool Speaker2");
  // Audio calls have neither a camera nor a filter to switch, so these are hidden and no device is
  // looked up.
  if (!is_video_) {
    SetVisible(camera_, false);
    SetVisible(face_open_, false);
    SetVisible(face_close_, false);
    return;
  }
  if (!camera_) return;
  int index = 0;
  std::string path;
  // State 2 means no camera device, 0 camera on, 1 camera off. A missing device outranks the flag:
  // with camera_on_ true but no device the result is still 2. The device is looked up at every
  // call, so plugging one in shows at the next refresh.
  const int state = !VideoManager::GetInstance()->GetDefaultDevicePath(vel::kVELDeviceTypeVideo, &index, &path)
                        ? 2
                        : (camera_on_ ? 0 : 1);
  if (state == 2) {
    camera_->SetClass(L"call_tool Camera3");
    camera_->SetToolTipText(std::wstring());
    camera_->SetEnabled(false);
  } else {
    camera_->Selected(state == 0, false);
    camera_->SetClass(state == 1 ? L"call_tool Camera2" : L"call_tool Camera1");
    camera_->SetToolTipText(Text(state == 1 ? L"STRID_VIDEO_CAMERA_TURN_ON" : L"STRID_VIDEO_CAMERA_TURN_OFF"));
    // The button is visible before the call is answered but reacts only while talking.
    camera_->SetEnabled(status_ == kStatusTalking);
  }
  camera_->SetFadeVisible(true);
  SetVisible(face_open_, !custom_video_);
  SetVisible(face_close_, custom_video_);
}

void VideoForm::RefreshAudioButtons() { UpdateCameraButton(); }

// Doesn't end the call itself: the answer arrives through the callback, and any answer but yes
// leaves the call as it was. The callback is weak, so an answer given after the form is gone does
// nothing.
void VideoForm::ShowCloseConfirm() {
  ShowMsgBox(GetHWND(), Text(is_video_ ? L"STRID_VIDEO_CLOSE_VIDEO_ASK" : L"STRID_VIDEO_CLOSE_AUDIO_ASK"),
             Text(L"STRID_VIDEO_CLOSE_TITLE"), Text(L"STRID_VIDEO_CLOSE_YES"),
             Text(is_video_ ? L"STRID_VIDEO_CLOSE_BACK_VIDEO" : L"STRID_VIDEO_CLOSE_BACK_AUDIO"),
             ToWeakCallback([this](MsgBoxRet ret) {
               if (ret == kMsgBoxYes) EnterEndCallPage(kEndSelfConfirmed);
             }));
}

// With at least one text it shows those lines for kRecordTipMs; with three empty ones it clears
// them and goes back to the standing "recording" line, if recording is still on.
void VideoForm::ShowRecordTip(const std::wstring& tip1, const std::wstring& tip2,
                              const std::wstring& tip3) {
  const std::wstring* tips[3] = {&tip1, &tip2, &tip3};
  const bool any = !tip1.empty() || !tip2.empty() || !tip3.empty();
  if (any) {
    SetVisible(recording_tip_, false);
    for (int i = 0; i < 3; ++i) {
      // The texts count from 0 but their labels from 1, so tip1 goes to record_tips_[1].
      if (!record_tips_[i + 1]) continue;
      record_tips_[i + 1]->SetText(*tips[i]);
      record_tips_[i + 1]->SetFadeVisible(!tips[i]->empty());
    }
    // Drops the timer of an earlier tip, which would otherwise cut this one short: with tips at 0
    // and 2000 ms, the second stays until 5000 and isn't cleared at 3000.
    record_tip_flag_.Cancel();
    vbase::ThreadManager::PostDelayedTask(
        kUiThread, record_tip_flag_.ToWeakCallback([this] {
          // The three empty texts take the other branch, which posts no new task, so the timer
          // doesn't repeat.
          ShowRecordTip(std::wstring(), std::wstring(), std::wstring());
        }),
        vbase::TimeDelta::FromMilliseconds(kRecordTipMs));
  } else {
    for (int i = 1; i < 4; ++i) SetVisible(record_tips_[i], false);
    if (recording_tip_) {
      recording_tip_->SetText(Text(L"STRID_VIDEO_RECORDING"));
      recording_tip_->SetFadeVisible(recording_);
    }
  }
  // The box is only a frame around the labels. It shows while at least one of them is visible,
  // label 0 included, so an empty frame doesn't stay behind.
  bool shown = false;
  for (ui::Label* tip : record_tips_) shown = shown || (tip && tip->IsVisible());
  shown = shown || (recording_tip_ && recording_tip_->IsVisible());
  SetVisible(record_tip_box_, shown);
}

}  // namespace vel_comp
