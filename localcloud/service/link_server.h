// Accepts the libraries' links on loopback and turns their byte streams into
// frames for the hub. Runs entirely on the io_context's one thread.
#pragma once

#include <cstdint>
#include <memory>

#include <asio.hpp>

#include "localcloud/service/hub.h"

namespace localcloud {

class LinkServer {
 public:
  // port 0 picks a free port.
  LinkServer(asio::io_context* io, Hub* hub, uint16_t port);
  uint16_t port() const;

 private:
  void Accept();

  asio::io_context* io_;
  Hub* hub_;
  asio::ip::tcp::acceptor acceptor_;
};

}  // namespace localcloud
