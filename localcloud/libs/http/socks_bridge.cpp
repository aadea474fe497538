/*
 * Listens on a loopback port and runs one thread per accepted connection. Serve reads the request
 * head, works out the server's host and port, opens a tunnel through the SOCKS proxy and hands
 * both sockets to Pipe, which copies bytes until one side ends. Sockets and threads are recorded
 * in lists that the destructor empties, so nothing is closed while a thread may still use it.
 * Start has to succeed before address() is of any use.
 */
#include "localcloud/libs/http/socks_bridge.h"

#include <algorithm>
#include <cctype>

#include "localcloud/libs/common/proxy_tunnel.h"

namespace localcloud {
namespace {

// Tested before each read, so the buffer can pass this by up to one chunk.
constexpr size_t kMaxHeadBytes = 64 * 1024;

using localcloud::SendAll;

// The using-declaration above makes this an overload; without it this function would hide the
// three-argument one it calls.
bool SendAll(SOCKET s, const std::string& data) { return SendAll(s, data.data(), data.size()); }

// Winsock takes these timeouts as a DWORD of milliseconds, and 0 means no timeout.
void SetTimeouts(SOCKET s, int timeout_ms) {
  const DWORD ms = static_cast<DWORD>(timeout_ms);
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
}

// Copies both ways until either side ends.
void Pipe(SOCKET a, SOCKET b) {
  char buffer[16384];
  // select overwrites the set, so it is rebuilt on each pass. It waits without a time limit; the
  // destructor ends an idle pipe by shutting its sockets down.
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(a, &readable);
    FD_SET(b, &readable);
    if (select(0, &readable, nullptr, nullptr, nullptr) <= 0) return;
    for (SOCKET from : {a, b}) {
      if (!FD_ISSET(from, &readable)) continue;
      const int n = recv(from, buffer, sizeof(buffer), 0);
      if (n <= 0 || !SendAll(from == a ? b : a, buffer, static_cast<size_t>(n))) return;
    }
  }
}

// "host:port" (a bracketed IPv6 host too) into its parts.
bool SplitHostPort(const std::string& text, unsigned short default_port, std::string* host, unsigned short* port) {
  std::string rest = text;
  // "[::1]:8080" gives the host "::1" and leaves ":8080" as the rest.
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    *host = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
  } else {
    const size_t colon = rest.rfind(':');
    *host = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon);
  }
  *port = default_port;
  if (!rest.empty()) {
    // The rest is a colon and one to five characters, so ":" alone and ":123456" fail.
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
    const long value = std::strtol(rest.c_str() + 1, nullptr, 10);
    if (value <= 0 || value > 65535) return false;
    *port = static_cast<unsigned short>(value);
  }
  return !host->empty();
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

SocksBridge::SocksBridge(ProxySetting socks, int timeout_ms) : socks_(std::move(socks)), timeout_ms_(timeout_ms) {}

// The order matters. Closing the listener makes accept fail, and joining the acceptor means
// servers_ can no longer grow. Shutdown then wakes the threads blocked on their sockets, and the
// handles are closed once those threads are joined, so no thread can meet a reused handle.
SocksBridge::~SocksBridge() {
  stopping_ = true;
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (SOCKET s : sockets_) shutdown(s, SD_BOTH);
  }
  for (auto& t : servers_) t.join();
  for (SOCKET s : sockets_) closesocket(s);
}

bool SocksBridge::Start() {
  EnsureWinsock();
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ == INVALID_SOCKET) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(addr);
  // Port 0 lets the system choose a free one, which getsockname reads back. On failure the
  // destructor closes the listener.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    return false;
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

std::string SocksBridge::address() const { return "127.0.0.1:" + std::to_string(port_); }

// Passes INVALID_SOCKET through unrecorded. Tracked sockets stay open until the destructor, even
// after their connection has ended.
SOCKET SocksBridge::Track(SOCKET s) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (s != INVALID_SOCKET) sockets_.push_back(s);
  return s;
}

void SocksBridge::AcceptLoop() {
  while (!stopping_) {
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    Track(client);
    // Taken after Track returns, because Track locks the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    servers_.emplace_back([this, client] { Serve(client); });
  }
}

void SocksBridge::Serve(SOCKET client) {
  // However it ends, WinHTTP sees the connection end.
  struct EndOnExit {
    SOCKET s;
    // Shutdown, not close: the handle stays in sockets_ for the destructor.
    ~EndOnExit() { shutdown(s, SD_BOTH); }
  } end_on_exit{client};
  SetTimeouts(client, timeout_ms_);
  // The request head from WinHTTP.
  std::string buffer;
  size_t head_end = std::string::npos;
  char chunk[4096];
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos && buffer.size() < kMaxHeadBytes) {
    const int n = recv(client, chunk, sizeof(chunk), 0);
    if (n <= 0) return;
    buffer.append(chunk, static_cast<size_t>(n));
  }
  if (head_end == std::string::npos) return;
  const size_t line_end = buffer.find("\r\n");
  const std::string line = buffer.substr(0, line_end);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  const std::string method = line.substr(0, sp1);
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string version = line.substr(sp2 + 1);

  std::string host;
  unsigned short port = 0;
  std::string forward;  // what goes to the server first
  if (method == "CONNECT") {
    if (!SplitHostPort(target, 443, &host, &port)) return;
    // Bytes read past the head already belong to the tunnel and must reach the server first.
    forward = buffer.substr(head_end + 4);
  } else {
    // The headers, but the ones meant for a proxy; the Host header names the
    // server when the target is a plain path.
    std::string headers;
    std::string host_header;
    size_t at = line_end + 2;
    // The last header's line break starts at head_end, so after it the position is head_end + 2
    // and the loop ends. A head without headers starts there.
    while (at < head_end + 2) {
      const size_t next = buffer.find("\r\n", at);
      const std::string header = buffer.substr(at, next - at);
      const size_t colon = header.find(':');
      const std::string name = Lower(header.substr(0, colon));
      if (name == "host" && colon != std::string::npos) {
        host_header = header.substr(colon + 1);
        host_header.erase(0, host_header.find_first_not_of(' '));
      }
      if (name != "proxy-connection" && name != "proxy-authorization") headers += header + "\r\n";
      at = next + 2;
    }
    // Proxies usually get an absolute target, "http://host[:port]/path".
    std::string path = target;
    std::string authority = host_header;
    if (Lower(target.substr(0, 7)) == "http://") {
      const size_t path_at = target.find('/', 7);
      authority = target.substr(7, path_at == std::string::npos ? std::string::npos : path_at - 7);
      path = path_at == std::string::npos ? "/" : target.substr(path_at);
    } else if (target.empty() || target[0] != '/') {
      return;
    }
    if (!SplitHostPort(authority, 80, &host, &port)) return;
    forward = method + " " + path + " " + version + "\r\n" + headers + "\r\n" + buffer.substr(head_end + 4);
  }

  // A target the proxy cannot reach ends the connection unanswered, as a
  // server that cannot be reached would.
  std::string why;
  SOCKET server = Track(ConnectTunnel(socks_, host, port, timeout_ms_, &why));
  if (server == INVALID_SOCKET) {
    OutputDebugStringA(("vel_tools_http: " + why + "\n").c_str());
    return;
  }
  // Success is reported only once the tunnel stands, since the client starts its own traffic on
  // this answer.
  if (method == "CONNECT" && !SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n")) return;
  if (!forward.empty() && !SendAll(server, forward)) return;
  Pipe(client, server);
  shutdown(server, SD_BOTH);
}

}  // namespace localcloud
