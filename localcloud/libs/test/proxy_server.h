// A tiny proxy for tests: SOCKS 4, 4a and 5 (with a user and password when
// given) and HTTP CONNECT, recording what each client asked for and relaying
// to that target (or, playing a man in the middle, to another one).
#pragma once

#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace localcloud::testing {

class ProxyServer {
 public:
  struct Request {
    int version = 0;       // 4 or 5; 0 for HTTP CONNECT
    bool by_name = false;  // the target came as a name (4a, 5), not an address
    std::string host;
    int port = 0;
    std::string user;
  };

  // With a user, SOCKS5 and HTTP CONNECT clients must give it and the
  // password.
  explicit ProxyServer(std::string user = "", std::string password = "");
  ~ProxyServer();
  int port() const { return port_; }
  std::vector<Request> requests();
  // Tunnels go to host:port from now on, whatever target was asked for.
  void SendTunnelsTo(const std::string& host, int port);

 private:
  void AcceptLoop();
  void Serve(SOCKET client);
  bool Handshake(SOCKET client, Request* request);
  bool HttpConnect(SOCKET client, Request* request);

  std::string user_;
  std::string password_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<SOCKET> sockets_;
  std::vector<std::thread> servers_;
  std::vector<Request> requests_;
  std::string tunnel_host_;
  int tunnel_port_ = 0;
};

}  // namespace localcloud::testing
