#include "localcloud/libs/test/tcp_relay.h"

#include "localcloud/libs/test/loopback_socket.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>

namespace localcloud::testing {
namespace {

// What the relay's side of a connection to the service may hold unread:
// small, so that a slow downlink holds the service's bytes in the service.
constexpr int kServiceSideBufferBytes = 16 * 1024;
// At a set rate, the bottleneck's queue holds about a tenth of a second of
// it, as a link with a managed queue does (the system gives a socket twice
// what is asked, about half of it as the window).
constexpr int kMinServiceSideBufferBytes = 2 * 1024;
int ServiceSideBufferBytes(int64_t downlink_rate) {
  return downlink_rate > 0 ? int(std::clamp<int64_t>(downlink_rate / 10, kMinServiceSideBufferBytes,
                                                     kServiceSideBufferBytes))
                           : kServiceSideBufferBytes;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SOCKET ConnectLoopback(int port, int buffer) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof(buffer));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

TcpRelay::TcpRelay(const std::string& target) {
  target_port_ = std::atoi(target.substr(target.rfind(':') + 1).c_str());
  listener_ = ListenOnLoopback(&port_);
  // Accepted connections take a small receive window from the listener, so
  // that a held uplink fills up after a few kilobytes.
  const int window = 4096;
  setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&window), sizeof(window));
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TcpRelay::~TcpRelay() {
  ReleaseUplink();
  stopping_ = true;
  closesocket(listener_);
  acceptor_.join();
  CutAll();
  for (auto& t : pumps_) t.join();
}

void TcpRelay::AcceptLoop() {
  while (!stopping_) {
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) break;
    SOCKET server = ConnectLoopback(target_port_, ServiceSideBufferBytes(downlink_rate_));
    if (server == INVALID_SOCKET) {
      closesocket(client);
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    pumps_.emplace_back(PumpUntilClosed, client, server, [this] { WaitWhileHeld(); });
    pumps_.emplace_back([this, server, client] { ShapedPump(server, client); });
  }
}

void TcpRelay::Stall(int ms) { stalled_until_ms_ = SteadyMs() + ms; }

bool TcpRelay::Stalled() const { return stalled_until_ms_ > SteadyMs(); }

// Paced by the clock on purpose: this is the slow network itself, not a
// test waiting for something.
void TcpRelay::ShapedPump(SOCKET from, SOCKET to) {
  char buf[16384];
  auto next_send = std::chrono::steady_clock::now();
  for (;;) {
    const int64_t rate = downlink_rate_;
    // At a set rate, a fiftieth of a second's worth at a time (at least 256
    // bytes), so the pace is even.
    const int want = rate > 0 ? static_cast<int>(std::clamp<int64_t>(rate / 50, 256, sizeof(buf))) : int(sizeof(buf));
    const int n = recv(from, buf, want, 0);
    if (n <= 0) break;
    for (int64_t wait = stalled_until_ms_ - SteadyMs(); wait > 0; wait = stalled_until_ms_ - SteadyMs()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(wait, 50)));
    }
    if (rate > 0) {
      const auto now = std::chrono::steady_clock::now();
      if (next_send < now) next_send = now;
      std::this_thread::sleep_until(next_send);
      next_send += std::chrono::microseconds(int64_t(n) * 1000000 / rate);
    }
    if (send(to, buf, n, 0) != n) break;
  }
  shutdown(to, SD_BOTH);
}

void TcpRelay::HoldUplink() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = true;
}

void TcpRelay::ReleaseUplink() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = false;
  released_.notify_all();
}

void TcpRelay::WaitWhileHeld() {
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return !held_; });
}

void TcpRelay::CutAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (SOCKET s : sockets_) shutdown(s, SD_BOTH);
  sockets_.clear();
}

}  // namespace localcloud::testing
