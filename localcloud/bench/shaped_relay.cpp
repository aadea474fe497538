/*
 * Passes one TCP connection between a client and the service, slowing only the direction towards
 * the client. The constructor opens the port and starts a thread that accepts, connects onwards
 * and paces the data, while a second thread copies the other way at full speed. Either direction
 * ending shuts down its target socket, which makes the other one end too.
 */
#include "localcloud/bench/shaped_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace localcloud::bench {
namespace {

void Pump(int from, int to) {
  char buf[16384];
  for (;;) {
    const ssize_t n = recv(from, buf, sizeof(buf), 0);
    if (n <= 0 || send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
  }
  shutdown(to, SHUT_RDWR);
}

}  // namespace

ShapedRelay::ShapedRelay(int service_port, int64_t bytes_per_second, size_t buffer_bytes)
    : service_port_(service_port), rate_(bytes_per_second), buffer_bytes_(buffer_bytes) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(addr);
  // The port was left 0, so the system picks one and getsockname reads it back. On failure port()
  // stays 0 and no thread starts.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    return;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Run(); });
}

ShapedRelay::~ShapedRelay() {
  // Shutting down first wakes the thread from a blocking call; closing waits until after the join,
  // so no descriptor number is reused while still in use.
  for (int fd : {listener_, client_, service_}) {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {listener_, client_, service_}) {
    if (fd >= 0) close(fd);
  }
}

// Paced by the clock on purpose: this is the slow network itself.
void ShapedRelay::Run() {
  client_ = accept(listener_, nullptr, nullptr);
  if (client_ < 0) return;
  service_ = socket(AF_INET, SOCK_STREAM, 0);
  const int buffer = static_cast<int>(buffer_bytes_);
  // Set before connecting, because the window offered to the service is settled from the handshake
  // on.
  setsockopt(service_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
  const int one = 1;
  setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(service_port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(service_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return;
  std::thread up(Pump, client_, service_);
  // A fiftieth of a second's worth at a time, so that the pace is even.
  char buf[16384];
  // At 50000 bytes per second this reads up to 1000 bytes at a time.
  const size_t want = static_cast<size_t>(std::clamp<int64_t>(rate_ / 50, 256, sizeof(buf)));
  auto next_send = std::chrono::steady_clock::now();
  for (;;) {
    const ssize_t n = recv(service_, buf, want, 0);
    if (n <= 0) break;
    const auto now = std::chrono::steady_clock::now();
    // Idle time earns no credit; otherwise a burst after a pause would go through unpaced.
    if (next_send < now) next_send = now;
    std::this_thread::sleep_until(next_send);
    // 1000 bytes at 50000 per second book 20000 microseconds. The rate is a divisor and must be
    // above zero.
    next_send += std::chrono::microseconds(int64_t(n) * 1000000 / rate_);
    if (send(client_, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
  }
  // Ends the upward thread's read from the client, so that the join returns.
  shutdown(client_, SHUT_RDWR);
  up.join();
}

}  // namespace localcloud::bench
