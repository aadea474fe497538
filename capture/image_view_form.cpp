/*
 * Shows one picture at a time in a borderless window and steps through a list held by a
 * process-wide manager. A picture enters through the manager, which creates or reuses the window,
 * records the picture's id and has the window load, size and present it, still or animated.
 * Clicks, keys, wheel and mouse moves then either change the image control's public state (scale,
 * offset) or go back to the manager for a neighbour. Button states and the counter come from the
 * manager's current id and list, so the id must be set before a picture is opened. The zoom tip
 * waits for the first paint, when the scale gets fitted.
 */
#include "capture/image_view_form.h"

#include <windowsx.h>

#include <algorithm>
#include <map>
#include <memory>

#include "app/modal_wnd/file_dialog_ex.h"
#include "app/thread_ids.h"
#include "base/file/file_path.h"
#include "base/framework/thread_manager.h"
#include "base/time/time.h"
#include "base/util/string_printf.h"
#include "capture/image_view.h"
#include "capture/zoom_image.h"
#include "ui/control/label.h"
#include "ui/core/box.h"
#include "ui/utils/multi_lang_support.h"

namespace {

const int kMinWidth = 700;
const int kMinHeight = 500;
const int kRestoredMargin = 12;  // on each side of the picture
const int kTipSeconds = 2;

std::wstring LangText(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// The point must be in the same client coordinates as GetPos. PtInRect leaves out the right and
// bottom edges, so adjoining controls don't both claim a point.
bool IsVisibleAt(ui::Control* control, POINT point) {
  if (!control || !control->IsVisible())
    return false;
  const RECT rc = control->GetPos();
  return ::PtInRect(&rc, point) != FALSE;
}

// Does nothing for a null control or one that isn't a label, so callers needn't check what
// FindControl gave them.
void SetLabelText(ui::Control* control, const std::wstring& text) {
  if (auto* label = dynamic_cast<ui::Label*>(control))
    label->SetText(text);
}

}  // namespace

// Clears the manager's pointer, so the next picture creates a new window instead of using a
// destroyed one.
ImageViewForm::~ImageViewForm() { ImageViewManager::GetInstance()->OnFormDestroyed(this); }

// The layout's "ImageView" element becomes the picture control here; the dynamic_cast in
// InitWindow depends on it. Null for other tags means no custom control.
ui::Control* ImageViewForm::CreateControl(const std::wstring& tag) {
  if (tag == L"ImageView")
    return new UiImageView();
  return nullptr;
}

void ImageViewForm::InitWindow() {
  // Subscribes to events of every kind from the whole control tree, which is why OnClicked first
  // filters by type.
  GetRoot()->AttachBubbledEvent(ui::kEventAll,
                                vbase::BindWeakMember(&ImageViewForm::OnClicked, this, std::placeholders::_1));
  LONG style = ::GetWindowLongW(GetHWND(), GWL_STYLE);
  style &= ~WS_CAPTION;
  style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  ::SetWindowLongW(GetHWND(), GWL_STYLE, style);
  // A name absent from the layout can leave its pointer null, so later uses test the pointers
  // before touching them.
  back_image_ = FindControl(L"back_image");
  gif_image_ = FindControl(L"gif_image");
  image_view_ = dynamic_cast<UiImageView*>(FindControl(L"image_view"));
  close_btn_ = FindControl(L"close_btn");
  close_btn_max_ = FindControl(L"close_btn_max");
  scale_info_bg_ = FindControl(L"scale_info_bg");
  scale_info_ = FindControl(L"scale_info");
  preimage_btn_ = FindControl(L"preimage_btn");
  nextimage_btn_ = FindControl(L"nextimage_btn");
  tool_bar_ = FindControl(L"tool_bar");
  tool_bar_btns_ = FindControl(L"tool_bar_btns");
  num_tip_bg_ = FindControl(L"num_tip_bg");
  num_info_ = FindControl(L"num_info");
  normal_btn_ = FindControl(L"normal_btn");
  max_btn_ = FindControl(L"max_btn");
  restore_btn_ = FindControl(L"restore_btn");
  magnify_btn_ = FindControl(L"magnify_btn");
  reduce_btn_ = FindControl(L"reduce_btn");
  rotate_btn_ = FindControl(L"rotate_btn");
  save_btn_ = FindControl(L"save_btn");
  // The window has two close buttons, one for each state; OnMaximized and OnRestored swap them.
  if (close_btn_max_)
    close_btn_max_->SetFadeVisible(false);
}

bool ImageViewForm::IsWindowMaximized() const { return ::IsZoomed(GetHWND()) != FALSE; }

void ImageViewForm::SetImageMargin(int margin) {
  if (image_view_)
    image_view_->SetMargin(RECT{margin, margin, margin, margin});
}

// Loads the picture before measuring, since CalcWindowSize reads the size the image control has
// just taken in. The window is reused, so margin, minimum size, save right and visible control are
// set afresh for each picture.
bool ImageViewForm::OpenImage(bool resize, bool forbid_save, const std::wstring& path) {
  if (path.empty())
    return false;
  current_path_.clear();
  // Set both ways: a reused window must not keep an earlier picture's right.
  if (save_btn_)
    save_btn_->SetEnabled(!forbid_save);
  // Undoes the larger minimum that an animation shown earlier may have set below.
  SetMinInfo(kMinWidth, kMinHeight);
  ShowScaleInfo(false);
  SetImageMargin(IsWindowMaximized() ? 0 : kRestoredMargin);
  ::SetWindowPos(GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  current_path_ = path;
  const int frames = image_view_ ? image_view_->SetImagePath(path) : 0;
  int w = 0, h = 0, m = 0;
  CalcWindowSize(w, h, m);
  // The kMin sizes win over small pictures: restored, a 300 x 200 picture asks for 324 x 224 and
  // gets 700 x 500, while a 1000 x 800 one that fits the work area gets 1024 x 824.
  if (resize) {
    ::SetWindowPos(GetHWND(), nullptr, 0, 0, std::max(kMinWidth, w + m), std::max(kMinHeight, h + m),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (frames < 2) {
    if (gif_image_)
      gif_image_->SetFadeVisible(false);
    if (image_view_)
      image_view_->SetFadeVisible(true);
    // The tip can't be shown yet, because the scale is fitted on first paint; the WM_PAINT case in
    // HandleMessage picks this flag up.
    pending_tip_ = true;
    UpdateNavButtons();
  } else {
    // An animation is shown at a fixed size, so the window mustn't shrink below that size plus its
    // margin.
    SetMinInfo(std::max(kMinWidth, w + m), std::max(kMinHeight, h + m));
    if (gif_image_) {
      gif_image_->StopGifPlay();
      gif_image_->SetBkImage(path);
      gif_image_->SetFixedWidth(w);
      gif_image_->SetFixedHeight(h);
      gif_image_->SetFadeVisible(true);
    }
    if (image_view_)
      image_view_->SetFadeVisible(false);
    DisableImageButtons();
  }
  return true;
}

// Fits the picture into the work area less the margin. With a 1920 x 1040 work area and a margin
// of 24, 1896 x 1016 is left; a 4000 x 3000 picture has ratios 0.474 and 0.339, and the smaller
// one gives about 1354 x 1016.
void ImageViewForm::CalcWindowSize(int& width, int& height, int& margin) {
  const int w0 = image_view_ ? image_view_->GetPictureWidth() : 0;
  const int h0 = image_view_ ? image_view_->GetPictureHeight() : 0;
  // Both sides together, 24 when restored, unlike SetImageMargin, which takes the margin of one
  // side.
  margin = IsWindowMaximized() ? 0 : 2 * kRestoredMargin;
  RECT work = {0, 0, 0, 0};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int aw = work.right - work.left - margin;
  const int ah = work.bottom - work.top - margin;
  const float s = UiImageView::CalcFitScale(aw, ah, w0, h0);
  // The clamp matters for huge pictures, because CalcFitScale stops at 0.1: a width of 30000 still
  // gives 3000, which is cut to the available width.
  width = std::min(static_cast<int>(w0 * s), aw);
  height = std::min(static_cast<int>(s * h0), ah);
}

// Showing also queues a call of this same method with false, which hides the tip again after
// kTipSeconds.
void ImageViewForm::ShowScaleInfo(bool show) {
  if (!show) {
    if (scale_info_bg_)
      scale_info_bg_->SetFadeVisible(false);
    return;
  }
  // Drops the hide queued by an earlier call, so quick zoom steps keep the tip up for the full
  // time after the last one.
  tip_flag_.Cancel();
  vbase::ThreadManager::PostDelayedTask(kThreadUI, tip_flag_.ToWeakCallback([this]() { ShowScaleInfo(false); }),
                                        vbase::TimeDelta::FromSeconds(kTipSeconds));
  const float scale = image_view_ ? image_view_->scale_ : 1.0f;
  int percent = static_cast<int>(scale * 100);
  // When snap_ is set the percentage is shown to the nearest ten: a scale of 0.338 rounds to 34,
  // then (34 + 5) / 10 * 10 gives 30. Otherwise the fraction is cut off and 33 is shown.
  if (image_view_ && image_view_->snap_) {
    const int rounded = static_cast<int>(scale * 100 + 0.5f);
    percent = (rounded + 5) / 10 * 10;
  }
  // A newly opened picture that appears at full size needs no tip. Later calls at 100% do show it,
  // as pending_tip_ is cleared after the first paint.
  if (percent == 100 && pending_tip_)
    return;
  if (normal_btn_)
    normal_btn_->SetEnabled(percent != 100 && image_view_ && image_view_->IsVisible());
  SetLabelText(scale_info_, vbase::StringPrintf(L"%d%%", percent));
  if (scale_info_bg_)
    scale_info_bg_->SetFadeVisible(true);
}

// Reads the manager's current id and list, so it must run after both are up to date. The tooltip
// on a disabled button tells why it can't be used.
void ImageViewForm::UpdateNavButtons() {
  ImageViewManager* manager = ImageViewManager::GetInstance();
  const bool has_next = manager->HasNeighbour(true);
  const bool has_previous = manager->HasNeighbour(false);
  if (nextimage_btn_) {
    nextimage_btn_->SetEnabled(has_next);
    nextimage_btn_->SetToolTipText(has_next ? L"" : LangText(L"STRID_IMAGEVIEWFORM_LAST"));
  }
  if (preimage_btn_) {
    preimage_btn_->SetEnabled(has_previous);
    preimage_btn_->SetToolTipText(has_previous ? L"" : LangText(L"STRID_IMAGEVIEWFORM_FIRST"));
  }
  UpdateNumInfo();
  UpdateToolBar();
}

void ImageViewForm::UpdateNumInfo() {
  int position = 0, count = 0;
  ImageViewManager::GetInstance()->GetImagePosition(position, count);
  if (!num_tip_bg_)
    return;
  // A position of 0 means the current picture isn't in the list; the counter is hidden then, and
  // also for a list of one.
  if (count > 1 && position > 0) {
    SetLabelText(num_info_, vbase::StringPrintf(L"%d / %d", position, count));
    num_tip_bg_->SetFadeVisible(true);
  } else {
    num_tip_bg_->SetFadeVisible(false);
  }
}

POINT ImageViewForm::CursorInWindow() const {
  POINT point = {0, 0};
  ::GetCursorPos(&point);
  RECT window = {0, 0, 0, 0};
  ::GetWindowRect(GetHWND(), &window);
  return POINT{point.x - window.left, point.y - window.top};
}

// Asks for the cursor's present position instead of taking one from a message, which suits the
// non-client messages that call it: their coordinates are screen ones, and a leave message carries
// none.
void ImageViewForm::UpdateToolBar() {
  POINT point = {0, 0};
  ::GetCursorPos(&point);
  ::ScreenToClient(GetHWND(), &point);
  UpdateToolBarAt(point);
}

// The bar shows while the point is inside the client area and fades out otherwise. Button states
// are refreshed just in the first case, as they can't be seen in the second.
void ImageViewForm::UpdateToolBarAt(POINT point) {
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(GetHWND(), &client);
  const bool over = ::PtInRect(&client, point) != FALSE;
  if (over) {
    if (normal_btn_ && image_view_)
      normal_btn_->SetEnabled(image_view_->scale_ != 1.0f && image_view_->IsVisible());
    if (max_btn_)
      max_btn_->SetFadeVisible(!IsWindowMaximized());
    if (restore_btn_)
      restore_btn_->SetFadeVisible(IsWindowMaximized());
  }
  if (tool_bar_)
    tool_bar_->SetFadeVisible(over);
}

void ImageViewForm::DisableImageButtons() {
  for (ui::Control* button : {normal_btn_, magnify_btn_, reduce_btn_, rotate_btn_, max_btn_, restore_btn_}) {
    if (button)
      button->SetEnabled(false);
  }
}

// Fills the screen: no margin round the picture, and topmost so that other ordinary windows stay
// below. OnRestored reverses each of these steps, so a change here needs its counterpart there.
void ImageViewForm::OnMaximized() {
  back_image_->SetBkImage(L"file='win_bg.png' corner='30,40,50,40' source='13,13,184,184'");
  SetImageMargin(0);
  ::SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (max_btn_) max_btn_->SetFadeVisible(false);
  if (restore_btn_) restore_btn_->SetFadeVisible(true);
  if (close_btn_) close_btn_->SetFadeVisible(false);
  if (close_btn_max_) close_btn_max_->SetFadeVisible(true);
}

void ImageViewForm::OnRestored() {
  back_image_->SetBkImage(L"file='win_bg.png' corner='30,40,50,40'");
  SetImageMargin(kRestoredMargin);
  ::SetWindowPos(GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (max_btn_) max_btn_->SetFadeVisible(true);
  if (restore_btn_) restore_btn_->SetFadeVisible(false);
  if (close_btn_) close_btn_->SetFadeVisible(true);
  if (close_btn_max_) close_btn_max_->SetFadeVisible(false);
}

LRESULT ImageViewForm::OnSize(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  // WM_SIZE can arrive before InitWindow has found the controls, and OnMaximized and OnRestored
  // use back_image_ unchecked. SIZE_RESTORED also comes with ordinary resizing, so OnRestored must
  // bear being repeated; minimising changes nothing here.
  if (back_image_ && image_view_) {
    if (wparam == SIZE_MAXIMIZED)
      OnMaximized();
    else if (wparam == SIZE_RESTORED)
      OnRestored();
  }
  return ui::WindowImplBase::OnSize(message, wparam, lparam, handled);
}

// Tells where a press belongs to a button rather than to the picture beneath it, so that it
// doesn't start a drag. Hidden buttons don't count.
bool ImageViewForm::IsPointOnButton(int x, int y) {
  const POINT point = {x, y};
  for (ui::Control* button : {close_btn_, close_btn_max_, tool_bar_btns_, nextimage_btn_, preimage_btn_}) {
    if (IsVisibleAt(button, point))
      return true;
  }
  return false;
}

LRESULT ImageViewForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE)
        Close(1);
      else if (wparam == VK_LEFT)
        ImageViewManager::GetInstance()->StepImage(false);
      else if (wparam == VK_RIGHT)
        ImageViewManager::GetInstance()->StepImage(true);
      break;
    case WM_CLOSE:
      // A disabled window has a modal dialog open, such as the save dialog it owns; closing is
      // refused and the window is brought forward instead.
      if (!::IsWindowEnabled(GetHWND())) {
        ::SetForegroundWindow(GetHWND());
        return 0;
      }
      break;
    case WM_KILLFOCUS:
      KillFocus();
      break;
    case WM_PAINT: {
      // The base class must paint first, as that fits the picture and sets the scale the tip
      // reports.
      const LRESULT result = ui::WindowImplBase::HandleMessage(message, wparam, lparam);
      if (pending_tip_ && image_view_ && image_view_->IsVisible()) {
        // pending_tip_ must still be set during this call, because ShowScaleInfo uses it to leave
        // out a first tip of 100%.
        ShowScaleInfo(true);
        pending_tip_ = false;
      }
      return result;
    }
    case WM_NCMOUSEMOVE:
    case WM_NCMOUSELEAVE:
      UpdateToolBar();
      break;
    // Swallowed, since the default handling of a double click on a caption area would maximise or
    // restore the window.
    case WM_NCLBUTTONDBLCLK:
      return 0;
    default:
      break;
  }
  return ui::WindowImplBase::HandleMessage(message, wparam, lparam);
}

// Decides which points get client mouse messages. The visible close button and a draggable picture
// are claimed as client area, without which OnLButtonDown might not see the press; the rest is
// left to the base class.
LRESULT ImageViewForm::OnNcHitTest(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  // The macros keep the sign, which LOWORD would lose: monitors left of or above the primary one
  // have negative screen coordinates.
  POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ::ScreenToClient(GetHWND(), &point);
  ui::Control* close = IsWindowMaximized() ? close_btn_max_ : close_btn_;
  if (close && close->IsVisible()) {
    const RECT rc = close->GetPos();
    if (point.x > rc.left && point.x < rc.right && point.y > rc.top && point.y < rc.bottom) {
      handled = true;
      return HTCLIENT;
    }
  }
  if (image_view_ && image_view_->draggable_ && ::PtInRect(&image_view_->picture_rect_, point) &&
      !(IsVisibleAt(tool_bar_btns_, point) && !IsWindowMaximized())) {
    handled = true;
    return HTCLIENT;
  }
  return ui::WindowImplBase::OnNcHitTest(message, wparam, lparam, handled);
}

LRESULT ImageViewForm::OnMouseWheel(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (image_view_ && image_view_->IsVisible()) {
    // One step for each message, whatever the size of the delta; turning the wheel forward zooms
    // in.
    image_view_->Zoom(GET_WHEEL_DELTA_WPARAM(wparam) > 0 ? 0 : 1);
    ShowScaleInfo(true);
    const wchar_t* cursor = dragging_ ? IDC_HAND : (image_view_->draggable_ ? IDC_SIZEALL : IDC_ARROW);
    ::SetCursor(::LoadCursorW(nullptr, cursor));
  }
  UpdateToolBar();
  handled = true;
  return 0;
}

LRESULT ImageViewForm::OnLButtonDown(UINT, WPARAM, LPARAM lparam, bool& handled) {
  // Left false so that the base handling still runs and buttons receive their clicks; OnLButtonUp
  // and OnMouseMove do the same.
  handled = false;
  const POINT client = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  last_cursor_ = client;
  if (IsPointOnButton(client.x, client.y))
    return 0;
  if (image_view_ && image_view_->draggable_ && ::PtInRect(&image_view_->picture_rect_, client)) {
    dragging_ = true;
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
  }
  return 0;
}

LRESULT ImageViewForm::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  dragging_ = false;
  return 0;
}

LRESULT ImageViewForm::OnMouseMove(UINT, WPARAM, LPARAM lparam, bool& handled) {
  handled = false;
  const POINT client = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  if (dragging_ && image_view_) {
    if (client.x != last_cursor_.x || client.y != last_cursor_.y) {
      // The offset moves against the mouse: dragging from x = 100 to x = 90 adds 10 and so brings
      // parts further right into view. last_cursor_ is updated below so that each move adds just
      // its own distance.
      image_view_->offset_x_ += last_cursor_.x - client.x;
      image_view_->offset_y_ += last_cursor_.y - client.y;
      image_view_->Invalidate();
      last_cursor_ = client;
      ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      handled = true;
    }
    return 0;
  }
  last_cursor_ = client;
  // The tool bar also follows the cursor over the picture, not only over
  // the frame; where the move happened, not where the cursor is by now.
  UpdateToolBarAt(client);
  // The same test by which OnLButtonDown starts a drag, so the cursor promises a drag exactly
  // where a press would begin one.
  if (!IsPointOnButton(client.x, client.y) && image_view_ && image_view_->draggable_ &&
      ::PtInRect(&image_view_->picture_rect_, client))
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEALL));
  return 0;
}

// Dispatches by the control names of the layout, the same ones InitWindow looks up. Maximise and
// restore just change the window state; the resulting WM_SIZE brings OnSize to adapt the look.
bool ImageViewForm::OnClicked(ui::EventArgs* event) {
  if (event->type != ui::kEventClick || !event->sender)
    return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"close_btn" || name == L"close_btn_max") {
    Close(1);
  } else if (name == L"preimage_btn") {
    ImageViewManager::GetInstance()->StepImage(false);
  } else if (name == L"nextimage_btn") {
    ImageViewManager::GetInstance()->StepImage(true);
  } else if (name == L"normal_btn" && image_view_) {
    image_view_->SetNormalScale();
    ShowScaleInfo(true);
  } else if (name == L"max_btn") {
    ::ShowWindow(GetHWND(), SW_SHOWMAXIMIZED);
  } else if (name == L"restore_btn") {
    ::ShowWindow(GetHWND(), SW_RESTORE);
  } else if (name == L"magnify_btn" && image_view_) {
    image_view_->Zoom(0);
    ShowScaleInfo(true);
  } else if (name == L"reduce_btn" && image_view_) {
    image_view_->Zoom(1);
    ShowScaleInfo(true);
  } else if (name == L"rotate_btn" && image_view_) {
    image_view_->Rotate();
  } else if (name == L"save_btn") {
    ShowSaveDialog();
  }
  return true;
}

// Leaves the extension untouched and returns false for other types, so the caller must clear it
// beforehand.
bool ImageViewForm::GetImageExtension(const std::wstring& path, std::wstring& extension) {
  const std::wstring mime = ZoomImage::GetMimeType(path);
  if (mime == L"image/gif") extension = L".gif";
  else if (mime == L"image/jpeg") extension = L".jpg";
  else if (mime == L"image/png") extension = L".png";
  else if (mime == L"image/bmp") extension = L".bmp";
  else return false;
  return true;
}

void ImageViewForm::ShowSaveDialog() {
  // The button's state is the right to save: a burn-after-reading picture
  // is never saved, whatever sent the click.
  if (current_path_.empty() || (save_btn_ && !save_btn_->IsEnabled()))
    return;
  std::wstring extension;
  // The file's own extension comes first, and its detected type is asked when there is none. If
  // both fail the extension stays empty, and the filter pattern below becomes a plain "*".
  if (vbase::GetFileExtension(current_path_, extension) && !extension.empty()) {
    if (extension[0] != L'.')
      extension = L"." + extension;
  } else {
    extension.clear();
    GetImageExtension(current_path_, extension);
  }
  const vbase::Time::TimeStruct now = vbase::Time::Now().ToLocalTimeStruct();
  const std::wstring proposed_name = vbase::StringPrintf(L"IMG%04d%02d%02d_%02d%02d%02d", now.year_, now.month_,
                                            now.day_of_month_, now.hour_, now.minute_, now.second_) +
                        extension;
  auto* dialog = new CFileDialogEx();
  std::map<std::wstring, std::wstring> filters;
  filters[LangText(L"STRING_PIC_FILE") + L"(*" + extension + L")"] = L"*" + extension;
  dialog->SetFilter(filters);
  dialog->SetFileName(proposed_name);
  // With an owner set, the dialog disables this window while open, which is the state the WM_CLOSE
  // case checks.
  dialog->ofn.hwndOwner = GetHWND();
  dialog->ShowSaveDialogAsync(
      ToWeakCallback([this](BOOL result, std::wstring path) { OnSaveFileCallback(result, path); }));
}

// Copies the file itself, so zoom and rotation in the viewer don't reach the saved picture. FALSE
// lets an existing target be overwritten. Paths of MAX_PATH characters or more are skipped, as is
// a cancelled dialog.
void ImageViewForm::OnSaveFileCallback(BOOL result, const std::wstring& path) {
  if (result && current_path_.size() < MAX_PATH && path.size() < MAX_PATH)
    ::CopyFileW(current_path_.c_str(), path.c_str(), FALSE);
}

ImageViewManager* ImageViewManager::GetInstance() {
  static ImageViewManager instance;
  return &instance;
}

// The comparison keeps the pointer when the form being destroyed isn't the one in use.
void ImageViewManager::OnFormDestroyed(ImageViewForm* form) {
  if (form_ == form)
    form_ = nullptr;
}

bool ImageViewManager::ShowImageViewForm(const std::wstring& path, bool resize, bool forbid_save,
                                         const std::wstring& message_id) {
  if (!form_) {
    form_ = new ImageViewForm();
    if (!form_->Create(nullptr, L"", WS_OVERLAPPEDWINDOW, 0, true)) {
      delete form_;
      form_ = nullptr;
      return true;
    }
  }
  // Must precede OpenImage, whose UpdateNavButtons looks this id up to set the buttons and the
  // counter.
  current_id_ = message_id;
  // The copy matters: OpenImage clears current_path_ before it reads the path, which would empty
  // an argument obtained from GetCurrentPath.
  form_->OpenImage(resize, forbid_save, std::wstring(path));
  // Centred just when it was hidden; a window already on screen stays where the user put it.
  if (!::IsWindowVisible(form_->GetHWND())) {
    ::ShowWindow(form_->GetHWND(), SW_SHOWNORMAL);
    form_->CenterWindow();
  }
  ::SetWindowPos(form_->GetHWND(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return true;
}

// Searched anew on each call, so the list may be replaced at any time without an index going
// stale. With duplicate ids the first match counts.
int ImageViewManager::FindCurrent() const {
  for (size_t i = 0; i < image_list_.size(); ++i) {
    if (image_list_[i].message_id == current_id_)
      return static_cast<int>(i);
  }
  return -1;
}

// In a list of three, index 2 has no next (3 < 3 fails) and index 0 no previous. A picture outside
// the list has neither.
bool ImageViewManager::HasNeighbour(bool forward) const {
  const int index = FindCurrent();
  if (index < 0)
    return false;
  return forward ? index + 1 < static_cast<int>(image_list_.size()) : index > 0;
}

// True means that a neighbour exists, not that it was shown: an entry whose file is missing is
// skipped when its second field is non-empty. The window keeps its size while stepping.
bool ImageViewManager::StepImage(bool forward) {
  if (!HasNeighbour(forward))
    return false;
  const ImageEntry entry = image_list_[FindCurrent() + (forward ? 1 : -1)];
  if (::GetFileAttributesW(entry.path.c_str()) != INVALID_FILE_ATTRIBUTES || entry.second.empty())
    ShowImageViewForm(entry.path, false, false, entry.message_id);
  return true;
}

// Counts from 1; FindCurrent's -1 turns into position 0, which UpdateNumInfo takes as not in the
// list.
void ImageViewManager::GetImagePosition(int& position, int& count) const {
  position = FindCurrent() + 1;
  count = static_cast<int>(image_list_.size());
}
