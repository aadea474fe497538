/*
 * Keeps a single capture running and owns the life of its PNG. StartCapture stores the callback
 * and opens the window; EndCapture reports the path, then deletes the file unless
 * KeepWhileOnClipboard has listed it.
 */
#include "capture/capture_manager.h"

#include <algorithm>

#include "capture/capture_window.h"

CaptureManager* CaptureManager::GetInstance() {
  // Destroyed at exit, deleting any file still kept for the clipboard.
  static CaptureManager instance;
  return &instance;
}

CaptureManager::~CaptureManager() { PurgeClipboardFiles(true); }

bool CaptureManager::StartCapture(const std::wstring& user_data_folder, const std::wstring& send_info,
                                  const CaptureCallback& callback) {
  if (running_)
    return false;
  PurgeClipboardFiles(false);
  running_ = true;
  callback_ = callback;
  CaptureWindow* window = new CaptureWindow(user_data_folder);
  window->SetSendInfo(send_info);
  window_ = window;
  if (!window->Create(nullptr, L"CaptureWindow", WS_POPUP, 0, false)) {
    // The window never existed: no final message will end the capture.
    window_ = nullptr;
    delete window;
    running_ = false;
    return false;
  }
  ::ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
  return true;
}

bool CaptureManager::EndCapture(const std::wstring& path) {
  if (!running_)
    return false;
  running_ = false;
  window_ = nullptr;
  // Copied to a local, with running_ already false, so a callback that starts the next capture and
  // overwrites callback_ does not replace the function being run.
  CaptureCallback callback = callback_;
  if (callback)
    callback(!path.empty(), path);
  if (!path.empty() &&
      std::find(clipboard_files_.begin(), clipboard_files_.end(), path) == clipboard_files_.end())
    ::DeleteFileW(path.c_str());
  return static_cast<bool>(callback);
}

void CaptureManager::KeepWhileOnClipboard(const std::wstring& path) {
  // Files from an earlier capture go whatever the sequence number says, since the clipboard now
  // names the new file.
  PurgeClipboardFiles(true);
  clipboard_files_.push_back(path);
  clipboard_sequence_ = ::GetClipboardSequenceNumber();
}

void CaptureManager::PurgeClipboardFiles(bool all) {
  // Windows raises this number with each clipboard change, so an equal number means the kept file
  // is still on offer.
  if (!all && ::GetClipboardSequenceNumber() == clipboard_sequence_)
    return;
  for (const std::wstring& file : clipboard_files_) ::DeleteFileW(file.c_str());
  clipboard_files_.clear();
}
