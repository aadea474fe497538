// The open and save dialog: the Windows common file dialog run on a thread
// of its own (see AsyncModalRunner), so that the UI thread goes on painting
// and handling messages while the user browses. Results reach the UI thread
// as posted callbacks, one per chosen file.
//
//   CFileDialogEx* dialog = new CFileDialogEx();
//   dialog->SetFilter(filters);
//   dialog->ofn.hwndOwner = GetHWND();
//   dialog->ShowOpenDialogAsync(callback);  // the runner owns it from here
#ifndef APP_MODAL_WND_FILE_DIALOG_EX_H_
#define APP_MODAL_WND_FILE_DIALOG_EX_H_

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/modal_wnd/modal_wnd_base.h"

class CFileDialogEx : public ModalWndBase {
 public:
  // (the dialog's result, nonzero when the user confirmed; a path)
  typedef std::function<void(BOOL, std::wstring)> FileDialogCallback;

  static const int kFileBufferSize = 260;
  static const int kFilterBufferSize = 260;
  static const int kDefaultExtensionSize = 64;
  static const int kMultiSelectBufferSize = 4096;

  CFileDialogEx();
  ~CFileDialogEx() override;
  CFileDialogEx(const CFileDialogEx&) = delete;
  CFileDialogEx& operator=(const CFileDialogEx&) = delete;

  // Display name -> pattern ("*.jpg;*.png"). The dialog lists them in the
  // map's order and preselects the first. A list too long for the buffer
  // keeps the filters that fit.
  void SetFilter(const std::map<std::wstring, std::wstring>& filters);
  // The default file name, cut to the buffer.
  void SetFileName(const std::wstring& file_name);
  // Room for many chosen files; the caller also sets OFN_ALLOWMULTISELECT.
  void SetMultiSelect();

  // Hand the dialog to the modal runner, which owns it from then on; false
  // when its thread could not start (no callback is ever called then).
  bool ShowOpenDialogAsync(const FileDialogCallback& callback);
  bool ShowSaveDialogAsync(const FileDialogCallback& callback);

  // On the runner thread: runs the dialog and posts the results.
  void SyncShowModal() override;

  OPENFILENAMEW ofn;
  // Callers copy a default extension without dot ("png") into it.
  wchar_t default_extension[kDefaultExtensionSize];
  wchar_t file_name[kFileBufferSize];

 private:
  enum Kind { kNotShown = 0, kOpen = 1, kSave = 2 };

  void PostResult(BOOL result, const std::wstring& path);
  // Posts one callback per chosen file of a multi-selection that exists.
  void PostMultiSelectResults(BOOL result);

  wchar_t filter_[kFilterBufferSize];
  std::unique_ptr<wchar_t[]> multi_select_buffer_;
  int kind_ = kNotShown;
  FileDialogCallback callback_;
};

#endif  // APP_MODAL_WND_FILE_DIALOG_EX_H_
