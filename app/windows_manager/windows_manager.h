// The registry of the application's open windows, keyed by window class
// name and window id. Every vel_comp::WindowEx enters it when it creates its
// native window and leaves it on WM_DESTROY. Callers find windows here to
// bring them to the front or open them once; on logout every window is
// destroyed and no further window may register. Used on the UI thread only.
#ifndef APP_WINDOWS_MANAGER_WINDOWS_MANAGER_H_
#define APP_WINDOWS_MANAGER_WINDOWS_MANAGER_H_

#include <windows.h>

#include <list>
#include <map>
#include <string>

#include "app/windows_manager/window_ex.h"

namespace vel_comp {

class WindowsManager {
 public:
  typedef std::list<WindowEx*> WindowList;

  static WindowsManager* GetInstance();

  WindowsManager() = default;
  virtual ~WindowsManager() = default;
  WindowsManager(const WindowsManager&) = delete;
  WindowsManager& operator=(const WindowsManager&) = delete;

  // False once DestroyAllWindows has run. A second window under the same
  // class name and id is logged and replaces the first.
  bool RegisterWindow(WindowEx* window, const std::wstring& class_name,
                      const std::wstring& window_id);
  // Removes the entry only when it holds |window|: a window replaced by a
  // newer one under the same key does not take the newer one's entry away.
  void UnregisterWindow(WindowEx* window, const std::wstring& class_name,
                        const std::wstring& window_id);

  // The registered window while its native window exists, else null.
  WindowEx* GetWindow(const std::wstring& class_name, const std::wstring& window_id);
  // Live windows of one class in window-id order.
  WindowList GetWindowsByClassName(const std::wstring& class_name);
  // Live windows ordered by class name, then window id.
  WindowList GetAllWindows();

  // Closes registration for the rest of the process and destroys every
  // registered window (no close confirmation, no animation).
  void DestroyAllWindows();
  bool IsRegistrationClosed() const { return registration_closed_; }

  static WindowEx* FindWindowByClassAndId(const std::wstring& class_name,
                                          const std::wstring& window_id);
  static WindowList GetAllChatroomForms();

  // Brings the window of |window_id| to the front, or creates, centres and
  // shows a new WindowType when there is none. Null after logout, when no
  // window may open.
  template <typename WindowType>
  static WindowType* ShowOrActivate(const std::wstring& window_id) {
    WindowsManager* manager = GetInstance();
    WindowType* window =
        static_cast<WindowType*>(manager->GetWindow(WindowType::kClassName, window_id));
    if (window) {
      window->ActiveWindow();
      return window;
    }
    if (manager->IsRegistrationClosed())
      return nullptr;
    window = new WindowType();
    window->Create(nullptr, WindowType::kClassName,
                   WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, true);
    window->CenterWindow();
    if (::IsWindow(window->GetHWND()))
      ::ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
    return window;
  }

 private:
  static bool IsLive(WindowEx* window);

  typedef std::map<std::wstring, WindowEx*> WindowsById;
  std::map<std::wstring, WindowsById> windows_;
  bool registration_closed_ = false;
};

}  // namespace vel_comp

#endif  // APP_WINDOWS_MANAGER_WINDOWS_MANAGER_H_
