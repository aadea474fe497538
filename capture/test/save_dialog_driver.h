// A user at the file dialog that a program's window opened: waits for the
// common file dialog on the dialog runner's thread, reads the proposed
// name, types the target path and confirms. The dialog may belong to this
// test program or to a client in a process of its own.
#ifndef CAPTURE_TEST_SAVE_DIALOG_DRIVER_H_
#define CAPTURE_TEST_SAVE_DIALOG_DRIVER_H_

#include <windows.h>

#include <string>

namespace capture_test {

// The visible file dialog of this process not owned by `ui_thread`, or null
// after about half a minute.
HWND FindFileDialog(DWORD ui_thread);
// The visible file dialog of the process `process_id`, or null after about
// half a minute.
HWND FindFileDialogOfProcess(DWORD process_id);

// The file name the dialog proposes in its name box.
std::wstring ProposedFileName(HWND dialog);

// Types `target` into the dialog's name box and confirms; `proposed`
// receives the dialog's default file name. False when the dialog stayed
// open.
bool ChooseInFileDialog(HWND dialog, const std::wstring& target, std::wstring* proposed);

// Types `path` into the dialog's name box key by key, as a user does, and
// presses Enter. False when the dialog stayed open.
bool TypeInFileDialog(HWND dialog, const std::wstring& path);

// Saves (or opens) through this process's open dialog under `target`. False
// when no dialog came or it stayed open.
bool SaveThroughFileDialog(DWORD ui_thread, const std::wstring& target, std::wstring* proposed);

}  // namespace capture_test

#endif  // CAPTURE_TEST_SAVE_DIALOG_DRIVER_H_
