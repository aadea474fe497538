#include "localcloud/libs/test/tcp_relay.h"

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
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  target_port_ = std::atoi(target.substr(target.rfind(':') + 1).c_str());
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  listen(listener_, 16);
  int len = sizeof(addr);
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TcpRelay::~TcpRelay() {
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
    pumps_.emplace_back(Pump, client, server);
    pumps_.emplace_back(Pump, server, client);
  }
}

void TcpRelay::Pump(SOCKET from, SOCKET to) {
  char buf[16384];
  int n;
  while ((n = recv(from, buf, sizeof(buf), 0)) > 0) {
    if (send(to, buf, n, 0) != n) break;
  }
  shutdown(to, SD_BOTH);
}

void TcpRelay::CutAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (SOCKET s : sockets_) shutdown(s, SD_BOTH);
  sockets_.clear();
}

}  // namespace localcloud::testing
