// The tests' TCP relay as a poor network: its downlink rate and its stalls
// hold bytes back (only lower bounds on the time are checked: a busy
// machine makes the way slower, never faster).
#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <string>
#include <thread>

#include "localcloud/libs/test/loopback_socket.h"
#include "localcloud/libs/test/tcp_relay.h"

namespace localcloud::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Sends back whatever its one connection sends.
class EchoServer {
 public:
  EchoServer() : listener_(ListenOnLoopback(&port_)) {
    thread_ = std::thread([this] {
      SOCKET s = accept(listener_, nullptr, nullptr);
      if (s == INVALID_SOCKET) return;
      PumpUntilClosed(s, s);
      closesocket(s);
    });
  }
  ~EchoServer() {
    closesocket(listener_);
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  SOCKET listener_;
  std::thread thread_;
};

SOCKET Connect(const std::string& address) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(std::stoi(address.substr(address.rfind(':') + 1))));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 ? s : INVALID_SOCKET;
}

// Sends |bytes| through the relay and reads them back; the milliseconds it took.
int64_t RoundTripMs(SOCKET s, size_t bytes) {
  const auto start = Clock::now();
  std::string data(bytes, 'x');
  std::thread writer([&] { send(s, data.data(), static_cast<int>(data.size()), 0); });
  size_t got = 0;
  char buf[4096];
  while (got < bytes) {
    const int n = recv(s, buf, sizeof(buf), 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  writer.join();
  EXPECT_EQ(got, bytes);
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(TcpRelayTest, ADownlinkRateAndAStallHoldTheBytesBack) {
  EchoServer echo;
  TcpRelay relay(echo.address());
  const int64_t rate = 64 * 1024;
  relay.SetDownlinkRate(rate);
  SOCKET s = Connect(relay.address());
  ASSERT_NE(s, INVALID_SOCKET);
  // A second's worth, less the first piece that goes at once.
  EXPECT_GE(RoundTripMs(s, rate), 900);

  const auto before = Clock::now();
  relay.Stall(500);
  RoundTripMs(s, 1);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count(), 500);
  closesocket(s);
}

}  // namespace
}  // namespace localcloud::testing
