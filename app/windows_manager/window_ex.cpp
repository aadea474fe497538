/*
 * Ties a form's entry in the windows manager to its native window and adds the forms' shared
 * handling of closing, Escape and activation. Create registers first and OnDestroy unregisters,
 * both with the class name and id that the form reports, so these must not change in between, or a
 * stale pointer stays in the registry.
 */
#include "app/windows_manager/window_ex.h"

#include "app/windows_manager/windows_manager.h"

namespace vel_comp {

HWND WindowEx::Create(HWND parent, const wchar_t* name, DWORD style, DWORD ex_style,
                      bool layered, const RECT& rc) {
  if (!WindowsManager::GetInstance()->RegisterWindow(this, GetWindowClassName(), GetWindowId()))
    return nullptr;
  return ui::WindowImplBase::Create(parent, name, style, ex_style, layered, rc);
}

LRESULT WindowEx::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // Only WM_CLOSE is held back; a direct DestroyWindow still works on a disabled window.
  if (message == WM_CLOSE && !::IsWindowEnabled(hwnd_)) {
    // A modal dialog owned by this window is open: stay, and come forward.
    ::SetForegroundWindow(hwnd_);
    return 0;
  }
  if (message == WM_KILLFOCUS) {
    KillFocus();
  } else if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
    // A form that sets this in OnEsc stays open; the key message goes on to the toolkit in either
    // case.
    BOOL handled = FALSE;
    OnEsc(handled);
    if (!handled)
      Close(1);
  }
  return ui::WindowImplBase::HandleMessage(message, wparam, lparam);
}

LRESULT WindowEx::OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  WindowsManager::GetInstance()->UnregisterWindow(this, GetWindowClassName(), GetWindowId());
  // Left false so that the toolkit carries on with its own handling of the message.
  handled = false;
  return 0;
}

void WindowEx::OnEsc(BOOL& handled) { handled = FALSE; }

void WindowEx::ActiveWindow() {
  if (!::IsWindow(hwnd_))
    return;
  if (::IsIconic(hwnd_))
    ::ShowWindow(hwnd_, SW_RESTORE);
  else
    ::SetForegroundWindow(hwnd_);
}

void WindowEx::SetTaskbarTitle(const std::wstring& title) { ::SetWindowTextW(hwnd_, title.c_str()); }

POINT WindowEx::GetBottomRightPosition() {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT window_rect = {};
  ::GetWindowRect(hwnd_, &window_rect);
  POINT position;
  // With a work area ending at 1920, 1040 and a window of 300 by 200, the position is 1620, 840.
  position.x = monitor.rcWork.right - (window_rect.right - window_rect.left);
  position.y = monitor.rcWork.bottom - (window_rect.bottom - window_rect.top);
  return position;
}

}  // namespace vel_comp
