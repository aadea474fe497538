/*
 * Lets the user frame a square of a picture, preview it, save it and upload it, all driven by one
 * window. A chosen file passes validation, then two tasks posted to the UI thread load and scale
 * it, then place the view and the crop frame. From there mouse messages move or resize the frame,
 * and every change goes through SetFrame and UpdatePreviews, so the rectangle and the previews
 * agree. Saving writes the latest crop to disk and posts an upload that carries its own copy of
 * the target. A generation counter, raised when the editor switches target, makes load tasks and
 * upload results of the earlier target recognisable as stale.
 */
#include "gui/profile_form/head_modify_form.h"

#include <windowsx.h>

#include <algorithm>

#include "app/modal_wnd/file_dialog_ex.h"
#include "app/modal_wnd/msgbox.h"
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/profile_form/head_controls.h"
#include "gui/team_info/team_info_form.h"
#include "module/service/lang_text.h"
#include "module/service/photo_service.h"
#include "module/service/user_service.h"
#include "sdk/vos.h"
#include "ui/control/label.h"
#include "ui/core/box.h"
#include "ui/core/event_args.h"
#include "ui/core/global_resources.h"

namespace vel_comp {

namespace {

// Smallest side, in display pixels, that dragging a corner can give the frame.
const int kMinFrame = 20;
// Largest side the frame starts with; a display image with a shorter side below 100 starts with a
// frame as long as that side.
const int kInitialFrameCap = 100;
// The frame's border may overhang the picture by this much.
const int kFrameOverhang = HeadSelectControl::kHandleSize / 2 - 1;
// Side of the square loading indicator, needed to centre it by margins.
const int kLoadingSize = 32;

// The frame as the user last left it, kept across editors of this process.
struct RememberedFrame {
  // Zero means nothing has been remembered yet, and then a restore leaves the frame alone.
  int size = 0;
  // Measured from the top left of the head panel, not of the window, so it can go straight into
  // SetFrame.
  POINT offset = {0, 0};
};
RememberedFrame& LastFrame() {
  static RememberedFrame frame;
  return frame;
}

// Posts the deletion to another thread, so the caller does not wait for the disk and the file may
// still exist on return. The path is captured by value because the caller's string may be gone by
// then. An empty path is ignored, which covers a failure before anything was saved.
void DeleteFileIfExists(const std::wstring& path) {
  if (path.empty()) return;
  vbase::ThreadManager::PostTask(kThreadGlobalMisc, [path]() {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) ::DeleteFileW(path.c_str());
  });
}

// Builds the name from the local time, without folder or extension. The longest result has 30
// characters, 15 for the prefix, five for the year and two for each of the five other fields, so
// the buffer of 64 holds it with its terminator.
std::wstring TempHeadIconName() {
  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  wchar_t name[64] = {};
  swprintf(name, 64, L"temp_head_icon_%d%d%d%d%d%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
           now.wSecond);
  return name;
}

// Accepts null, since a control that the skin lacks leaves its pointer null.
void Enable(ui::Control* control, bool enabled) {
  if (control) control->SetEnabled(enabled);
}

}  // namespace

const wchar_t HeadModifyForm::kClassName[] = L"HeadModifyForm";

// Looks the window up by class and id, which are the same constant, so a second call reuses the
// open editor. Both paths end in Retarget. For a new window it finds the values the constructor
// already stored, so it sets only the title and the callback and does not load the head twice.
HeadModifyForm* HeadModifyForm::Open(const std::wstring& save_path, const std::string& id,
                                     const CompletionCallback& done) {
  WindowsManager* manager = WindowsManager::GetInstance();
  auto* form = dynamic_cast<HeadModifyForm*>(manager->GetWindow(kClassName, kClassName));
  if (form) {
    form->ActiveWindow();
  } else {
    if (manager->IsRegistrationClosed()) return nullptr;
    form = new HeadModifyForm(save_path, id);
    if (!form->Create(nullptr, L"", 0, 0)) {
      delete form;  // refused before a native window existed
      return nullptr;
    }
    ::ShowWindow(form->GetHWND(), SW_SHOWNORMAL);
    form->CenterWindow();
  }
  form->Retarget(save_path, id, done);
  return form;
}

// Registers a function that opens the editor for a team and drops the id from the completion call,
// as the team side expects the URL alone.
void HeadModifyForm::InstallTeamIconEditor() {
  SetTeamIconEditor([](const std::wstring& save_path, const std::string& tid,
                       const std::function<void(const std::string& url)>& done) {
    Open(save_path, tid, [done](const std::string&, const std::string& url) {
      if (done) done(url);
    });
  });
}

HeadModifyForm::HeadModifyForm(const std::wstring& save_path, const std::string& id)
    : save_path_(save_path), id_(id) {}

HeadModifyForm::~HeadModifyForm() {
  // The previews point into the view's and this window's bitmaps.
  if (big_preview_) big_preview_->SetShownBitmap(nullptr);
  if (small_preview_) small_preview_->SetShownBitmap(nullptr);
}

// Maps the skin's custom tags to the control classes of this editor; InitWindow later finds the
// created controls by name. Other tags yield null.
ui::Control* HeadModifyForm::CreateControl(const std::wstring& tag) {
  if (tag == L"HeadViewControl") return new HeadViewControl();
  if (tag == L"HeadSelectControl") return new HeadSelectControl();
  if (tag == L"HeadPreviewControl") return new HeadPreviewControl();
  return nullptr;
}

// Wires the skin's controls to the members. Lookups can fail or give another type, in which case
// the dynamic_cast leaves null; this is why the other methods check these pointers before use.
void HeadModifyForm::InitWindow() {
  // One handler on the root receives the events of the controls below it, and OnButtonClick tells
  // them apart by the sender's name.
  GetRoot()->AttachBubbledEvent(ui::kEventAll,
                                vbase::BindWeakMember(&HeadModifyForm::OnButtonClick, this, std::placeholders::_1));
  head_panel_ = FindControl(L"head_panel");
  view_ = dynamic_cast<HeadViewControl*>(FindControl(L"head_view_ctrl"));
  frame_ = dynamic_cast<HeadSelectControl*>(FindControl(L"head_select_ctrl"));
  big_preview_ = dynamic_cast<HeadPreviewControl*>(FindControl(L"big_head_preview_ctrl"));
  small_preview_ = dynamic_cast<HeadPreviewControl*>(FindControl(L"small_head_preview_ctrl"));
  caption_panel_ = FindControl(L"caption_panel");
  select_btn_ = FindControl(L"select_image_btn");
  save_btn_ = FindControl(L"save_image_btn");
  local_upload_btn_ = FindControl(L"local_upload_btn");
  Enable(save_btn_, false);
  if (view_) {
    // The skin's size for the view becomes the area pictures are fitted into. It has to be read
    // now, because ApplyImageLayout later overwrites the view's fixed size with that of the
    // picture. Without a positive size the default of 400 x 300 stays.
    const SIZE fixed = view_->GetFixedSize(SIZE{0, 0});
    if (fixed.cx > 0 && fixed.cy > 0) view_area_ = fixed;
  }
  if (frame_) frame_->SetVisible(false);
  const std::wstring resources = ui::GlobalResources::GetResourcePath();
  if (small_preview_)
    small_preview_->SetMask(resources + L"/public/headmask/btn_headimage_mask_52x52_small_normal.png",
                            RECT{4, 4, 4, 4});
  if (big_preview_)
    big_preview_->SetMask(resources + L"public/headmask/icon_headimage_mask_168x168.png", RECT{2, 2, 2, 2});
  LoadCurrentHead();
  if (local_upload_btn_) local_upload_btn_->SetVisible(true);
}

void HeadModifyForm::Retarget(const std::wstring& save_path, const std::string& id, const CompletionCallback& done) {
  done_ = done;
  // The same user or team again (a team's window names a new file each
  // time) keeps the work under way; another target starts clean.
  const bool same_target = id == id_ && save_path.empty() == save_path_.empty();
  save_path_ = save_path;
  id_ = id;
  const std::wstring title = LangText(save_path_.empty() ? L"STRID_HEAD_MODIFY_TITLE" : L"STRID_HEAD_MODIFY_TEAM_TITLE");
  SetTaskbarTitle(title);
  if (auto* label = dynamic_cast<ui::Label*>(FindControl(L"title"))) label->SetText(title);
  // Runs after save_path_ and id_ are replaced, because StartClean loads the current head for
  // whatever they hold.
  if (!same_target) StartClean();
}

// Returns the window to its state before any picture was chosen, then loads the head of the new
// target. The previews are emptied first, as they hold plain pointers to bitmaps that the view and
// current_head_ are about to release.
void HeadModifyForm::StartClean() {
  // A load or layout still posted belongs to the picture dropped here.
  ++generation_;
  for (HeadPreviewControl* preview : {big_preview_, small_preview_}) {
    if (preview) preview->SetShownBitmap(nullptr);
  }
  if (view_) {
    view_->Reset(true);
    // ApplyImageLayout had fitted the view to the last picture, so the full area and a zero margin
    // are put back.
    view_->SetFixedWidth(view_area_.cx);
    view_->SetFixedHeight(view_area_.cy);
    view_->SetMargin(RECT{0, 0, 0, 0});
  }
  if (frame_) frame_->SetVisible(false);
  dragging_ = false;
  chosen_path_.clear();
  saved_path_.clear();
  display_size_ = SIZE{0, 0};
  layout_pending_ = false;
  // A close that was waiting for the old load is dropped along with that load.
  close_requested_ = false;
  loading_ = false;
  ShowLoadingIndicator(false);
  Enable(select_btn_, true);
  Enable(save_btn_, false);
  if (local_upload_btn_) local_upload_btn_->SetVisible(true);
  LoadCurrentHead();
}

void HeadModifyForm::LoadCurrentHead() {
  if (save_path_.empty()) {
    vel::UserNameCard card;
    UserService::GetInstance()->GetUserInfo(id_, card);  // fetched when not known yet
  }
  const std::wstring path = save_path_.empty() ? PhotoService::GetInstance()->GetUserPhoto(id_)
                                               : PhotoService::GetInstance()->GetTeamPhoto(id_, true);
  // Nothing may still show this bitmap here: InitWindow calls before anything is shown, and
  // StartClean has emptied both previews.
  current_head_.reset();
  if (!path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    current_head_ = LoadHeadBitmap(path);
  ShowCurrentHead();
}

// Points both previews at current_head_, which must stay alive as long as they show it. With no
// head, or one that is not 200 x 200, they are left as they are.
void HeadModifyForm::ShowCurrentHead() {
  Gdiplus::Bitmap* head = current_head_.get();
  if (!head || head->GetWidth() != HeadViewControl::kOutputSize ||
      head->GetHeight() != HeadViewControl::kOutputSize)
    return;
  for (HeadPreviewControl* preview : {big_preview_, small_preview_}) {
    if (!preview) continue;
    preview->SetShownBitmap(head);
    preview->Invalidate();
  }
}

bool HeadModifyForm::OnButtonClick(ui::EventArgs* event) {
  if (event->type != ui::kEventClick || !event->sender) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"select_image_btn" || name == L"local_upload_btn")
    OnSelectImage();
  else if (name == L"save_image_btn")
    OnSaveImage();
  else if (name == L"cancel_btn" || name == L"close_btn")
    RequestClose();
  return true;
}

// The select button is disabled while the dialog is open. A dialog that cannot start, a cancelled
// one, an unchanged choice or a finished load enables it again.
void HeadModifyForm::OnSelectImage() {
  if (loading_) return;
  Enable(select_btn_, false);
  const std::wstring patterns = L"*.jpg;*.jpeg;*.png";
  const std::wstring description = LangText(L"STRING_PIC_FILE") + L"(" + patterns + L")";
  std::map<std::wstring, std::wstring> filters;
  filters[description] = patterns;
  auto* dialog = new CFileDialogEx();
  dialog->SetFilter(filters);
  dialog->ofn.hwndOwner = GetHWND();
  dialog->ofn.Flags &= ~OFN_ALLOWMULTISELECT;
  // The runner owns the dialog from here.
  if (!dialog->ShowOpenDialogAsync(ToWeakCallback(
          [this](BOOL confirmed, std::wstring path) { OnImageFileChosen(confirmed != FALSE, path); })))
    Enable(select_btn_, true);
}

void HeadModifyForm::OnImageFileChosen(bool confirmed, const std::wstring& path) {
  // Choosing the file that is already loaded changes nothing, so the user's frame survives.
  if (!confirmed || path == chosen_path_) {
    Enable(select_btn_, true);
    return;
  }
  chosen_path_ = path;
  if (IsValidHeadImage(path) && ui::GlobalResources::GetImage(path)) {
    if (local_upload_btn_ && local_upload_btn_->IsVisible()) local_upload_btn_->SetVisible(false);
    if (big_preview_ && big_preview_->shown()) {
      // The crop shown so far belongs to the view, which the load replaces.
      std::unique_ptr<Gdiplus::Bitmap> copy = CopyHeadBitmap(big_preview_->shown());
      // The copy is complete before the old bitmap is released, which matters because the preview
      // may be showing current_head_ itself.
      current_head_ = std::move(copy);
    }
    // Moves the previews from the view's crop to the copy; this has to happen before the load
    // replaces the view's bitmaps.
    ShowCurrentHead();
    BeginImageLoad();
  } else {
    ShowInvalidImage();
  }
}

void HeadModifyForm::ShowInvalidImage() {
  ShowMsgBox(GetHWND(), LangText(L"STRID_HEAD_MODIFY_IMAGE_VALID"), LangText(L"STRID_HEAD_MODIFY_BUTTON_LOCAL_UPLOAD"),
             LangText(L"STRING_OK"), L"", ToWeakCallback([this](MsgBoxRet ret) { OnMsgBoxResult(ret); }));
  // A refused file may be chosen again after another one.
  chosen_path_.clear();
}

// Adds or removes the indicator. Repeated calls are harmless: showing returns early if it exists,
// hiding does nothing without one.
void HeadModifyForm::ShowLoadingIndicator(bool show) {
  auto* panel = dynamic_cast<ui::Box*>(head_panel_);
  if (!panel) return;
  if (!show) {
    if (loading_indicator_) panel->Remove(loading_indicator_);
    loading_indicator_ = nullptr;
    return;
  }
  if (loading_indicator_) return;
  loading_indicator_ = new ui::Control();
  loading_indicator_->SetName(L"head_loading");
  loading_indicator_->SetFixedWidth(kLoadingSize);
  loading_indicator_->SetFixedHeight(kLoadingSize);
  const RECT panel_rc = panel->GetPos();
  // Centres by margin: in a panel of 400 x 300 the indicator gets left (400 - 32) / 2 = 184 and
  // top (300 - 32) / 2 = 134.
  const int left = (panel_rc.right - panel_rc.left - kLoadingSize) / 2;
  const int top = (panel_rc.bottom - panel_rc.top - kLoadingSize) / 2;
  loading_indicator_->SetMargin(RECT{left, top, 0, 0});
  loading_indicator_->SetBkImage(L"../public/animation/ani_loading_ex.gif");
  panel->Add(loading_indicator_);
}

// Locks the window and posts the first of two load steps. Control returns to the message loop
// between the steps, so other messages can be handled, and loading_ keeps mouse input and the
// buttons from touching a half-made layout.
void HeadModifyForm::BeginImageLoad() {
  loading_ = true;
  ShowLoadingIndicator(true);
  if (view_) view_->Reset(false);
  if (frame_) frame_->SetVisible(false);
  Enable(select_btn_, false);
  Enable(save_btn_, false);
  // Until ApplyImageLayout clears this, RequestClose only notes the wish to close.
  layout_pending_ = true;
  // Captured by value and compared when the task runs; if StartClean has raised the counter
  // meanwhile, the task does nothing.
  const int generation = generation_;
  vbase::ThreadManager::PostTask(kThreadUI, ToWeakCallback([this, generation]() {
                                   if (generation == generation_) LoadImageStep();
                                 }));
}

// Posts the second step even when the file did not load, since ApplyImageLayout is also what
// unlocks the buttons and removes the indicator.
void HeadModifyForm::LoadImageStep() {
  ComputeImageLayout();
  const int generation = generation_;
  vbase::ThreadManager::PostTask(kThreadUI, ToWeakCallback([this, generation]() {
                                   if (generation == generation_) ApplyImageLayout();
                                 }));
}

// Fits the picture into the view area with its proportions kept, and works out margin, scale and
// starting frame without moving a control. In an area of 400 x 300, a picture of 1000 x 1000
// becomes 300 x 300 with a left margin of 50, and one of 1600 x 900 becomes 400 x 225 with a top
// margin of 37. Smaller pictures are enlarged by the same rule.
void HeadModifyForm::ComputeImageLayout() {
  if (!view_ || !view_->LoadImage(chosen_path_)) return;
  const SIZE image = view_->GetImageSize();
  const double w = image.cx, h = image.cy;
  const double W = view_area_.cx, H = view_area_.cy;
  // A picture relatively taller than the area is limited by height, any other by width. For 1000 x
  // 1000 the test is 0.75 < 1, so the height of 300 decides.
  if (H / W < h / w) {
    display_size_ = SIZE{static_cast<LONG>(w * H / h), static_cast<LONG>(H)};
  } else {
    display_size_ = SIZE{static_cast<LONG>(W), static_cast<LONG>(h * W / w)};
  }
  // Picture pixels per display pixel: 1000 / 300 gives about 3.33, and a value below 1 means the
  // picture is shown enlarged.
  view_->set_scale(static_cast<float>(w / display_size_.cx));
  view_margin_.x = display_size_.cx < view_area_.cx ? (view_area_.cx - display_size_.cx) / 2 : 0;
  view_margin_.y = display_size_.cy < view_area_.cy ? (view_area_.cy - display_size_.cy) / 2 : 0;
  view_->CreateDisplayImage(display_size_.cx, display_size_.cy);
  // The frame is square, so the shorter side limits it: the width of an upright picture, otherwise
  // the height.
  frame_size_ = h > w ? std::min<int>(display_size_.cx, kInitialFrameCap) : std::min<int>(display_size_.cy, kInitialFrameCap);
  // The crop leaves out the overhang on both sides, so a frame of 100 counts as 100 - 2 * 3 = 94
  // pixels.
  view_->UpdateIntermediate(frame_size_ - 2 * (kFrameOverhang));
}

// Second load step: places the view and a centred frame, makes the first crop and unlocks the
// window. For a display size of 300 x 300 with a left margin of 50, a frame of 100 goes to (300 -
// 100) / 2 + 50 = 150 from the left and 100 from the top of the panel.
void HeadModifyForm::ApplyImageLayout() {
  layout_pending_ = false;
  if (view_ && view_->HasImage()) {
    view_->SetFixedWidth(display_size_.cx);
    view_->SetFixedHeight(display_size_.cy);
    view_->SetMargin(RECT{view_margin_.x, view_margin_.y, 0, 0});
    SetFrame((display_size_.cx - frame_size_) / 2 + view_margin_.x, (display_size_.cy - frame_size_) / 2 + view_margin_.y,
             frame_size_);
    if (frame_) frame_->SetVisible(true);
    // The layout above takes effect before the crop is measured.
    if (head_panel_) head_panel_->Arrange();
    UpdatePreviews(true);
  }
  Enable(select_btn_, true);
  Enable(save_btn_, view_ && view_->HasImage());
  ShowLoadingIndicator(false);
  loading_ = false;
  if (close_requested_) {
    // Cleared before the call, because RequestClose returns at once while the flag is set.
    close_requested_ = false;
    RequestClose();
  }
}

// The one place that changes the frame. Position is relative to the head panel, while frame_rect_
// is in client coordinates: with the panel at (20, 60), left 150, top 100 and size 100 give (170,
// 160, 270, 260).
void HeadModifyForm::SetFrame(int left, int top, int size) {
  if (!frame_) return;
  frame_size_ = size;
  frame_->SetFixedWidth(size);
  frame_->SetFixedHeight(size);
  frame_->SetMargin(RECT{left, top, 0, 0});
  // The layout follows at the next paint; a drag goes on from the new place at once.
  const RECT panel = head_panel_ ? head_panel_->GetPos() : RECT{};
  frame_rect_ = RECT{panel.left + left, panel.top + top, panel.left + left + size, panel.top + top + size};
  if (head_panel_) head_panel_->Arrange();
}

// Computed from the margin and display size rather than asked of the control, so it is right even
// before a layout pass. It is empty while no picture has been laid out.
RECT HeadModifyForm::view_rect() const {
  const RECT panel = head_panel_ ? head_panel_->GetPos() : RECT{};
  return RECT{panel.left + view_margin_.x, panel.top + view_margin_.y, panel.left + view_margin_.x + display_size_.cx,
              panel.top + view_margin_.y + display_size_.cy};
}

// Opposite corners share a diagonal arrow. Outside the frame the cursor is left alone.
void HeadModifyForm::SetHitCursor(int hit) {
  const wchar_t* cursor = nullptr;
  switch (hit) {
    case HeadSelectControl::kHitTopLeft:
    case HeadSelectControl::kHitBottomRight:
      cursor = IDC_SIZENWSE;
      break;
    case HeadSelectControl::kHitTopRight:
    case HeadSelectControl::kHitBottomLeft:
      cursor = IDC_SIZENESW;
      break;
    case HeadSelectControl::kHitInside:
      cursor = IDC_SIZEALL;
      break;
    default:
      return;
  }
  ::SetCursor(::LoadCursorW(nullptr, cursor));
}

// Starts a drag if the press hits the frame. Frame and pointer are compared in client coordinates,
// while last_screen_ holds screen coordinates for measuring movement.
LRESULT HeadModifyForm::OnLButtonDown(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (!loading_ && frame_ && frame_->IsVisible()) {
    const POINT pt = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    POINT screen = pt;
    ::ClientToScreen(GetHWND(), &screen);
    last_screen_ = screen;
    const int hit = frame_->HitTest(pt.x, pt.y);
    if (hit != HeadSelectControl::kHitNone) {
      const RECT rc = frame_rect_;
      dragging_ = true;
      drag_hit_ = hit;
      switch (hit) {
        case HeadSelectControl::kHitTopLeft:
          // Distance from the pointer to the grabbed corner, counted inwards, so that the corner
          // does not jump to the pointer. With the right edge at 300 and a press at 296 the offset
          // is 4, and moving to 320 puts the edge at 324.
          grab_offset_ = POINT{pt.x - rc.left, pt.y - rc.top};
          break;
        case HeadSelectControl::kHitTopRight:
          grab_offset_ = POINT{rc.right - pt.x, pt.y - rc.top};
          break;
        case HeadSelectControl::kHitBottomLeft:
          grab_offset_ = POINT{pt.x - rc.left, rc.bottom - pt.y};
          break;
        case HeadSelectControl::kHitBottomRight:
          grab_offset_ = POINT{rc.right - pt.x, rc.bottom - pt.y};
          break;
        default:
          // Moving the whole frame uses the difference between two pointer positions and needs no
          // offset.
          grab_offset_ = POINT{0, 0};
          break;
      }
      SetHitCursor(hit);
    }
  }
  return WindowEx::OnLButtonDown(message, wparam, lparam, handled);
}

LRESULT HeadModifyForm::OnMouseMove(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (!loading_ && frame_) {
    const POINT pt = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    POINT screen = pt;
    ::ClientToScreen(GetHWND(), &screen);
    if (dragging_) {
      // Windows can send this message without any movement; such repeats would only redo the crop.
      if (screen.x != last_screen_.x || screen.y != last_screen_.y) {
        DragCropFrame(drag_hit_, screen, last_screen_);
        last_screen_ = screen;
      }
      handled = true;
      return 0;
    }
    // Over the caption the cursor is not touched, even if the frame reaches there.
    RECT caption = caption_panel_ ? caption_panel_->GetPos() : RECT{};
    const bool over_caption = ::PtInRect(&caption, pt) != FALSE;
    if (!over_caption && frame_->IsVisible()) SetHitCursor(frame_->HitTest(pt.x, pt.y));
  }
  return WindowEx::OnMouseMove(message, wparam, lparam, handled);
}

LRESULT HeadModifyForm::OnLButtonUp(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (!loading_ && dragging_) {
    // The final crop replaces the one made during the drag; this is the crop that OnSaveImage
    // writes.
    UpdatePreviews(true);
    // Prepares the pre-scaled image for the next drag at the size the frame now has.
    if (view_ && frame_) view_->UpdateIntermediate(frame_size_);
    dragging_ = false;
  }
  return WindowEx::OnLButtonUp(message, wparam, lparam, handled);
}

// The picture's rectangle widened by the overhang of 3 pixels on each side. Since UpdatePreviews
// takes the same 3 pixels off again, a frame at its limit crops exactly to the picture's edge.
RECT HeadModifyForm::GetCropBounds() const {
  RECT bounds = view_rect();
  ::InflateRect(&bounds, kFrameOverhang, kFrameOverhang);
  return bounds;
}

// Moves or resizes the frame within the crop bounds, then refreshes the previews with a non-final
// crop. The positions are in screen coordinates; moving uses only their difference, and resizing
// converts the current one to client coordinates.
void HeadModifyForm::DragCropFrame(int hit, POINT position, POINT last_position) {
  if (!frame_) return;
  const RECT bounds = GetCropBounds();
  const RECT rc = frame_rect_;
  const RECT panel = head_panel_ ? head_panel_->GetPos() : RECT{};
  RECT next = rc;
  if (hit == HeadSelectControl::kHitInside) {
    int dx = position.x - last_position.x, dy = position.y - last_position.y;
    // The step is cut to the room left in its direction: with the frame's right edge at 340 and
    // the bound at 353, a step of 20 becomes 13.
    dx = dx > 0 ? std::min<int>(dx, bounds.right - rc.right) : std::max<int>(dx, bounds.left - rc.left);
    dy = dy > 0 ? std::min<int>(dy, bounds.bottom - rc.bottom) : std::max<int>(dy, bounds.top - rc.top);
    ::OffsetRect(&next, dx, dy);
  } else {
    POINT pt = position;
    ::ScreenToClient(GetHWND(), &pt);
    // The grabbed corner follows the pointer as it was grabbed; the opposite corner stays.
    const bool left = hit == HeadSelectControl::kHitTopLeft || hit == HeadSelectControl::kHitBottomLeft;
    const bool top = hit == HeadSelectControl::kHitTopLeft || hit == HeadSelectControl::kHitTopRight;
    pt.x = left ? pt.x - grab_offset_.x : pt.x + grab_offset_.x;
    pt.y = top ? pt.y - grab_offset_.y : pt.y + grab_offset_.y;
    pt.x = std::max<int>(bounds.left, std::min<int>(pt.x, bounds.right));
    pt.y = std::max<int>(bounds.top, std::min<int>(pt.y, bounds.bottom));
    const POINT fixed = {left ? rc.right : rc.left, top ? rc.bottom : rc.top};
    // A pointer past the fixed corner gives a negative side: the smallest frame.
    int side = std::min(left ? fixed.x - pt.x : pt.x - fixed.x, top ? fixed.y - pt.y : pt.y - fixed.y);
    side = std::max(side, kMinFrame);
    next.left = left ? fixed.x - side : fixed.x;
    next.right = next.left + side;
    next.top = top ? fixed.y - side : fixed.y;
    next.bottom = next.top + side;
  }
  // SetFrame expects panel coordinates, so the panel's origin is taken off again.
  SetFrame(next.left - panel.left, next.top - panel.top, next.right - next.left);
  if (view_) view_->UpdateIntermediate(frame_size_);
  UpdatePreviews(false);
}

// Crops what lies under the frame and shows it in both previews. Coordinates are relative to the
// picture and without the overhang: a frame from 170 to 270 over a view starting at 70 gives 103
// to 197. The view owns the crop, so the previews must get the new pointer after every call.
// Without a crop they keep what they show.
void HeadModifyForm::UpdatePreviews(bool final) {
  if (!view_ || !frame_) return;
  const RECT rc = frame_rect_;
  const RECT view = view_rect();
  Gdiplus::Bitmap* crop =
      view_->GetCropBitmap(final, rc.left - view.left + kFrameOverhang, rc.top - view.top + kFrameOverhang,
                           rc.right - view.left - kFrameOverhang, rc.bottom - view.top - kFrameOverhang);
  if (!crop) return;
  for (HeadPreviewControl* preview : {big_preview_, small_preview_}) {
    if (!preview) continue;
    preview->SetShownBitmap(crop);
    preview->Invalidate();
  }
}

// Stores the frame relative to the panel for a later restore; saving and minimizing call it.
void HeadModifyForm::RememberFrame() {
  if (!frame_ || !head_panel_) return;
  const RECT rc = frame_rect_;
  const RECT panel = head_panel_->GetPos();
  LastFrame().size = rc.right - rc.left;
  LastFrame().offset = POINT{rc.left - panel.left, rc.top - panel.top};
}

// Writes the crop that the previews show, then posts its upload. A user's picture goes to a
// temporary file, a team's to the path given by the caller.
void HeadModifyForm::OnSaveImage() {
  if (loading_) return;
  const std::wstring target =
      save_path_.empty() ? PhotoService::GetInstance()->GetPhotoDir(kPhotoTypeUser) + TempHeadIconName() + L".png"
                         : save_path_;
  Gdiplus::Bitmap* crop = view_ ? view_->crop() : nullptr;
  if (!crop || !SaveImageToFile(crop, target)) {
    VLOG_ERR(L"Save new head icon failed!");
    ShowSaveFailed();
    return;
  }
  // Lets the same file be chosen again; otherwise OnImageFileChosen would take it for an unchanged
  // choice.
  chosen_path_.clear();
  RememberFrame();
  // Kept so that ShowSaveFailed can delete the file if the upload fails.
  saved_path_ = target;
  // The upload reports to the target it was made for, whatever the editor
  // works for by then.
  Upload upload{target, id_, save_path_.empty(), done_, generation_};
  vbase::ThreadManager::PostTask(kThreadUI, ToWeakCallback([this, upload]() { StartUpload(upload); }));
}

void HeadModifyForm::StartUpload(const Upload& upload) {
  const bool started = vel::Vos::Upload(vbase::UTF16ToUTF8(upload.path),
                                        ToWeakCallback([this, upload](vel::VELResCode code, const std::string& url) {
                                          OnUploadResult(upload, code, url);
                                        }));
  // An upload that does not start takes the same path as one that fails, so the handling stays in
  // one place.
  if (!started) OnUploadResult(upload, vel::VELResCode(414), "");
}

// Handles success and failure, for the current target or an earlier one. A failure for an earlier
// target only deletes its file, as a message would concern something the user has left.
void HeadModifyForm::OnUploadResult(const Upload& upload, vel::VELResCode code, const std::string& url) {
  const bool current = upload.generation == generation_;
  if (code != vel::kVELResSuccess) {
    VLOG_ERR(L"Upload head icon failed");
    if (current)
      vbase::ThreadManager::PostTask(kThreadUI, ToWeakCallback([this]() { ShowSaveFailed(); }));
    else
      DeleteFileIfExists(upload.path);
    return;
  }
  VLOG_APP(L"Head icon upload success and call callback!");
  if (upload.done) upload.done(upload.id, url);
  // A team's file stays, since its path came from the caller.
  if (upload.temporary) DeleteFileIfExists(upload.path);
  // An editor retargeted meanwhile goes on with its new target.
  if (current) Close(1);
}

void HeadModifyForm::ShowSaveFailed() {
  ShowMsgBox(GetHWND(), LangText(L"STRID_HEAD_MODIFY_SAVE_FAILED"), LangText(L"STRID_HEAD_MODIFY_TITLE"),
             LangText(L"STRING_OK"), L"", ToWeakCallback([this](MsgBoxRet ret) { OnMsgBoxResult(ret); }));
  DeleteFileIfExists(saved_path_);
}

// Closes at once without a picture and asks first when there is one. While a layout is pending the
// request is stored, and ApplyImageLayout repeats it when the load ends; further requests until
// then are ignored.
void HeadModifyForm::RequestClose() {
  if (close_requested_) return;
  if (layout_pending_) {
    close_requested_ = true;
    return;
  }
  if (view_ && view_->HasImage()) {
    ShowMsgBox(GetHWND(), LangText(L"STRID_HEAD_MODIFY_CLOSE_TIP"), LangText(L"STRID_HEAD_MODIFY_TITLE"),
               LangText(L"STRID_HEAD_MODIFY_GIVEUP_MODIFY"), LangText(L"STRID_HEAD_MODIFY_CONTINUE_MODIFY"),
               ToWeakCallback([this](MsgBoxRet ret) { OnMsgBoxResult(ret); }));
    return;
  }
  // Giving up closes with 0, a completed upload with 1.
  Close(0);
}

void HeadModifyForm::OnMsgBoxResult(int result) {
  if (result == 0) Close(0);
}

LRESULT HeadModifyForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // Escape and Alt+F4 go through RequestClose instead of the default handling, so the question
  // about an unsaved picture is not bypassed.
  if ((message == WM_KEYDOWN && wparam == VK_ESCAPE) || (message == WM_SYSKEYDOWN && wparam == VK_F4)) {
    RequestClose();
    return 0;
  }
  if (message == WM_SYSCOMMAND) {
    // Windows uses the low four bits of this parameter internally, so they are masked off before
    // comparing: 0xF022 still counts as SC_MINIMIZE, 0xF020.
    if ((wparam & 0xFFF0) == SC_MINIMIZE) {
      RememberFrame();
    } else if ((wparam & 0xFFF0) == SC_RESTORE && ::IsIconic(GetHWND()) && frame_ && LastFrame().size > 0) {
      // Applied only when coming back from the minimized state, and before the base class
      // processes the restore.
      SetFrame(LastFrame().offset.x, LastFrame().offset.y, LastFrame().size);
    }
  }
  return WindowEx::HandleMessage(message, wparam, lparam);
}

}  // namespace vel_comp
