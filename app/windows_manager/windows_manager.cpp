/*
 * Keeps the open windows in a map of maps, class name first and window id second, and answers
 * lookups from it. The pointers are not owned: windows enter and remove themselves, and an entry
 * must go before its object is deleted, since lookups call into the object to check its handle.
 * Entries without a native window are passed over, not removed.
 */
#include "app/windows_manager/windows_manager.h"

#include "base/log/log.h"

namespace vel_comp {

namespace {

// Must match the class name under which the forms register, or GetAllChatroomForms returns an
// empty list.
const wchar_t kChatroomFormClassName[] = L"ChatroomForm";

}  // namespace

WindowsManager* WindowsManager::GetInstance() {
  static WindowsManager instance;
  return &instance;
}

bool WindowsManager::IsLive(WindowEx* window) {
  // Reads the handle from the object, so the pointer must be null or still valid.
  return window != nullptr && ::IsWindow(window->GetHWND());
}

bool WindowsManager::RegisterWindow(WindowEx* window, const std::wstring& class_name,
                                    const std::wstring& window_id) {
  if (registration_closed_)
    return false;
  // Creates the inner map on first use. It stays when its last window leaves, so a known class may
  // have no windows.
  WindowsById& windows = windows_[class_name];
  if (windows.find(window_id) != windows.end()) {
    VLOG_PRO(L"The window <class name: {0}, id: {1}> has already registered !")
        << class_name << window_id;
  }
  windows[window_id] = window;
  return true;
}

void WindowsManager::UnregisterWindow(WindowEx* window, const std::wstring& class_name,
                                      const std::wstring& window_id) {
  auto by_class = windows_.find(class_name);
  if (by_class == windows_.end())
    return;
  auto entry = by_class->second.find(window_id);
  // If A and then B register under one key, the entry holds B; A's removal finds B there and
  // leaves it alone.
  if (entry != by_class->second.end() && entry->second == window)
    by_class->second.erase(entry);
}

WindowEx* WindowsManager::GetWindow(const std::wstring& class_name,
                                    const std::wstring& window_id) {
  auto by_class = windows_.find(class_name);
  if (by_class == windows_.end())
    return nullptr;
  auto entry = by_class->second.find(window_id);
  // A window is registered before its native window is created, so an entry alone does not make it
  // usable.
  if (entry == by_class->second.end() || !IsLive(entry->second))
    return nullptr;
  return entry->second;
}

WindowsManager::WindowList WindowsManager::GetWindowsByClassName(
    const std::wstring& class_name) {
  WindowList list;
  auto by_class = windows_.find(class_name);
  if (by_class == windows_.end())
    return list;
  // The map is sorted by id, which gives the list its order.
  for (const auto& entry : by_class->second) {
    if (IsLive(entry.second))
      list.push_back(entry.second);
  }
  return list;
}

WindowsManager::WindowList WindowsManager::GetAllWindows() {
  WindowList list;
  for (const auto& by_class : windows_) {
    for (const auto& entry : by_class.second) {
      if (IsLive(entry.second))
        list.push_back(entry.second);
    }
  }
  return list;
}

void WindowsManager::DestroyAllWindows() {
  // Set before the first window goes, so that code running during the destruction cannot open a
  // new one. Nothing here sets it back.
  registration_closed_ = true;
  // The handles are taken first: destroying one window may destroy and
  // delete windows it owns, so no window object is touched afterwards. A
  // handle whose window is gone meanwhile is skipped. Each window removes
  // its own entry while it handles WM_DESTROY.
  std::list<HWND> handles;
  for (WindowEx* window : GetAllWindows())
    handles.push_back(window->GetHWND());
  // The registry changes during this loop as the windows unregister, which does not disturb it,
  // since it walks the copied handles.
  for (HWND hwnd : handles) {
    if (::IsWindow(hwnd))
      ::DestroyWindow(hwnd);
  }
}

WindowEx* WindowsManager::FindWindowByClassAndId(const std::wstring& class_name,
                                                 const std::wstring& window_id) {
  return GetInstance()->GetWindow(class_name, window_id);
}

WindowsManager::WindowList WindowsManager::GetAllChatroomForms() {
  return GetInstance()->GetWindowsByClassName(kChatroomFormClassName);
}

}  // namespace vel_comp
