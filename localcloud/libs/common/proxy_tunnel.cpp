/*
 * Opens TCP sockets, directly or through a proxy, and gives the handshake a stream with a
 * deadline. ConnectTunnel starts Winsock, connects to the server or the proxy, and for a proxy
 * runs ProxyHandshake over a SocketStream on the same socket. Deadlines are absolute
 * GetTickCount64 times, so the waits within one step share a single budget instead of each
 * starting anew. A socket that fails on the way is closed here; one that is returned belongs to
 * the caller.
 */
#include "localcloud/libs/common/proxy_tunnel.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

namespace localcloud {
namespace {

// Milliseconds left until |deadline|, at least 0.
int RemainingMs(ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  // Comparing first keeps the unsigned subtraction from wrapping once the deadline has passed.
  return now >= deadline ? 0 : static_cast<int>(std::min<ULONGLONG>(deadline - now, INT_MAX));
}

// Waits until the socket can be read (or written) or failed; false on
// time-out.
bool WaitReady(SOCKET s, bool for_write, ULONGLONG deadline) {
  const int ms = RemainingMs(deadline);
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  // 2500 ms become 2 s and 500000 µs.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  // Winsock reports a failed connect in the except set, so select can return above 0 without the
  // socket being ready; FD_ISSET tells the two apart.
  return select(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr, &failed, &tv) > 0 &&
         FD_ISSET(s, &ready);
}

// One connect to an address, within the deadline.
SOCKET ConnectAddress(const addrinfo* a, ULONGLONG deadline) {
  SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
  if (s == INVALID_SOCKET) return s;
  // Non-blocking, so that a dead address fails within the time-out.
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  int rc = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
  if (rc == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) rc = WaitReady(s, true, deadline) ? 0 : SOCKET_ERROR;
  if (rc != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  // Back to blocking, which SendAll relies on: it takes any failed send, a would-block too, as the
  // end.
  nonblocking = 0;
  ioctlsocket(s, FIONBIO, &nonblocking);
  BOOL nodelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof(nodelay));
  return s;
}

SOCKET ConnectTcp(const std::string& host, unsigned short port, ULONGLONG deadline, std::string* why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
    *why = "cannot find " + host;
    return INVALID_SOCKET;
  }
  SOCKET s = INVALID_SOCKET;
  // Addresses are tried in the order found until one connects. They share the deadline, so one
  // that never answers can use up the time of those after it.
  for (const addrinfo* a = found; a && s == INVALID_SOCKET && RemainingMs(deadline) > 0; a = a->ai_next) {
    s = ConnectAddress(a, deadline);
  }
  freeaddrinfo(found);
  if (s == INVALID_SOCKET) *why = "cannot reach " + host + ":" + std::to_string(port);
  return s;
}

bool ResolveIpv4(const std::string& host, unsigned char out[4]) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  // The address lies in network order, as SOCKS4 sends it, and must be copied before the list is
  // freed.
  std::memcpy(out, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, 4);
  freeaddrinfo(found);
  return true;
}

// The handshake's bytes over the socket, each wait within the deadline.
class SocketStream : public ProxyStream {
 public:
  SocketStream(SOCKET s, ULONGLONG deadline) : socket_(s), deadline_(deadline) {}

  bool Send(const std::string& bytes) override {
    return WaitReady(socket_, true, deadline_) && SendAll(socket_, bytes.data(), bytes.size());
  }

  bool Receive(unsigned char* out, size_t size) override {
    while (size > 0) {
      if (!WaitReady(socket_, false, deadline_)) return false;
      const int n = recv(socket_, reinterpret_cast<char*>(out), static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
      // 0 means that the other side closed, which before |size| bytes have come is a failure as
      // well.
      if (n <= 0) return false;
      out += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  SOCKET socket_;
  ULONGLONG deadline_;
};

// A negative time-out counts as 0; cast to unsigned as it is, it would not give a sensible
// deadline.
ULONGLONG DeadlineIn(int timeout_ms) { return GetTickCount64() + static_cast<ULONGLONG>(std::max(timeout_ms, 0)); }

}  // namespace

void EnsureWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

bool SendAll(SOCKET s, const char* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    // send may take only part of the data, so the loop goes on from what was accepted.
    const int n = send(s, data + sent, static_cast<int>(std::min<size_t>(size - sent, INT_MAX)), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

SOCKET ConnectTunnel(const ProxySetting& proxy, const std::string& host, unsigned short port, int timeout_ms,
                     std::string* why) {
  EnsureWinsock();
  if (proxy.type == kProxyNone) return ConnectTcp(host, port, DeadlineIn(timeout_ms), why);
  std::string reason;
  SOCKET s = ConnectTcp(proxy.host, proxy.port, DeadlineIn(timeout_ms), &reason);
  if (s == INVALID_SOCKET) {
    *why = "the proxy: " + reason;
    return s;
  }
  // The handshake gets a fresh deadline, so a slow connect does not shorten it.
  SocketStream stream(s, DeadlineIn(timeout_ms));
  if (!ProxyHandshake(proxy, ResolveIpv4).Open(&stream, host, port, why)) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace localcloud
