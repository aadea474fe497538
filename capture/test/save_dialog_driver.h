// A user at the save dialog that a test program's window opened: waits for
// the common file dialog on the dialog runner's thread, reads the proposed
// name, types the target path and confirms.
#ifndef CAPTURE_TEST_SAVE_DIALOG_DRIVER_H_
#define CAPTURE_TEST_SAVE_DIALOG_DRIVER_H_

#include <windows.h>

#include <string>

namespace capture_test {

// The visible file dialog of this process not owned by `ui_thread`, or null
// after about ten seconds.
HWND FindFileDialog(DWORD ui_thread);

// Saves through the open dialog under `target`; `proposed` receives the
// dialog's default file name. False when no dialog came or it stayed open.
bool SaveThroughFileDialog(DWORD ui_thread, const std::wstring& target, std::wstring* proposed);

}  // namespace capture_test

#endif  // CAPTURE_TEST_SAVE_DIALOG_DRIVER_H_
