/*
 * Registers the proxy windows of a session window's boxes with the shell's taskbar list and
 * renders the pictures they hand to the Desktop Window Manager. Init must run first, since no tab
 * is registered without a form and a taskbar list. A picture request builds a temporary BoxPicture
 * of the client area, then either scales the box's part into a thumbnail or releases the whole
 * bitmap as the preview. Tab clicks come back through the item and reach the form as a session id.
 */
#include "gui/session/taskbar/taskbar_manager.h"

#include <algorithm>

#include "base/util/unicode_conversion.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/taskbar/dwm_util.h"
#include "gui/session/taskbar/taskbar_tab_item.h"

namespace vel_comp {

namespace {

const DWORD kForceIconicRepresentation = 7;  // DWMWA_FORCE_ICONIC_REPRESENTATION
const DWORD kHasIconicBitmap = 10;           // DWMWA_HAS_ICONIC_BITMAP

// A top-down 32-bit picture of the session window's client size selected
// into a memory DC, with |box| painted into its own rectangle.
class BoxPicture {
 public:
  // The window's picture goes in first because the box is painted over it. An early return leaves
  // bits_ null, so ok() reports the failure and the destructor frees what exists by then.
  BoxPicture(SessionForm* form, ui::Control* box, bool with_window) {
    HWND hwnd = form->GetHWND();
    // The window's current size: a maximised window is painted as it is
    // laid out now, which its restored size would cut off.
    RECT client = {};
    ::GetClientRect(hwnd, &client);
    width_ = client.right - client.left;
    height_ = client.bottom - client.top;
    dc_ = ::CreateCompatibleDC(form->GetPaintDC());
    if (width_ < 1 || height_ < 1) return;
    bitmap_ = CreatePictureBitmap(width_, height_, reinterpret_cast<void**>(&bits_));
    if (!bitmap_ || !bits_) return;
    old_bitmap_ = ::SelectObject(dc_, bitmap_);
    if (with_window) CopyWindowPicture(form);
    PaintBox(box);
  }

  ~BoxPicture() {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    // After Release only the DC is left to free.
    if (old_bitmap_) ::SelectObject(dc_, old_bitmap_);
    if (bitmap_) ::DeleteObject(bitmap_);
    if (dc_) ::DeleteDC(dc_);
  }

  BoxPicture(const BoxPicture&) = delete;
  BoxPicture& operator=(const BoxPicture&) = delete;

  bool ok() const { return bits_ != nullptr; }
  HDC dc() const { return dc_; }
  // Hands the picture over to the caller.
  HBITMAP Release() {
    ::SelectObject(dc_, old_bitmap_);
    old_bitmap_ = nullptr;
    HBITMAP bitmap = bitmap_;
    bitmap_ = nullptr;
    return bitmap;
  }

 private:
  void CopyWindowPicture(SessionForm* form) {
    HBITMAP window_bitmap = form->GetBackgroundBitmap();
    if (!window_bitmap) return;
    HDC source = ::CreateCompatibleDC(dc_);
    HGDIOBJ old = ::SelectObject(source, window_bitmap);
    ::BitBlt(dc_, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
    ::SelectObject(source, old);
    ::DeleteDC(source);
  }

  void PaintBox(ui::Control* box) {
    RECT area = box->GetPos(true);
    const RECT whole = {0, 0, width_, height_};
    // Cutting the area to the client size keeps the row loops below inside the pixel buffer. A box
    // wholly outside leaves the picture as it is, with ok() still true.
    if (!::IntersectRect(&area, &area, &whole)) return;
    // The box paints over a cleared area, as in the window's own painting.
    for (int y = area.top; y < area.bottom; ++y) {
      DWORD* row = bits_ + static_cast<size_t>(y) * width_;
      std::fill(row + area.left, row + area.right, 0u);
    }
    HRGN saved_clip = ::CreateRectRgn(0, 0, 0, 0);
    const bool had_clip = ::GetClipRgn(dc_, saved_clip) == 1;
    ::IntersectClipRect(dc_, area.left, area.top, area.right, area.bottom);
    // A box whose tab is not shown is painted all the same, where the tab
    // box's layout keeps it.
    const bool was_visible = box->SetVisibleQuietly(true);
    box->Paint(dc_, area);
    box->SetVisibleQuietly(was_visible);
    ::SelectClipRgn(dc_, had_clip ? saved_clip : nullptr);
    ::DeleteObject(saved_clip);
    ::GdiFlush();
    // GDI leaves the alpha byte 0.
    for (int y = area.top; y < area.bottom; ++y) {
      // The OR keeps the colours and makes the area opaque: 0x00336699 becomes 0xFF336699. The
      // GdiFlush before it is needed so that batched drawing has reached the pixels.
      DWORD* row = bits_ + static_cast<size_t>(y) * width_;
      for (int x = area.left; x < area.right; ++x) row[x] |= 0xFF000000u;
    }
  }

  int width_ = 0;
  int height_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  DWORD* bits_ = nullptr;
};

}  // namespace

// Comparing the proportions tells which side limits. For 400 x 200 into 200 x 120, 2.0 exceeds
// 1.67, so the width is filled and the height is 200 * 200 / 400 = 100; 100 x 200 gives 60 x 120.
// A very flat or narrow picture can truncate to a side of 0.
SIZE FitPictureSize(int max_width, int max_height, int width, int height) {
  if (max_width < 1 || max_height < 1 || width < 1 || height < 1) return SIZE{0, 0};
  const double ratio = static_cast<double>(width) / height;
  if (ratio >= static_cast<double>(max_width) / max_height)
    return SIZE{max_width, static_cast<LONG>(static_cast<double>(max_width) * height / width)};
  return SIZE{static_cast<LONG>(static_cast<double>(max_height) * width / height), max_height};
}

HBITMAP CreatePictureBitmap(int width, int height, void** bits) {
  if (width < 1 || height < 1) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // The negative height makes the rows run top-down, which BoxPicture relies on when it finds row
  // y at y * width_.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * height * 4;
  void* pixels = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bits) *bits = bitmap ? pixels : nullptr;
  return bitmap;
}

TaskbarManager::~TaskbarManager() {
  if (taskbar_list_) taskbar_list_->Release();
}

void TaskbarManager::Init(SessionForm* form) {
  form_ = form;
  if (!taskbar_list_) {
    // COM must be initialised on this thread. A failure leaves the pointer null, so the next Init
    // tries again.
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList4,
                                  reinterpret_cast<void**>(&taskbar_list_)))) {
      taskbar_list_ = nullptr;
      return;
    }
    taskbar_list_->HrInit();
  }
  // The iconic pictures are asked of the tab items, which set both attributes to TRUE for their
  // own windows.
  dwm::SetWindowAttribute(form->GetHWND(), kHasIconicBitmap, FALSE);
  dwm::SetWindowAttribute(form->GetHWND(), kForceIconicRepresentation, FALSE);
}

bool TaskbarManager::RegisterTab(TaskbarTabItem& item) {
  if (!taskbar_list_ || !form_ || !item.GetHWND()) return false;
  if (taskbar_list_->RegisterTab(item.GetHWND(), form_->GetHWND()) != S_OK) return false;
  item.set_taskbar_manager(this);
  return true;
}

void TaskbarManager::UnregisterTab(TaskbarTabItem& item) {
  // Ignores an item that is already removed or belongs to another manager. The pointer is cleared
  // before the shell call, so a message arriving meanwhile finds the item unregistered.
  if (item.taskbar_manager() != this) return;
  item.set_taskbar_manager(nullptr);
  if (taskbar_list_ && item.GetHWND()) taskbar_list_->UnregisterTab(item.GetHWND());
}

void TaskbarManager::SetTabActive(TaskbarTabItem& item) {
  if (taskbar_list_ && form_ && item.taskbar_manager() == this && item.GetHWND())
    taskbar_list_->SetTabActive(item.GetHWND(), form_->GetHWND(), 0);
}

HBITMAP TaskbarManager::GenerateBoxThumbnail(ui::Control* box, int max_width, int max_height) {
  if (max_width < 1 || max_height < 1 || !box || !form_) return nullptr;
  // The picture has the full client size so that the box's window coordinates fit it unchanged.
  // The window's content is left out, as only the box's rectangle is used.
  BoxPicture picture(form_, box, false);
  if (!picture.ok()) return nullptr;
  return ResizeBitmap(max_width, max_height, picture.dc(), box->GetPos(true));
}

HBITMAP TaskbarManager::GenerateBoxPreview(ui::Control* box) {
  if (!box || !form_) return nullptr;
  BoxPicture picture(form_, box, true);
  return picture.ok() ? picture.Release() : nullptr;
}

HBITMAP TaskbarManager::ResizeBitmap(int max_width, int max_height, HDC source_dc, const RECT& source_rect) {
  if (max_width <= 0 || max_height <= 0) return nullptr;
  void* bits = nullptr;
  HBITMAP bitmap = CreatePictureBitmap(max_width, max_height, &bits);
  if (!bitmap) return nullptr;
  const int width = source_rect.right - source_rect.left, height = source_rect.bottom - source_rect.top;
  const SIZE target = FitPictureSize(max_width, max_height, width, height);
  // With a side of 0 nothing is drawn and the result stays transparent. Otherwise the picture is
  // centred: 200 x 100 in 200 x 120 starts at (0, 10).
  if (target.cx > 0 && target.cy > 0) {
    HDC dc = ::CreateCompatibleDC(source_dc);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(dc, (max_width - target.cx) / 2, (max_height - target.cy) / 2, target.cx, target.cy, source_dc,
                 source_rect.left, source_rect.top, width, height, blend);
    ::GdiFlush();
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
  return bitmap;
}

void TaskbarManager::OnTabItemActive(TaskbarTabItem& item) {
  // The cast gives null for a null box too, as after the item's Destroy.
  auto* box = dynamic_cast<SessionBox*>(item.box());
  if (box && form_) form_->ActiveSessionBox(box->GetSessionId());
}

void TaskbarManager::OnTabItemClose(TaskbarTabItem& item) {
  auto* box = dynamic_cast<SessionBox*>(item.box());
  if (box && form_) form_->CloseSessionBox(box->GetSessionId());
}

}  // namespace vel_comp
