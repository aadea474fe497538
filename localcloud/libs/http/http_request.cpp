/*
 * Carries out one HTTP request with WinHTTP on the thread that calls Run. Run calls Perform, which
 * checks proxy and address, opens the request, sends headers, compares the certificate, sends the
 * body and reads the answer into memory or a file; Complete then reports the outcome. A status of
 * 0 stands for no complete answer. Cancel may come from another thread, and it shares the request
 * handle with Perform under handle_mutex_. The set-up fields are read without a lock, so they must
 * be final before Run.
 */
#include "localcloud/libs/http/http_request.h"

#include <winsock2.h>  // before windows.h
#include <windows.h>
#include <winhttp.h>
#include <wincrypt.h>

#include <chrono>
#include <memory>

#include "localcloud/libs/common/server_trust.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/http/socks_bridge.h"

namespace localcloud {
namespace {

using Clock = std::chrono::steady_clock;

// Closes a WinHTTP handle at the end of its scope. It cannot be copied, as two owners would close
// the handle twice.
struct InternetHandle {
  HINTERNET h = nullptr;
  explicit InternetHandle(HINTERNET handle) : h(handle) {}
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
};

// Picks out the failures for which Perform adds the advice about pinning a fingerprint.
bool IsCertificateFailure(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return true;
    default:
      return false;
  }
}

// Whether the server's certificate on |request| has the pinned SHA-256
// fingerprint; the reason when not.
bool CertificateMatches(HINTERNET request, const std::string& pinned_sha256, std::string* error) {
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof(cert);
  // WinHTTP hands over a certificate context that the caller must free, which happens once its
  // fingerprint is taken.
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) || !cert) {
    *error = "refused: the server's certificate cannot be read";
    return false;
  }
  const std::string presented = DerFingerprint(cert->pbCertEncoded, cert->cbCertEncoded);
  CertFreeCertificateContext(cert);
  // The presented print has capitals and colons and the pin has neither, so it is normalized
  // before the comparison.
  if (NormalizeFingerprint(presented) == pinned_sha256) return true;
  *error = "refused: the server's certificate (SHA-256 " + presented + ") is not the one pinned in server_conf.txt";
  return false;
}

// The steady clock does not jump when the computer's time is set, so rates and time limits hold.
double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

HttpRequest::HttpRequest(std::string url, std::string body, vel_http_complete_cb complete, const void* user_data)
    : url_(std::move(url)), body_(std::move(body)), complete_{complete, user_data} {}

void HttpRequest::Cancel() {
  // Set before the lock is taken. Perform tests the flag under the same lock before it stores its
  // handle, so either Perform sees the flag or this call finds the handle.
  cancelled_ = true;
  std::lock_guard<std::mutex> lock(handle_mutex_);
  // Closing the handle makes the blocked WinHTTP call on the request's thread return.
  if (request_handle_) {
    WinHttpCloseHandle(static_cast<HINTERNET>(request_handle_));
    // Null tells Perform's way out that the handle is closed already, so it is not closed twice.
    request_handle_ = nullptr;
  }
}

void HttpRequest::Run() {
  std::string body, error;
  const int status = Perform(&body, &error);
  // 204 counts as success and 304 does not; a cancelled request fails even when a full answer
  // came.
  const bool ok = !cancelled_ && status >= 200 && status < 300;
  if (status == 0 && !error.empty()) {
    // Without an answer the body says why (a certificate that is not the service's).
    OutputDebugStringA(("vel_tools_http: " + error + "\n").c_str());
    body = error;
  }
  // The text of a download is in its file, so the callback gets an empty body, also for an answer
  // such as 404. Without a status the body is passed on, as it may hold the reason.
  Complete(ok, status, download_path_.empty() || status == 0 ? body : "");
}

void HttpRequest::Complete(bool ok, int status, const std::string& body) {
  // The body goes out as a C string without its length and is valid only during the call, so the
  // callback must copy what it keeps.
  if (complete_.fn) complete_.fn(complete_.user_data, ok, status, body.c_str());
}

// Gives the HTTP status, or 0 when the request did not run to its end; |error| then holds a reason
// for some failures and stays empty for others.
int HttpRequest::Perform(std::string* body, std::string* error) {
  const bool http_proxy = proxy_.type == kProxyHttp;
  const bool socks = IsSocksProxy(proxy_.type);
  if (proxy_.type != kProxyNone && !http_proxy && !socks) {
    *error = "proxy type not supported";
    return 0;
  }
  // Outlives the WinHTTP handles below, which it serves.
  std::unique_ptr<SocksBridge> bridge;
  if (socks) {
    bridge = std::make_unique<SocksBridge>(proxy_, timeout_ms_);
    if (!bridge->Start()) {
      *error = "cannot bridge to the SOCKS proxy";
      return 0;
    }
  }
  std::wstring url = Utf8ToWide(url_);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  wchar_t host[256] = {};
  // No part of a URL is longer than the whole, so this buffer is large enough for the path. The
  // host has room for 255 characters and the extra part for 2047; anything longer makes the split
  // fail as "bad url".
  std::wstring path_buffer(url.size() + 1, L'\0');
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUrlPath = &path_buffer[0];
  parts.dwUrlPathLength = static_cast<DWORD>(path_buffer.size());
  wchar_t extra[2048] = {};
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = 2048;
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    *error = "bad url";
    return 0;
  }
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  // Plain HTTP carries its body (a password) as it is: only to this very
  // computer, and through a proxy only one on it too; refused before any
  // connection is made.
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if (!secure && (!IsLoopbackHost(WideToUtf8(host)) || (proxy_.type != kProxyNone && !IsLoopbackHost(proxy_.host)))) {
    *error = "refused: plain HTTP to " + WideToUtf8(host) +
             " goes only to this computer's own address; another server is reached over https://";
    return 0;
  }

  std::wstring proxy_name;
  if (http_proxy) proxy_name = Utf8ToWide(proxy_.host + ":" + std::to_string(proxy_.port));
  // WinHTTP sees the bridge as an ordinary named proxy. It gets no bypass list, while with an HTTP
  // proxy "<local>" lets host names without a dot go direct.
  if (socks) proxy_name = Utf8ToWide(bridge->address());
  InternetHandle session(WinHttpOpen(L"Velmora", proxy_name.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                     proxy_name.empty() ? WINHTTP_NO_PROXY_NAME : proxy_name.c_str(),
                                     http_proxy ? L"<local>" : WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.h) return 0;
  // The same limit for resolving, connecting, sending and receiving, so a whole request may take
  // longer than timeout_ms_.
  WinHttpSetTimeouts(session.h, timeout_ms_, timeout_ms_, timeout_ms_, timeout_ms_);
  InternetHandle connection(WinHttpConnect(session.h, host, parts.nPort, 0));
  if (!connection.h) return 0;
  // A request made with a body is a POST, as is one switched to POST.
  const bool post = post_ || !body_.empty();
  HINTERNET request = WinHttpOpenRequest(connection.h, post ? L"POST" : L"GET", path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!request) return 0;
  if (!secure) {
    // Nor does a redirection take a plain request elsewhere.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
  }
  {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    // Test and store happen under one lock. A Cancel that came earlier ends the request here, and
    // a later one finds the handle.
    if (cancelled_) {
      WinHttpCloseHandle(request);
      return 0;
    }
    request_handle_ = request;
  }
  // From here the handle is closed either by Cancel or on the way out.
  struct CloseOnExit {
    HttpRequest* self;
    ~CloseOnExit() {
      // Declared after the session and the connection, this runs before they are closed, so the
      // request handle goes first.
      std::lock_guard<std::mutex> lock(self->handle_mutex_);
      if (self->request_handle_) WinHttpCloseHandle(static_cast<HINTERNET>(self->request_handle_));
      self->request_handle_ = nullptr;
    }
  } close_on_exit{this};

  // A SOCKS proxy gets its user and password through the bridge instead.
  if (http_proxy && !proxy_.user.empty()) {
    const std::wstring user = Utf8ToWide(proxy_.user), password = Utf8ToWide(proxy_.password);
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, const_cast<wchar_t*>(user.c_str()), static_cast<DWORD>(user.size()));
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, const_cast<wchar_t*>(password.c_str()), static_cast<DWORD>(password.size()));
  }
  std::wstring headers;
  for (const auto& [name, value] : headers_) headers += Utf8ToWide(name + ": " + value) + L"\r\n";
  // A start of 1000 asks for "bytes=1000-", everything from byte 1000 on; -1 adds no header.
  if (range_start_ >= 0) headers += L"Range: bytes=" + std::to_wstring(range_start_) + L"-\r\n";

  // A self-signed service is trusted by its pinned fingerprint alone:
  // WinHTTP's own check is off, and the body (a password) waits until the
  // certificate has been compared.
  const ServerTrust trust = ReadServerTrust();
  // A malformed pin stops a TLS request instead of falling back to Windows' own roots. Plain HTTP
  // has no certificate and goes on.
  if (secure && !trust.error.empty()) {
    *error = trust.error;
    return 0;
  }
  const bool pinned = secure && !trust.pinned_sha256.empty();
  if (pinned) {
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                  SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));
  }

  const auto started = Clock::now();
  // Sends the headers alone and announces the body's length, so that the body can follow after the
  // certificate check. The length of -1 lets WinHTTP measure the header text.
  const BOOL sent = WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                       headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0,
                                       static_cast<DWORD>(body_.size()), 0);
  if (!sent) {
    // Read at once, before another call can change it.
    const DWORD failure = GetLastError();
    if (secure && IsCertificateFailure(failure)) {
      *error = "the certificate of " + WideToUtf8(host) + " is not trusted (WinHTTP error " + std::to_string(failure) +
               "; a self-signed service needs its fingerprint as kVELServerCertSha256 in server_conf.txt)";
    }
    return 0;
  }
  // The handshake is done once the headers are sent, so the certificate can be read here. A
  // mismatch returns before the body is written.
  if (pinned && !CertificateMatches(request, trust.pinned_sha256, error)) return 0;
  DWORD written = 0;
  if (!body_.empty() && !WinHttpWriteData(request, body_.data(), static_cast<DWORD>(body_.size()), &written)) return 0;
  if (!WinHttpReceiveResponse(request, nullptr)) return 0;
  const double uploaded = static_cast<double>(body_.size());

  DWORD status = 0, size = sizeof(status);
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  DWORD length = 0;
  // The query overwrites |size|, so it is set again for the second one.
  size = sizeof(length);
  // An answer without Content-Length, such as a chunked one, reports a total of 0 to the progress
  // callback.
  const double total = WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                           WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX)
                           ? static_cast<double>(length)
                           : 0.0;

  // A download writes a successful answer to its file; a range continues it.
  std::unique_ptr<void, decltype(&CloseHandle)> file(nullptr, CloseHandle);
  // An answer such as 404 goes into the body instead and leaves an existing file as it was.
  const bool to_file = !download_path_.empty() && status >= 200 && status < 300;
  if (to_file) {
    // 206 says that the server kept to the range. A plain 200 carries the whole file, so the old
    // one is replaced and not continued.
    const bool append = range_start_ >= 0 && status == 206;
    HANDLE h = CreateFileW(Utf8ToWide(download_path_).c_str(), GENERIC_WRITE, 0, nullptr,
                           append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      *error = "cannot write the download file";
      return 0;
    }
    file.reset(h);
    if (append) {
      LARGE_INTEGER at;
      at.QuadPart = range_start_;
      // Writing goes on at the asked start, and what lay beyond is cut: with 1500 bytes on disk
      // and a start of 1000, the last 500 are dropped before the new ones come.
      SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
      SetEndOfFile(h);
    }
  }

  double downloaded = 0;
  auto last_speed_report = started;
  std::string chunk;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return 0;
    // Nothing available after a successful query means that the answer is complete.
    if (available == 0) break;
    chunk.resize(available);
    DWORD read = 0;
    if (!WinHttpReadData(request, &chunk[0], available, &read)) return 0;
    if (read == 0) break;
    if (to_file) {
      DWORD written = 0;
      // Fewer bytes written than asked, as on a full disk, ends the request as failed.
      if (!WriteFile(file.get(), chunk.data(), read, &written, nullptr) || written != read) return 0;
    } else {
      body->append(chunk.data(), read);
    }
    downloaded += read;
    // The body went out before the loop began, so the upload is reported as complete each time.
    if (progress_.fn) progress_.fn(progress_.user_data, uploaded, uploaded, total, downloaded);
    const double elapsed = Seconds(started);
    if (speed_.fn && Seconds(last_speed_report) >= 1.0) {
      last_speed_report = Clock::now();
      // Both rates are averages since the start, not over the last second.
      speed_.fn(speed_.user_data, uploaded / elapsed, downloaded / elapsed);
    }
    // Also an average since the start: with a limit of 1000 and a time of 10, 8000 bytes after 10
    // seconds are 800 a second and end the request. The test runs only after data came; a silent
    // server is left to the receive time-out.
    if (low_speed_limit_ > 0 && low_speed_time_ > 0 && elapsed >= low_speed_time_ &&
        downloaded / elapsed < low_speed_limit_) {
      *error = "transfer too slow";
      return 0;
    }
  }
  // The lower bound keeps the divisions below from dividing by zero when an answer comes at once.
  const double elapsed = std::max(Seconds(started), 1e-6);
  // Reached for any status once the answer was read to its end; the failures above return before
  // it.
  if (transfer_.fn) transfer_.fn(transfer_.user_data, uploaded, uploaded / elapsed, downloaded, downloaded / elapsed);
  return static_cast<int>(status);
}

}  // namespace localcloud
