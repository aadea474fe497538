// A tiny SOCKS server for tests: versions 4, 4a and 5 (with a user and
// password when given), recording what each client asked for and relaying
// to that target.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace localcloud::testing {

class SocksServer {
 public:
  struct Request {
    int version = 0;       // 4 or 5
    bool by_name = false;  // the target came as a name (4a, 5), not an address
    std::string host;
    int port = 0;
    std::string user;
  };

  // With a user, SOCKS5 clients must give it and the password.
  explicit SocksServer(std::string user = "", std::string password = "");
  ~SocksServer();
  int port() const { return port_; }
  std::vector<Request> requests();

 private:
  void AcceptLoop();
  void Serve(SOCKET client);
  bool Handshake(SOCKET client, Request* request);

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
};

}  // namespace localcloud::testing
