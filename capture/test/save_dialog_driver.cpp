#include "capture/test/save_dialog_driver.h"

#include <functional>

namespace capture_test {
namespace {

bool IsEdit(HWND hwnd) {
  wchar_t name[16] = {};
  return hwnd && ::GetClassNameW(hwnd, name, 16) && ::lstrcmpiW(name, L"Edit") == 0;
}

// The first edit in |parent| or below it, or null.
HWND EditIn(HWND parent) {
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (IsEdit(child)) return child;
    if (HWND found = EditIn(child)) return found;
  }
  return nullptr;
}

// The edit of the dialog's file name box (an edit, or the one inside a
// combo box), or null.
HWND NameEdit(HWND dialog) {
  HWND box = ::GetDlgItem(dialog, 0x47c);
  if (!box) box = ::GetDlgItem(dialog, 0x480);
  if (!box) return nullptr;
  return IsEdit(box) ? box : EditIn(box);
}

// The first visible common file dialog (one with its name box made) whose
// thread and process |wanted| accepts, looked for during about half a
// minute.
HWND WaitForDialog(const std::function<bool(DWORD thread, DWORD process)>& wanted) {
  for (int round = 0; round < 3000; ++round) {
    HWND hwnd = nullptr;
    while ((hwnd = ::FindWindowExW(nullptr, hwnd, L"#32770", nullptr)) != nullptr) {
      DWORD process = 0;
      const DWORD thread = ::GetWindowThreadProcessId(hwnd, &process);
      if (wanted(thread, process) && ::IsWindowVisible(hwnd) && NameEdit(hwnd))
        return hwnd;
    }
    ::Sleep(10);
  }
  return nullptr;
}

// Asked of the window itself: GetWindowText does not read a control of
// another process.
std::wstring TextOf(HWND hwnd) {
  wchar_t text[1024] = {};
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
  return text;
}

// Waits up to about two seconds for |dialog| to close.
bool WaitForClose(HWND dialog) {
  for (int wait = 0; wait < 200 && ::IsWindow(dialog); ++wait) ::Sleep(10);
  return !::IsWindow(dialog);
}

}  // namespace

HWND FindFileDialog(DWORD ui_thread) {
  const DWORD self = ::GetCurrentProcessId();
  return WaitForDialog([&](DWORD thread, DWORD process) { return thread != ui_thread && process == self; });
}

HWND FindFileDialogOfProcess(DWORD process_id) {
  return WaitForDialog([&](DWORD, DWORD process) { return process == process_id; });
}

std::wstring ProposedFileName(HWND dialog) {
  const HWND edit = dialog ? NameEdit(dialog) : nullptr;
  return edit ? TextOf(edit) : std::wstring();
}

bool ChooseInFileDialog(HWND dialog, const std::wstring& target, std::wstring* proposed) {
  if (!dialog)
    return false;
  HWND name_box = ::GetDlgItem(dialog, 0x47c);
  if (!name_box)
    name_box = ::GetDlgItem(dialog, 0x480);
  if (!name_box)
    return false;
  if (proposed)
    *proposed = ProposedFileName(dialog);
  // A dialog still setting itself up may drop the first try: the user tries
  // again while it stays open.
  for (int attempt = 0; attempt < 15 && ::IsWindow(dialog); ++attempt) {
    ::SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    if (WaitForClose(dialog)) break;
  }
  return !::IsWindow(dialog);
}

bool TypeInFileDialog(HWND dialog, const std::wstring& path) {
  const HWND edit = dialog ? NameEdit(dialog) : nullptr;
  if (!edit) return false;
  // A dialog still setting itself up may put its own name into the box
  // after the user typed: the user then types the path again.
  for (int attempt = 0; attempt < 15 && ::IsWindow(dialog); ++attempt) {
    // The keys go to the dialog's thread in order, each handled before the
    // next is sent; typing replaces what the box holds.
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t ch : path) ::SendMessageW(edit, WM_CHAR, ch, 1);
    if (TextOf(edit) != path) continue;
    // Enter goes through the dialog's own message loop, which makes it its
    // default button.
    ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    ::PostMessageW(edit, WM_KEYUP, VK_RETURN, 0xC0000001);
    if (WaitForClose(dialog)) return true;
  }
  return !::IsWindow(dialog);
}

bool SaveThroughFileDialog(DWORD ui_thread, const std::wstring& target, std::wstring* proposed) {
  return ChooseInFileDialog(FindFileDialog(ui_thread), target, proposed);
}

}  // namespace capture_test
