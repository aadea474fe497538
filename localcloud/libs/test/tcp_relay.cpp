#include "localcloud/libs/test/tcp_relay.h"

#include "localcloud/libs/test/loopback_socket.h"

#include <ws2tcpip.h>

namespace localcloud::testing {
namespace {

SOCKET ConnectLoopback(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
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
    SOCKET server = ConnectLoopback(target_port_);
    if (server == INVALID_SOCKET) {
      closesocket(client);
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    pumps_.emplace_back(PumpUntilClosed, client, server, [this] { WaitWhileHeld(); });
    pumps_.emplace_back(PumpUntilClosed, server, client, nullptr);
  }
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
