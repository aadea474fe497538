// WinHTTP speaks to HTTP proxies only. A request through a SOCKS proxy
// (SOCKS4, SOCKS4a, SOCKS5) goes through a bridge of the library's own: an
// HTTP proxy on loopback, for the one request, that reaches the server
// through the SOCKS proxy. https passes as a CONNECT tunnel, so TLS and the
// certificate check stay WinHTTP's; plain http requests are passed on with
// their target made relative.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localcloud/libs/http/http_request.h"

namespace localcloud {

// The SDK's proxy type numbers that a bridge serves.
constexpr int kProxySocks4 = 4;
constexpr int kProxySocks4a = 5;
constexpr int kProxySocks5 = 6;

class SocksBridge {
 public:
  SocksBridge(HttpProxy socks, int timeout_ms);
  ~SocksBridge();  // ends every bridged connection
  SocksBridge(const SocksBridge&) = delete;
  SocksBridge& operator=(const SocksBridge&) = delete;

  // Listens on a free loopback port; false when it cannot.
  bool Start();
  // "127.0.0.1:<port>", for WinHTTP's named proxy.
  std::string address() const;

  // Opens a connection to host:port through the SOCKS proxy; INVALID_SOCKET
  // when the proxy cannot be reached or refuses.
  static SOCKET Connect(const HttpProxy& socks, const std::string& host, unsigned short port, int timeout_ms);

 private:
  void AcceptLoop();
  void Serve(SOCKET client);
  SOCKET Track(SOCKET s);

  HttpProxy socks_;
  int timeout_ms_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<SOCKET> sockets_;
  std::vector<std::thread> servers_;
};

}  // namespace localcloud
