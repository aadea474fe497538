// A loopback TCP relay between a library and the service, so that a test can
// cut the links under the library's feet as a network failure would.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace localcloud::testing {

class TcpRelay {
 public:
  explicit TcpRelay(const std::string& target);  // "127.0.0.1:port"
  ~TcpRelay();
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Breaks every relayed connection; new ones are still accepted.
  void CutAll();

 private:
  void AcceptLoop();

  int target_port_ = 0;
  int port_ = 0;
  SOCKET listener_ = INVALID_SOCKET;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<SOCKET> sockets_;
  std::vector<std::thread> pumps_;
};

}  // namespace localcloud::testing
