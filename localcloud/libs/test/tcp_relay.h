// A loopback TCP relay between a library and the service, so that a test can
// cut the links under the library's feet as a network failure would, or
// make the way from the service to the library slow and unsteady as a poor
// school network is: a bandwidth, and stalls (delay spikes) after which the
// held bytes go on. The relay keeps little of its own (small socket
// buffers), so the service feels the slowness as a real link's would. It also
// holds what the library sends as a stalled uplink does (the relay then takes
// in no more than a few kilobytes, so the library's sends soon wait).
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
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
  // Bytes a second from the service to the library, over all connections
  // each; 0 (the start) is as fast as loopback. Connections made at a rate
  // queue about a tenth of a second of it in the relay, as a slow link
  // with a managed queue does.
  void SetDownlinkRate(int64_t bytes_per_second) { downlink_rate_ = bytes_per_second; }
  // Holds the bytes toward the library for |ms| from now; they go on after.
  void Stall(int ms);
  // Whether the bytes toward the library are held by a stall still.
  bool Stalled() const;
  // Stops and starts again passing on what the library sends.
  void HoldUplink();
  void ReleaseUplink();

 private:
  void AcceptLoop();
  // Copies from the service to the library at the set rate, stalls included.
  void ShapedPump(SOCKET from, SOCKET to);
  void WaitWhileHeld();

  int target_port_ = 0;
  int port_ = 0;
  SOCKET listener_ = INVALID_SOCKET;
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> downlink_rate_{0};
  std::atomic<int64_t> stalled_until_ms_{0};  // on the steady clock
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<SOCKET> sockets_;
  std::vector<std::thread> pumps_;
};

}  // namespace localcloud::testing
