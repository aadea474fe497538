/*
 * Runs the device settings window, whose audio and video pages share one VideoManager. InitWindow
 * looks the controls up and hooks the event handlers; ShowPage then fills the device lists,
 * switches the tab and starts the page's devices through the Init and Start methods. Starting a
 * camera is only a request: its outcome comes back through OnCameraStarted or OnCameraStatus,
 * which set camera_running_, and the repeating preview task paints only while that flag is set. A
 * lookup can leave a control pointer null, so pointers are tested before use.
 */
#include "gui/video/video_setting_form.h"

#include <functional>

#include "base/framework/thread_manager.h"
#include "module/video/video_manager.h"
#include "sdk/vchat.h"
#include "ui/box/list_box.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

namespace {

const int kUiThread = 0;
// 1000 / 70 gives about 14 preview repaints a second.
const int kPreviewMs = 70;
// These are bits of a status word, tested with a mask, so one status can carry both, as 8 + 16 =
// 24 does.
const uint32_t kDeviceStarted = 8;
const uint32_t kDeviceEnded = 16;

template <typename T>
T* Find(ui::Window* window, const wchar_t* name) {
  return dynamic_cast<T*>(window->FindControl(name));
}

void SetFadeVisible(ui::Control* control, bool visible) {
  if (control) control->SetFadeVisible(visible);
}

void SetEnabled(ui::Control* control, bool enabled) {
  if (control) control->SetEnabled(enabled);
}

}  // namespace

VideoSettingForm::VideoSettingForm() = default;

// The repeating preview task captures a bare this, so its flag is cancelled before the form goes.
VideoSettingForm::~VideoSettingForm() { preview_timer_flag_.Cancel(); }

ui::Control* VideoSettingForm::CreateControl(const std::wstring& tag) {
  // InitWindow finds video_show by casting to ui::BitmapControl, so the layout's tag has to
  // produce this type. Null is returned for every other tag.
  if (tag == L"BitmapControl") return new ui::BitmapControl(VideoManager::GetInstance()->frame_store());
  return nullptr;
}

void VideoSettingForm::Select(ui::CheckBox* box, bool selected) {
  if (box) box->Selected(selected, false);
}

// Rows carry the device path as their data ID, set in FillDeviceList. An empty result covers a
// null combo, no selection and a missing row.
std::string VideoSettingForm::CurrentPath(ui::Combo* combo) {
  if (!combo || combo->GetCurSel() < 0 || !combo->GetListBox()) return std::string();
  ui::Control* item = combo->GetListBox()->GetItemAt(static_cast<size_t>(combo->GetCurSel()));
  return item ? item->GetUTF8DataID() : std::string();
}

void VideoSettingForm::InitWindow() {
  using std::placeholders::_1;
  ui::Box* root = GetRoot();
  // Clicks and selections reach this handler as well as the narrower ones below; OnNotify filters
  // by event type and control name, so it does not act on clicks.
  root->AttachBubbledEvent(ui::kEventAll, vbase::BindWeakMember(&VideoSettingForm::OnNotify, this, _1));
  root->AttachBubbledEvent(ui::kEventClick,
                           vbase::BindWeakMember(&VideoSettingForm::OnPageOption, this, _1));
  root->AttachBubbledEvent(ui::kEventSelect, vbase::BindWeakMember(&VideoSettingForm::OnCheck, this, _1));
  root->AttachBubbledEvent(ui::kEventUnSelect,
                           vbase::BindWeakMember(&VideoSettingForm::OnCheck, this, _1));
  tab_ = Find<ui::TabBox>(this, L"audio_tab_video");
  option_audio_ = Find<ui::Option>(this, L"option_audio");
  option_video_ = Find<ui::Option>(this, L"option_video");
  open_output_ = Find<ui::CheckBox>(this, L"open_output");
  output_audio_ = Find<ui::Combo>(this, L"output_audio");
  output_silent_ = Find<ui::CheckBox>(this, L"output_silent");
  output_volumn_ = Find<ui::Slider>(this, L"output_volumn");
  open_input_ = Find<ui::CheckBox>(this, L"open_input");
  input_audio_ = Find<ui::Combo>(this, L"input_audio");
  input_silent_ = Find<ui::CheckBox>(this, L"input_silent");
  input_volumn_ = Find<ui::Slider>(this, L"input_volumn");
  auto_input_volumn_ = Find<ui::CheckBox>(this, L"auto_input_volumn");
  open_video_ = Find<ui::CheckBox>(this, L"open_video");
  input_video_ = Find<ui::Combo>(this, L"input_video");
  video_show_ = Find<ui::BitmapControl>(this, L"video_show");
  camera_fail_ = FindControl(L"camera_fail");
  error_notice_ = FindControl(L"error_notice");
  for (ui::Option* option : {option_audio_, option_video_}) {
    if (option)
      option->AttachEvent(ui::kEventSelect, vbase::BindWeakMember(&VideoSettingForm::OnPageOption, this, _1));
  }
}

LRESULT VideoSettingForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
    Close(1);
    return 0;
  }
  return WindowEx::HandleMessage(message, wparam, lparam);
}

void VideoSettingForm::OnFinalMessage(HWND hwnd) {
  // Only this window's use ends; a call or a class keeps its devices.
  VideoManager* manager = VideoManager::GetInstance();
  // The loop counts through the enum, so it needs AudioIn and Video to remain the ends of a
  // consecutive range; a device type added outside it would stay held after the window closes.
  for (int type = vel::kVELDeviceTypeAudioIn; type <= vel::kVELDeviceTypeVideo; ++type)
    manager->EndDevice(type, kDeviceUserVideoSetting);
  WindowEx::OnFinalMessage(hwnd);
}

// Rebuilds one combo from the manager's current list. When devices exist no row is selected here,
// so the matching Init method has to follow to choose the default one.
void VideoSettingForm::FillDeviceList(DeviceKind kind) {
  ui::Combo* combo = kind == kCamera ? input_video_ : kind == kMicrophone ? input_audio_ : output_audio_;
  const int type = kind == kCamera ? vel::kVELDeviceTypeVideo
                                   : kind == kMicrophone ? vel::kVELDeviceTypeAudioIn
                                                         : vel::kVELDeviceTypeAudioOut;
  if (!combo) return;
  const std::vector<MediaDeviceInfo> devices = VideoManager::GetInstance()->GetDeviceList(type);
  combo->RemoveAll();
  auto new_item = [](const std::wstring& text) {
    ui::ListContainerElement* item = new ui::ListContainerElement();
    item->SetFixedHeight(30);
    item->SetTextPadding(RECT{10, 1, 30, 1});
    item->SetText(text);
    return item;
  };
  // With no device the combo gets one disabled text row, selected so that the message shows, and
  // given no data ID. The combo itself is disabled too.
  if (devices.empty()) {
    const wchar_t* id = kind == kCamera ? L"STRID_VIDEO_SETTING_NO_CAMERA"
                                        : kind == kMicrophone ? L"STRID_VIDEO_SETTING_NO_MICROPHONE"
                                                              : L"STRID_VIDEO_SETTING_NO_OUTPUT";
    ui::ListContainerElement* item = new_item(ui::MutiLanSupport::GetInstance()->GetStringById(id));
    combo->Add(item);
    item->SetEnabled(false);
    if (combo->GetCount() > 0) combo->SetSelectedIndex(0);
    combo->SetEnabled(false);
    combo->Invalidate();
    return;
  }
  for (const MediaDeviceInfo& device : devices) {
    ui::ListContainerElement* item = new_item(std::wstring());
    item->SetClass(L"listitem");
    item->SetFixedHeight(30);
    item->SetUTF8Text(device.name);
    item->SetUTF8DataID(device.path);
    combo->Add(item);
  }
  combo->SetEnabled(true);
  combo->Invalidate();
}

void VideoSettingForm::ClearPreview() {
  if (video_show_) video_show_->Blank();
}

void VideoSettingForm::ShowPage(bool video) {
  // Cleared first so that a preview task still running paints nothing while the page changes.
  camera_running_ = false;
  ClearPreview();
  VideoManager* manager = VideoManager::GetInstance();
  if (video) {
    // Only the microphone is released on the way to the video page; a speaker started on the audio
    // page stays held until it is unticked or the window closes.
    manager->EndDevice(vel::kVELDeviceTypeAudioIn, kDeviceUserVideoSetting);
    Select(option_video_, true);
    // The list comes before InitCamera, which selects an index only if it is below the row count.
    // The tab is switched before the start as well, since OnCameraStatus drops reports while tab 1
    // is not current.
    FillDeviceList(kCamera);
    if (tab_) tab_->SelectItem(1);
    SetFadeVisible(error_notice_, false);
    SetFadeVisible(camera_fail_, true);
    InitCamera(true);
  } else {
    preview_timer_flag_.Cancel();
    manager->EndDevice(vel::kVELDeviceTypeVideo, kDeviceUserVideoSetting);
    Select(option_audio_, true);
    FillDeviceList(kOutput);
    FillDeviceList(kMicrophone);
    if (tab_) tab_->SelectItem(0);
    InitSpeaker();
    InitMicrophone(true);
  }
}

void VideoSettingForm::InitSpeaker() {
  Select(open_output_, true);
  // The mute box mirrors a zero level: volume 0 shows slider 0 with a tick, volume 40 shows slider
  // 40 without one.
  Select(output_silent_, false);
  const unsigned char volume = vel::VChat::GetAudioVolumn(false);
  if (output_volumn_) {
    output_volumn_->SetValue(volume);
    output_volumn_->Invalidate();
  }
  if (volume == 0) Select(output_silent_, true);
  int index = 0;
  std::string path;
  const bool found =
      VideoManager::GetInstance()->GetDefaultDevicePath(vel::kVELDeviceTypeAudioOut, &index, &path);
  SetEnabled(open_output_, found);
  if (found) {
    // An index beyond the rows just built leaves the selection alone, yet the device at the
    // returned path is still started.
    if (output_audio_ && index < output_audio_->GetCount()) output_audio_->SetSelectedIndex(index);
    SetEnabled(output_audio_, true);
    StartSpeaker(path);
  } else {
    SetEnabled(output_audio_, false);
  }
}

// Opening the page passes true: the box is ticked and the default microphone started. A device
// change passes false: the user's tick is kept and no device is started, so an unticked box leaves
// the combo disabled even when a microphone exists.
void VideoSettingForm::InitMicrophone(bool start) {
  if (start) Select(open_input_, true);
  const bool on = start || (open_input_ && open_input_->IsSelected());
  Select(auto_input_volumn_, vel::VChat::GetAudioInputAutoVolumn());
  Select(input_silent_, false);
  const unsigned char volume = vel::VChat::GetAudioVolumn(true);
  if (input_volumn_) {
    input_volumn_->SetValue(volume);
    input_volumn_->Invalidate();
  }
  if (volume == 0) Select(input_silent_, true);
  int index = 0;
  std::string path;
  const bool found =
      VideoManager::GetInstance()->GetDefaultDevicePath(vel::kVELDeviceTypeAudioIn, &index, &path);
  SetEnabled(open_input_, found);
  if (found) {
    if (input_audio_ && index < input_audio_->GetCount()) input_audio_->SetSelectedIndex(index);
    SetEnabled(input_audio_, on);
    if (start && on) StartMicrophone(path);
  } else {
    SetEnabled(input_audio_, false);
  }
}

// Follows the same start rule as InitMicrophone. With false and a ticked box, a camera that is
// found changes neither notice, which leaves them to OnCameraStatus.
void VideoSettingForm::InitCamera(bool start) {
  ClearPreview();
  if (start) Select(open_video_, true);
  const bool on = start || (open_video_ && open_video_->IsSelected());
  int index = 0;
  std::string path;
  if (VideoManager::GetInstance()->GetDefaultDevicePath(vel::kVELDeviceTypeVideo, &index, &path)) {
    if (input_video_ && index < input_video_->GetCount()) input_video_->SetSelectedIndex(index);
    SetEnabled(input_video_, on);
    if (!on) {
      SetFadeVisible(error_notice_, true);
      SetFadeVisible(camera_fail_, true);
    } else if (start) {
      StartCamera(path);
    }
  } else {
    SetEnabled(input_video_, false);
    SetFadeVisible(error_notice_, true);
    SetFadeVisible(camera_fail_, true);
  }
}

void VideoSettingForm::StartMicrophone(const std::string& path) {
  VideoManager::GetInstance()->StartDevice(vel::kVELDeviceTypeAudioIn, path, kDeviceUserVideoSetting);
}

// AudioOut and AudioOutChat are separate device types on one path: both are started here, so both
// have to be ended when the speaker is switched off.
void VideoSettingForm::StartSpeaker(const std::string& path) {
  VideoManager::GetInstance()->StartDevice(vel::kVELDeviceTypeAudioOut, path, kDeviceUserVideoSetting);
  VideoManager::GetInstance()->StartDevice(vel::kVELDeviceTypeAudioOutChat, path,
                                           kDeviceUserVideoSetting);
}

// Until OnCameraStarted reports, camera_fail_ is shown without the error notice, and the cleared
// flag stops painting while one camera replaces another.
void VideoSettingForm::StartCamera(const std::string& path) {
  camera_running_ = false;
  SetFadeVisible(camera_fail_, true);
  SetFadeVisible(error_notice_, false);
  VideoManager::GetInstance()->StartDevice(vel::kVELDeviceTypeVideo, path, kDeviceUserVideoSetting);
}

void VideoSettingForm::OnCameraStarted(bool ok) {
  camera_running_ = ok;
  if (ok) {
    // Without this cancel each restart would add one more repeating task. A failed start needs no
    // cancel, because PaintPreview does nothing while camera_running_ is false.
    preview_timer_flag_.Cancel();
    vbase::ThreadManager::PostRepeatedTask(
        kUiThread, preview_timer_flag_.ToWeakCallback([this] { PaintPreview(); }),
        vbase::TimeDelta::FromMilliseconds(kPreviewMs), vbase::ThreadManager::kRepeatForever);
    SetFadeVisible(camera_fail_, false);
    SetFadeVisible(error_notice_, false);
  } else {
    SetFadeVisible(camera_fail_, true);
    SetFadeVisible(error_notice_, true);
  }
}

void VideoSettingForm::PaintPreview() {
  if (tab_ && tab_->GetCurSel() == 1 && camera_running_ && video_show_)
    video_show_->Refresh(this, true, false);
}

void VideoSettingForm::OnCameraStatus(uint32_t status) {
  if (!tab_ || tab_->GetCurSel() != 1) return;
  FillDeviceList(kCamera);
  // InitCamera has to run before the status bits are applied: it reads the old tick and may show
  // the notices, and the branches below then override both.
  InitCamera(false);
  // The ended bit wins: status 24 counts as ended and 8 as started. With neither bit, what
  // InitCamera set stands.
  if (status & kDeviceEnded) {
    camera_running_ = false;
    SetFadeVisible(camera_fail_, true);
    SetFadeVisible(error_notice_, true);
    Select(open_video_, false);
  } else if (status & kDeviceStarted) {
    camera_running_ = true;
    SetFadeVisible(camera_fail_, false);
    SetFadeVisible(error_notice_, false);
    Select(open_video_, true);
  }
  ClearPreview();
}

void VideoSettingForm::OnMicrophoneChanged() {
  // Dropped on the video page without loss, since ShowPage(false) rebuilds the microphone list
  // anyway.
  if (!tab_ || tab_->GetCurSel() != 0) return;
  FillDeviceList(kMicrophone);
  InitMicrophone(false);
}

void VideoSettingForm::RefreshVolumes() {
  Select(auto_input_volumn_, vel::VChat::GetAudioInputAutoVolumn());
  const unsigned char input = vel::VChat::GetAudioVolumn(true);
  const unsigned char output = vel::VChat::GetAudioVolumn(false);
  if (input_volumn_) input_volumn_->SetValue(input);
  Select(input_silent_, input == 0);
  if (output_volumn_) output_volumn_->SetValue(output);
  Select(output_silent_, output == 0);
}

bool VideoSettingForm::OnNotify(ui::EventArgs* event) {
  if (!event->sender) return true;
  const std::wstring name = event->sender->GetName();
  VideoManager* manager = VideoManager::GetInstance();
  // A new choice starts its device at once. No EndDevice comes first, so replacing the previous
  // device is left to StartDevice.
  if (event->type == ui::kEventSelect) {
    if (name == L"output_audio")
      StartSpeaker(CurrentPath(output_audio_));
    else if (name == L"input_audio")
      StartMicrophone(CurrentPath(input_audio_));
    else if (name == L"input_video")
      StartCamera(CurrentPath(input_video_));
  } else if (event->type == ui::kEventValueChange) {
    if (name == L"output_volumn" && output_volumn_) {
      manager->SetAudioVolumn(static_cast<unsigned char>(output_volumn_->GetValue()), false);
    } else if (name == L"input_volumn" && input_volumn_) {
      manager->SetAudioVolumn(static_cast<unsigned char>(input_volumn_->GetValue()), true);
      // A level set by hand turns automatic microphone volume off; the speaker slider has no such
      // mode to clear.
      manager->SetAudioInputAutoVolumn(false);
    }
  }
  return true;
}

bool VideoSettingForm::OnPageOption(ui::EventArgs* event) {
  if (!event->sender) return true;
  if (event->sender == option_audio_)
    ShowPage(false);
  else if (event->sender == option_video_)
    ShowPage(true);
  return true;
}

bool VideoSettingForm::OnCheck(ui::EventArgs* event) {
  if (!event->sender) return true;
  const std::wstring name = event->sender->GetName();
  // InitWindow attaches this handler for select and unselect alone, so any type other than select
  // means the box was unticked.
  const bool selected = event->type == ui::kEventSelect;
  VideoManager* manager = VideoManager::GetInstance();
  // Switching a device off releases this window's use only: a call or a
  // class holding the same device keeps it.
  if (name == L"open_output") {
    if (selected) {
      const std::string path = CurrentPath(output_audio_);
      if (!path.empty()) StartSpeaker(path);
    } else {
      manager->EndDevice(vel::kVELDeviceTypeAudioOut, kDeviceUserVideoSetting);
      manager->EndDevice(vel::kVELDeviceTypeAudioOutChat, kDeviceUserVideoSetting);
    }
  } else if (name == L"output_silent") {
    // Mute is expressed as volume 0, which RefreshVolumes reads back to tick this same box.
    if (selected) manager->SetAudioVolumn(0, false);
  } else if (name == L"open_input") {
    if (selected)
      StartMicrophone(CurrentPath(input_audio_));
    else
      manager->EndDevice(vel::kVELDeviceTypeAudioIn, kDeviceUserVideoSetting);
  } else if (name == L"input_silent") {
    if (selected) manager->SetAudioVolumn(0, true);
  } else if (name == L"auto_input_volumn") {
    manager->SetAudioInputAutoVolumn(selected);
  } else if (name == L"open_video") {
    if (selected)
      StartCamera(CurrentPath(input_video_));
    else
      manager->EndDevice(vel::kVELDeviceTypeVideo, kDeviceUserVideoSetting);
  }
  return true;
}

}  // namespace vel_comp
