// The vendor's HTTP client library "vel_tools_http.dll". Its callbacks run
// on the library's own thread; callers move their results to the UI thread
// themselves.
#ifndef SDK_HTTP_TOOL_H_
#define SDK_HTTP_TOOL_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vel_http {

typedef void* HttpRequestHandle;

typedef std::function<void(bool success, int http_status, const std::string& body)>
    CompletedCallback;
typedef std::function<void(double, double, double, double)> ProgressCallback;
typedef std::function<void(double, double)> SpeedCallback;
typedef std::function<void(double, double, double, double)> TransferCallback;

// The proxy every new request applies; the proxy window writes it.
struct ProxySetting {
  int32_t type = 0;  // 0: no proxy
  std::string host;
  uint16_t port = 0;
  std::string user;
  std::string password;
};
ProxySetting& GlobalProxy();

// Loads the library and resolves its functions, then initialises it. When
// the library or one of its functions is missing, nothing is initialised
// and every request fails at once.
void Init();
// Whether Init found the library complete.
bool IsAvailable();

class HttpRequest {
 public:
  // |body| and |body_size|: a JSON or form text. Every callback may be
  // empty; |completed| runs once, on the library's thread.
  HttpRequest(const std::string& url, const char* body, size_t body_size,
              const CompletedCallback& completed,
              const ProgressCallback& progress = ProgressCallback(),
              const SpeedCallback& speed = SpeedCallback(),
              const TransferCallback& transfer = TransferCallback());

  // Applies the global proxy to this request.
  void SetProxy();
  void AddHeader(const std::string& name, const std::string& value);
  // Makes the request a POST of a form body.
  void SetMethodAsPost();
  // Starts the request. Without the library the completion runs at once,
  // on the calling thread, with (false, 0, "").
  void Post();

  HttpRequestHandle handle() const { return handle_; }

 private:
  HttpRequestHandle handle_;
  CompletedCallback failed_completion_;  // kept only when the library is missing
};

}  // namespace vel_http

#endif  // SDK_HTTP_TOOL_H_
