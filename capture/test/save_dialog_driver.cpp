#include "capture/test/save_dialog_driver.h"

namespace capture_test {

HWND FindFileDialog(DWORD ui_thread) {
  for (int round = 0; round < 1000; ++round) {
    HWND hwnd = nullptr;
    while ((hwnd = ::FindWindowExW(nullptr, hwnd, L"#32770", nullptr)) != nullptr) {
      DWORD process = 0;
      if (::GetWindowThreadProcessId(hwnd, &process) != ui_thread && process == ::GetCurrentProcessId() &&
          ::IsWindowVisible(hwnd))
        return hwnd;
    }
    ::Sleep(10);
  }
  return nullptr;
}

bool SaveThroughFileDialog(DWORD ui_thread, const std::wstring& target, std::wstring* proposed) {
  const HWND dialog = FindFileDialog(ui_thread);
  if (!dialog)
    return false;
  HWND name_box = ::GetDlgItem(dialog, 0x47c);
  if (!name_box)
    name_box = ::GetDlgItem(dialog, 0x480);
  if (!name_box)
    return false;
  wchar_t name[MAX_PATH] = {};
  ::GetWindowTextW(name_box, name, MAX_PATH);
  if (proposed)
    *proposed = name;
  // A dialog still setting itself up may drop the first try: the user tries
  // again while it stays open.
  for (int attempt = 0; attempt < 5 && ::IsWindow(dialog); ++attempt) {
    ::SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int wait = 0; wait < 200 && ::IsWindow(dialog); ++wait) ::Sleep(10);
  }
  return !::IsWindow(dialog);
}

}  // namespace capture_test
