// WinHTTP speaks to HTTP proxies only. A request through a SOCKS proxy
// (SOCKS4, SOCKS4a, SOCKS5) goes through a bridge of the library's own: an
// HTTP proxy on loopback, for the one request, that reaches the server
// through the SOCKS proxy's tunnel (proxy_tunnel.h, as the links do). https passes as a CONNECT tunnel, so TLS and the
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

class SocksBridge {
 public:
  SocksBridge(ProxySetting socks, int timeout_ms);
  ~SocksBridge();  // ends every bridged connection
  SocksBridge(const SocksBridge&) = delete;
  SocksBridge& operator=(const SocksBridge&) = delete;

  // Listens on a free loopback port; false when it cannot.
  bool Start();
  // "127.0.0.1:<port>", for WinHTTP's named proxy.
  std::string address() const;

 private:
  void AcceptLoop();
  void Serve(SOCKET client);
  SOCKET Track(SOCKET s);

  ProxySetting socks_;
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
