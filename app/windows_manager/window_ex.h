// The base of the application's own forms. It adds to the toolkit's window
// base registration with the windows manager for the window's native life,
// the Escape rule, protection against closing while a modal dialog owned by
// the window has disabled it, bringing the window back to the user, the
// taskbar title and the bottom-right placement of pop-ups.
#ifndef APP_WINDOWS_MANAGER_WINDOW_EX_H_
#define APP_WINDOWS_MANAGER_WINDOW_EX_H_

#include <windows.h>

#include <string>

#include "ui/core/window_impl_base.h"

namespace vel_comp {

class WindowEx : public ui::WindowImplBase {
 public:
  WindowEx() = default;
  ~WindowEx() override = default;

  // Registers under (class name, window id), then creates the native window;
  // null without creating anything when the windows manager refuses.
  HWND Create(HWND parent, const wchar_t* name, DWORD style, DWORD ex_style,
              bool layered = true, const RECT& rc = RECT{0, 0, 0, 0}) override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

  // Escape hook: leave |handled| false to let Escape close the window.
  virtual void OnEsc(BOOL& handled);
  // The id under which the window registers: its class name for a form
  // that is open at most once, an id of its own otherwise.
  virtual std::wstring GetWindowId() const = 0;
  // Restores a minimised window, else brings it to the foreground.
  virtual void ActiveWindow();
  virtual void SetTaskbarTitle(const std::wstring& title);

  // The position that puts the window flush with the bottom-right corner of
  // its monitor's work area.
  POINT GetBottomRightPosition();
};

}  // namespace vel_comp

#endif  // APP_WINDOWS_MANAGER_WINDOW_EX_H_
