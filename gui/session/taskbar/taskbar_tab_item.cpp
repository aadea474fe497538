/*
 * Runs the proxy window behind one taskbar tab: its messages become calls to the manager, and the
 * bitmaps that come back are passed to the Desktop Window Manager. Requests are answered only
 * while a manager is set, which happens on registration. The object must live on the heap, because
 * it deletes itself once its window is gone.
 */
#include "gui/session/taskbar/taskbar_tab_item.h"

#include "gui/session/taskbar/dwm_util.h"
#include "gui/session/taskbar/taskbar_manager.h"

namespace vel_comp {

namespace {

const DWORD kForceIconicRepresentation = 7;  // DWMWA_FORCE_ICONIC_REPRESENTATION
const DWORD kHasIconicBitmap = 10;           // DWMWA_HAS_ICONIC_BITMAP

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  if (!bitmap || !::GetObjectW(bitmap, sizeof(info), &info)) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

}  // namespace

const wchar_t TaskbarTabItem::kClassName[] = L"Vel.TaskbarItem";

TaskbarTabItem::TaskbarTabItem(ui::Control* box) : supported_(IsWindows7OrLater()), box_(box) {}

void TaskbarTabItem::Init(const std::wstring& session_id) {
  // A second call does nothing, as the window already exists.
  if (!supported_ || GetHWND()) return;
  if (!Create(nullptr, session_id.c_str(), 0, 0, false)) return;
  dwm::SetWindowAttribute(GetHWND(), kHasIconicBitmap, TRUE);
  dwm::SetWindowAttribute(GetHWND(), kForceIconicRepresentation, TRUE);
}

void TaskbarTabItem::Destroy() {
  // Both pointers are cleared first, so messages sent during destruction reach neither box nor
  // manager. Without a window no final message would come, hence the direct delete. The caller
  // must not use the object afterwards.
  box_ = nullptr;
  taskbar_manager_ = nullptr;
  if (GetHWND()) {
    ::DestroyWindow(GetHWND());
  } else {
    delete this;
  }
}

LRESULT TaskbarTabItem::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      // Deactivation is left to the base class.
      if (wparam == 0) break;
      if (registered()) taskbar_manager_->OnTabItemActive(*this);
      return 0;
    case WM_CLOSE:
      // The thumbnail's close button: the box closes; the window stays
      // until the box destroys it.
      if (registered()) taskbar_manager_->OnTabItemClose(*this);
      return 0;
    case WM_DWMSENDICONICTHUMBNAIL:
      if (registered()) {
        // The high word is the maximum width, the low word the maximum height: 0x00C80078 asks for
        // 200 x 120.
        HBITMAP bitmap = taskbar_manager_->GenerateBoxThumbnail(box_, HIWORD(lparam), LOWORD(lparam));
        last_thumbnail_size_ = BitmapSize(bitmap);
        dwm::SetIconicThumbnail(GetHWND(), bitmap, 0);
        // The generator hands over ownership, so skipping this would leak a bitmap per request.
        if (bitmap) ::DeleteObject(bitmap);
      }
      return 0;
    case WM_DWMSENDICONICLIVEPREVIEWBITMAP:
      if (registered()) {
        HBITMAP bitmap = taskbar_manager_->GenerateBoxPreview(box_);
        last_preview_size_ = BitmapSize(bitmap);
        dwm::SetIconicLivePreviewBitmap(GetHWND(), bitmap, nullptr, 0);
        if (bitmap) ::DeleteObject(bitmap);
      }
      return 0;
    default:
      break;
  }
  return ui::Window::HandleMessage(message, wparam, lparam);
}

void TaskbarTabItem::OnFinalMessage(HWND hwnd) {
  ui::Window::OnFinalMessage(hwnd);
  delete this;
}

}  // namespace vel_comp
