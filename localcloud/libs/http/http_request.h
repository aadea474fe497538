// One request of "vel_tools_http.dll": what the caller set up, and running it
// over WinHTTP on a thread of the library's own. https always validates the
// server's certificate.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "localcloud/libs/common/proxy_handshake.h"
#include "localcloud/libs/include/localcloud/vel_tools_http_api.h"

namespace localcloud {

class HttpRequest {
 public:
  HttpRequest(std::string url, std::string body, vel_http_complete_cb complete, const void* user_data);

  void AddHeader(const std::string& name, const std::string& value) { headers_.emplace_back(name, value); }
  void SetPost() { post_ = true; }
  void SetDownload(const std::string& path, int64_t range_start) {
    download_path_ = path;
    range_start_ = range_start;
  }
  void SetProgress(vel_http_progress_cb cb, const void* ud) { progress_ = {cb, ud}; }
  void SetSpeed(vel_http_speed_cb cb, const void* ud) { speed_ = {cb, ud}; }
  void SetTransfer(vel_http_transfer_cb cb, const void* ud) { transfer_ = {cb, ud}; }
  void SetTimeout(int ms) { timeout_ms_ = ms > 0 ? ms : timeout_ms_; }
  void SetLowSpeed(int bytes_per_second, int seconds) {
    low_speed_limit_ = bytes_per_second;
    low_speed_time_ = seconds;
  }
  // HTTP (type 1) through WinHTTP, SOCKS through a SocksBridge.
  void SetProxy(ProxySetting proxy) { proxy_ = std::move(proxy); }

  // Runs the request to its end and calls the completion callback once.
  void Run();
  // Aborts a running request from another thread.
  void Cancel();

 private:
  template <typename Fn>
  struct Cb {
    Fn fn = nullptr;
    const void* user_data = nullptr;
  };

  // Returns the HTTP status, or 0 when no answer came; fills body or the file.
  int Perform(std::string* body, std::string* error);
  void Complete(bool ok, int status, const std::string& body);

  std::string url_;
  std::string body_;
  bool post_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string download_path_;
  int64_t range_start_ = -1;
  int timeout_ms_ = 30000;
  int low_speed_limit_ = 0;
  int low_speed_time_ = 0;
  ProxySetting proxy_;
  Cb<vel_http_complete_cb> complete_;
  Cb<vel_http_progress_cb> progress_;
  Cb<vel_http_speed_cb> speed_;
  Cb<vel_http_transfer_cb> transfer_;

  std::mutex handle_mutex_;
  void* request_handle_ = nullptr;  // HINTERNET while sending and receiving
  std::atomic<bool> cancelled_{false};
};

}  // namespace localcloud
