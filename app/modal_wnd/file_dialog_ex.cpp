/*
 * Fills an OPENFILENAMEW, runs the Windows open or save dialog with it and turns the outcome into
 * tasks for the UI thread. The setters write to buffers the structure points at, so they belong
 * before a Show call. That call stores the callback and the kind and passes the object to the
 * runner, whose thread enters SyncShowModal. A cancelled dialog reports too, with result 0.
 */
#include "app/modal_wnd/file_dialog_ex.h"

#include <string.h>
#include <wchar.h>

#include "app/modal_wnd/async_modal_runner.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"

CFileDialogEx::CFileDialogEx() {
  ::ZeroMemory(&ofn, sizeof(ofn));
  ::ZeroMemory(default_extension, sizeof(default_extension));
  ::ZeroMemory(file_name, sizeof(file_name));
  ::ZeroMemory(filter_, sizeof(filter_));
  ofn.lStructSize = sizeof(ofn);
  ofn.Flags = OFN_EXPLORER | OFN_EXTENSIONDIFFERENT | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
              OFN_OVERWRITEPROMPT;
  ofn.nMaxFile = kFileBufferSize;
  // These pointers lead into the object itself, so text written later to filter_ or
  // default_extension reaches the dialog without another change to ofn.
  ofn.lpstrFile = file_name;
  ofn.lpstrFilter = filter_;
  ofn.lpstrDefExt = default_extension;
}

CFileDialogEx::~CFileDialogEx() = default;

void CFileDialogEx::SetFilter(const std::map<std::wstring, std::wstring>& filters) {
  std::wstring list;
  for (const auto& filter : filters) {
    // Adding the character L'\0' appends a real zero: "Images" with "*.png" takes 6 + 1 + 5 + 1 =
    // 13 characters.
    std::wstring entry = filter.first + L'\0' + filter.second + L'\0';
    // The list ends with one more zero; entries that would not fit go.
    if (list.size() + entry.size() + 1 > static_cast<size_t>(kFilterBufferSize))
      break;
    list += entry;
  }
  list += L'\0';
  ::ZeroMemory(filter_, sizeof(filter_));
  memcpy(filter_, list.data(), list.size() * sizeof(wchar_t));
}

void CFileDialogEx::SetFileName(const std::wstring& name) {
  ::ZeroMemory(file_name, sizeof(file_name));
  // copy() writes no terminator; the zeroed buffer and the last slot, left free, provide it.
  name.copy(file_name, kFileBufferSize - 1);
}

void CFileDialogEx::SetMultiSelect() {
  multi_select_buffer_.reset(new (std::nothrow) wchar_t[kMultiSelectBufferSize]());
  if (multi_select_buffer_) {
    ofn.lpstrFile = multi_select_buffer_.get();
    ofn.nMaxFile = kMultiSelectBufferSize;
  } else {
    ofn.lpstrFile = file_name;
    ofn.nMaxFile = kFileBufferSize;
  }
}

bool CFileDialogEx::ShowOpenDialogAsync(const FileDialogCallback& callback) {
  // Stored before DoModal, because SyncShowModal reads both on the runner's thread.
  callback_ = callback;
  kind_ = kOpen;
  return AsyncModalRunnerManager::GetInstance()->DoModal(this);
}

bool CFileDialogEx::ShowSaveDialogAsync(const FileDialogCallback& callback) {
  callback_ = callback;
  kind_ = kSave;
  return AsyncModalRunnerManager::GetInstance()->DoModal(this);
}

void CFileDialogEx::SyncShowModal() {
  if (kind_ == kOpen) {
    BOOL result = ::GetOpenFileNameW(&ofn);
    if (ofn.Flags & OFN_ALLOWMULTISELECT)
      PostMultiSelectResults(result);
    else
      PostResult(result, std::wstring(ofn.lpstrFile, wcsnlen(ofn.lpstrFile, ofn.nMaxFile)));
  } else if (kind_ == kSave) {
    BOOL result = ::GetSaveFileNameW(&ofn);
    PostResult(result, std::wstring(ofn.lpstrFile, wcsnlen(ofn.lpstrFile, ofn.nMaxFile)));
  }
}

void CFileDialogEx::PostMultiSelectResults(BOOL result) {
  // "folder\0name\0name\0\0", or "full path\0\0" for a single file.
  const wchar_t* buffer = ofn.lpstrFile;
  const wchar_t* end = buffer + ofn.nMaxFile;
  std::wstring folder(buffer, wcsnlen(buffer, ofn.nMaxFile));
  // With "C:\pics\0a.png\0b.png\0\0" the folder has 7 characters, so the first name starts at
  // index 8 and the next at 8 + 5 + 1 = 14. A zero at index 8 would mean that the buffer holds one
  // full path, or nothing.
  const wchar_t* name = buffer + folder.size() + 1;
  if (name >= end || *name == L'\0') {
    PostResult(result, folder);
    return;
  }
  while (name < end && *name != L'\0') {
    std::wstring file(name, wcsnlen(name, end - name));
    std::wstring path = folder + L"\\" + file;
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      PostResult(result, path);
    name += file.size() + 1;
  }
}

void CFileDialogEx::PostResult(BOOL result, const std::wstring& path) {
  if (!callback_)
    return;
  // The task captures this copy instead of the object, so it does not depend on the dialog still
  // existing when it runs.
  FileDialogCallback callback = callback_;
  vbase::ThreadManager::PostTask(kThreadUI, [callback, result, path]() { callback(result, path); });
}
