// Starts and ends screenshots: one capture window at a time, whose result
// (success, path of the PNG) goes to the caller's callback. Nothing of a
// screenshot stays on disk once the window is gone, except what the user
// saved, and a sent file while the clipboard still offers it.
#ifndef CAPTURE_CAPTURE_MANAGER_H_
#define CAPTURE_CAPTURE_MANAGER_H_

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CaptureWindow;

class CaptureManager {
 public:
  // (a screenshot was sent, its PNG file); the file goes away after the
  // callback returns, so a callback that keeps it copies it.
  typedef std::function<void(bool, const std::wstring&)> CaptureCallback;

  static CaptureManager* GetInstance();

  // Opens the capture window for the account's data folder (ending in a
  // separator); false while a capture runs or when the window fails.
  bool StartCapture(const std::wstring& user_data_folder, const std::wstring& send_info,
                    const CaptureCallback& callback);
  // Reports the result (path empty: nothing sent); false when no capture ran.
  bool EndCapture(const std::wstring& path);
  bool IsCapturing() const { return running_; }
  CaptureWindow* GetCaptureWindow() const { return window_; }

  // The sent file named on the clipboard stays until the clipboard changes.
  void KeepWhileOnClipboard(const std::wstring& path);
  // Deletes the kept files that the clipboard no longer names (all of them
  // with `all`).
  void PurgeClipboardFiles(bool all);

 private:
  CaptureManager() = default;
  ~CaptureManager();

  bool running_ = false;
  CaptureCallback callback_;
  CaptureWindow* window_ = nullptr;
  std::vector<std::wstring> clipboard_files_;
  DWORD clipboard_sequence_ = 0;
};

#endif  // CAPTURE_CAPTURE_MANAGER_H_
