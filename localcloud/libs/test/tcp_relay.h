// A loopback TCP relay between a library and the service, so that a test can
// cut the links under the library's feet as a network failure would, or
// hold what the library sends as a stalled uplink does (the relay then
// takes in no more than a few kilobytes, so the library's sends soon wait).
#pragma once

#include <winsock2.h>

#include <atomic>
#include <condition_variable>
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
  // Stops and starts again passing on what the library sends.
  void HoldUplink();
  void ReleaseUplink();

 private:
  void AcceptLoop();
  void WaitWhileHeld();

  int target_port_ = 0;
  int port_ = 0;
  SOCKET listener_ = INVALID_SOCKET;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<SOCKET> sockets_;
  std::vector<std::thread> pumps_;
};

}  // namespace localcloud::testing
