// The main-screen mode: the classroom's main area shows the whiteboard or
// the teacher's video (camera or a shared screen). The teacher decides and
// publishes the choice as "fullScreenType" in the room's extension; every
// client follows the room-information notification that carries it.
#include "gui/chatroom/chatroom_form.h"

#include <climits>
#include <memory>
#include <vector>

#include <json/json.h>

#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "gui/video/bitmap_control.h"
#include "gui/video/window_select_form.h"
#include "module/video/screen_capture_tool.h"
#include "module/video/video_frame_store.h"
#include "sdk/vchat.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace vel_chatroom {

namespace {

// At most about 16 frames a second (1000 / 60).
const int kSharedFrameIntervalMs = 60;
const int kVideoQualityShared = 5;
const int kVideoQualityNormal = 4;
// Width and height fix the size of the push buffer: 1280 * 720 * 4 = 3,686,400 bytes.
const int kMaxSharedWidth = 1280;
const int kMaxSharedHeight = 720;
const DWORD kPickerStyle = 0x00CF0000;       // WS_OVERLAPPEDWINDOW
const DWORD kCaptureToolStyle = 0x00CC0000;  // caption, system menu, sizing frame

// The newest frame handed to the SDK, for the whole process: each frame of
// the store goes out once. Screen-capture thread only.
int64_t g_last_shared_frame_time = 0;

// Hands the newest shared frame of |frames| to the SDK (screen-capture
// thread). The repeating task holds the store, so a run that starts as the
// classroom closes still reads live memory.
void PushSharedFrame(const std::shared_ptr<vel_comp::VideoFrameStore>& frames) {
  // Allocated on the first run and reused by later ones. It needs no lock because the pushing runs
  // on one thread.
  static std::vector<uint8_t> buffer(kMaxSharedWidth * kMaxSharedHeight * 4);
  int64_t time = g_last_shared_frame_time;
  int width = 0;
  int height = 0;
  // The time must be strictly newer than the last one sent, so a run that finds the same frame
  // again sends nothing.
  if (frames->GetVideoFrame(&time, buffer.data(), buffer.size(), &width, &height, false, false, std::string()) &&
      time > g_last_shared_frame_time && width > 0 && height > 0) {
    g_last_shared_frame_time = time;
    // Three bytes for two pixels is the size of a YUV 4:2:0 picture: 1280 x 720 gives 1,382,400
    // bytes, well within the buffer.
    vel::VChat::CustomVideoData(0, reinterpret_cast<const char*>(buffer.data()),
                                static_cast<uint32_t>(width * height * 3 / 2), width, height);
  }
}

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// A null control, or one that is not a bitmap control, is ignored, because the cast then gives
// null.
void BlankPicture(ui::Control* control) {
  if (auto* picture = dynamic_cast<ui::BitmapControl*>(control)) {
    picture->Blank();
    picture->Invalidate();
  }
}

}  // namespace

// Returns false and leaves |video| untouched when the extension carries no usable mode, so a
// caller's default survives. For example {"fullScreenType":1} yields true with |video| set, while
// {} returns false.
bool ChatroomForm::ParseMainScreenMode(const std::string& ext, bool* video) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The object check comes before the lookup by key, because JsonCpp rejects such a lookup on an
  // array or a plain value.
  if (ext.empty() || !reader->parse(ext.data(), ext.data() + ext.size(), &value, &errors) ||
      !value.isObject())
    return false;
  const Json::Value& type = value["fullScreenType"];
  if (!type.isInt())  // integral and within 32 bits
    return false;
  *video = type.asInt() != 0;
  return true;
}

void ChatroomForm::CreateCaptureTool() {
  screen_capture_tool_ = new vel_comp::ScreenCaptureTool();
  screen_capture_tool_->SetFrameStore(capture_frames_);
  screen_capture_tool_->Create(nullptr, L"ScreenCaptureTool", kCaptureToolStyle, 0, true);
  // The tool is a window that can go away on its own. The raw pointer may be used only while this
  // flag has not expired, and the methods below test it first.
  capture_tool_alive_ = screen_capture_tool_->GetWeakFlag();
}

// Destroys the window if it still lives and then drops the pointer. Nothing is deleted here, and
// after this the pointer must not be used.
void ChatroomForm::CloseCaptureTool() {
  if (!capture_tool_alive_.expired() && screen_capture_tool_->GetHWND())
    ::DestroyWindow(screen_capture_tool_->GetHWND());
  screen_capture_tool_ = nullptr;
}

// Switches the teacher's sending side in a fixed order: stop the old push task, set the quality,
// start pushing if on, start or stop the capture tool, and finally publish the mode to the room.
// Students return at once, as they only follow.
void ChatroomForm::SetMainVideo(bool on) {
  if (!is_creator_)
    return;
  // Cancelled whether turning on or off; otherwise switching on twice would leave two repeating
  // tasks pushing frames.
  capture_timer_flag_.Cancel();
  if (on) {
    vel::VChat::SetVideoQuality(kVideoQualityShared);
    // Captured through a local copy, so the task on the capture thread holds the store and never
    // touches the form.
    std::shared_ptr<vel_comp::VideoFrameStore> frames = capture_frames_;
    vbase::ThreadManager::PostRepeatedTask(
        kThreadScreenCapture, capture_timer_flag_.ToWeakCallback([frames] { PushSharedFrame(frames); }),
        vbase::TimeDelta::FromMilliseconds(kSharedFrameIntervalMs), vbase::ThreadManager::kRepeatForever);
    BlankPicture(video_screens_[0]);
  } else {
    vel::VChat::SetVideoQuality(kVideoQualityNormal);
  }
  vel::VChat::SetCustomData(on);
  // When the tool's window is gone the capture steps are skipped, but the mode is still published
  // at the end.
  vel_comp::ScreenCaptureTool* tool = capture_tool_alive_.expired() ? nullptr : screen_capture_tool_;
  // With the camera as source there is nothing to pick, so both picker buttons hide. The other
  // branch captures the screen or a window and depends on whether a source has been chosen.
  if (show_teacher_video_ == 1) {
    if (on) {
      SetControlVisible(video_screen_main_, true);
      SetControlVisible(screen_select_, false);
      SetControlVisible(screen_select_center_, false);
      if (tool)
        tool->StartCapture(vel_comp::ScreenCaptureTool::kCaptureCamera, capture_hwnd_);
    } else if (tool) {
      tool->StopCapture();
    }
  } else if (tool) {
    SetControlVisible(video_screen_main_, capture_source_set_ == 1);
    SetControlVisible(screen_select_, capture_source_set_ == 1);
    // Before any source is chosen the page offers the picker in its middle;
    // "screen_select" only shows once there is a source to change.
    SetControlVisible(screen_select_center_, on && capture_source_set_ != 1);
    bool show_frame = false;
    if (on) {
      tool->StartCapture(vel_comp::ScreenCaptureTool::kCaptureScreen, capture_hwnd_);
      // The tool's own window is shown just for an area capture; for a whole window it stays
      // hidden. It is shown without activation, so the classroom keeps the focus.
      show_frame = capture_area_;
    } else {
      tool->StopCapture();
    }
    if (tool->GetHWND())
      ::ShowWindow(tool->GetHWND(), show_frame ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  SendMainScreenMode(on);
}

// Reuses the picker if it is already open, so asking twice does not make a second one. The weak
// callback makes a choice harmless once the classroom is gone.
void ChatroomForm::ShowCaptureSourcePicker() {
  auto callback = ToWeakCallback(
      [this](HWND window, bool area) { OnCaptureSourceChosen(window, area); });
  auto* picker = static_cast<vel_comp::WindowSelectForm*>(
      vel_comp::WindowsManager::GetInstance()->GetWindow(L"WindowSelectForm", L"WindowSelectForm"));
  if (!picker) {
    picker = new vel_comp::WindowSelectForm();
    picker->Create(nullptr, Text(L"STRID_WND_SELECT_TITLE").c_str(), kPickerStyle, 0, true);
    picker->CenterWindow();
    ::ShowWindow(picker->GetHWND(), SW_SHOWNORMAL);
    picker->SetSelectCallback(callback);
    return;
  }
  ::ShowWindow(picker->GetHWND(), SW_SHOWNORMAL);
  // Set again on a reused picker, so that its choice reaches the form that asked last.
  picker->SetSelectCallback(callback);
  ::SetForegroundWindow(picker->GetHWND());
}

void ChatroomForm::OnCaptureSourceChosen(HWND window, bool area) {
  // The picker stays open while the user does other things, so a choice counts only if the capture
  // tool still lives and the video page (index 1) is still in front.
  if (!window || capture_tool_alive_.expired() || !main_show_tab_ ||
      main_show_tab_->GetCurSel() != 1)
    return;
  // Remembered for SetMainVideo, which starts the capture again with the same source when the
  // teacher returns to the page.
  capture_area_ = area;
  capture_hwnd_ = window;
  screen_capture_tool_->SetCaptureWnd(window, area);
  SetControlVisible(video_screen_main_, true);
  SetControlVisible(screen_select_, true);
  SetControlVisible(screen_select_center_, false);
  capture_source_set_ = 1;
}

// Changes one key and keeps whatever else the extension holds: {"a":2} becomes
// {"a":2,"fullScreenType":1}. An empty, unreadable or non-object extension is replaced by a new
// object.
void ChatroomForm::SendMainScreenMode(bool video) {
  Json::Value ext;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const std::string& old_ext = room_info_.ext;
  if (old_ext.empty() ||
      !reader->parse(old_ext.data(), old_ext.data() + old_ext.size(), &ext, &errors) ||
      !ext.isObject())
    ext = Json::Value(Json::objectValue);
  ext["fullScreenType"] = video ? 1 : 0;
  Json::FastWriter writer;
  // Stored locally before the server answers, so a further switch builds on this text and not on
  // the older one.
  room_info_.ext = writer.write(ext);
  VLOG_APP(L"send main screen mode {0}") << (video ? 1 : 0);
  ChatRoom::UpdateRoomInfoAsync(room_id_, room_info_, room_info_.ext, nullptr, "");
}

void ChatroomForm::ApplyMainScreenMode(bool video) {
  const bool page_video = main_show_tab_ && main_show_tab_->GetCurSel() == 1;
  if (is_creator_) {
    // The teacher's own page wins over a stale or foreign extension.
    if (video != page_video)
      SendMainScreenMode(page_video);
    return;
  }
  if (video) {
    if (main_show_tab_)
      main_show_tab_->SelectItem(1);
    BlankPicture(video_screens_[0]);
    if (mode_text_)
      mode_text_->SetText(Text(L"STRID_CHATROOM_MODE_SCREEN"));
    SetControlVisible(mode_text_tip_, false);
    return;
  }
  if (main_show_tab_)
    main_show_tab_->SelectItem(0);
  if (mode_text_) {
    // Page numbers start at 1; 0 or less means no document page is shown, and the text then names
    // the board alone.
    if (current_page_ > 0) {
      mode_text_->SetText(ui::StringUtil::FillByPosition(
          Text(L"STRID_CHATROOM_MODE_BOARD_PAGES"),
          {std::to_wstring(current_page_), std::to_wstring(current_doc_.page_num)}));
    } else {
      mode_text_->SetText(Text(L"STRID_CHATROOM_MODE_BOARD"));
    }
  }
  // Read again after the selection above. The tip appears for a student who looks at the board but
  // may not use it.
  const bool shows_video = main_show_tab_ && main_show_tab_->GetCurSel() == 1;
  SetControlVisible(mode_text_tip_, !shows_video && !board_enabled_);
}

}  // namespace vel_chatroom
