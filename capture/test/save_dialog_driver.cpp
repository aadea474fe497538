#include "capture/test/save_dialog_driver.h"

#include <functional>

namespace capture_test {
namespace {

// The first visible common dialog whose thread and process |wanted| accepts,
// looked for during about half a minute.
HWND WaitForDialog(const std::function<bool(DWORD thread, DWORD process)>& wanted) {
  for (int round = 0; round < 3000; ++round) {
    HWND hwnd = nullptr;
    while ((hwnd = ::FindWindowExW(nullptr, hwnd, L"#32770", nullptr)) != nullptr) {
      DWORD process = 0;
      const DWORD thread = ::GetWindowThreadProcessId(hwnd, &process);
      if (wanted(thread, process) && ::IsWindowVisible(hwnd))
        return hwnd;
    }
    ::Sleep(10);
  }
  return nullptr;
}

}  // namespace

HWND FindFileDialog(DWORD ui_thread) {
  const DWORD self = ::GetCurrentProcessId();
  return WaitForDialog([&](DWORD thread, DWORD process) { return thread != ui_thread && process == self; });
}

HWND FindFileDialogOfProcess(DWORD process_id) {
  return WaitForDialog([&](DWORD, DWORD process) { return process == process_id; });
}

bool ChooseInFileDialog(HWND dialog, const std::wstring& target, std::wstring* proposed) {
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
  for (int attempt = 0; attempt < 15 && ::IsWindow(dialog); ++attempt) {
    ::SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int wait = 0; wait < 200 && ::IsWindow(dialog); ++wait) ::Sleep(10);
  }
  return !::IsWindow(dialog);
}

bool SaveThroughFileDialog(DWORD ui_thread, const std::wstring& target, std::wstring* proposed) {
  return ChooseInFileDialog(FindFileDialog(ui_thread), target, proposed);
}

}  // namespace capture_test
