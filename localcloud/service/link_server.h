// Accepts the libraries' links on loopback and turns their byte streams into
// frames for the hub. Runs entirely on the io_context's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <asio.hpp>

#include "localcloud/service/hub.h"

namespace localcloud {

class LinkServer {
 public:
  // A member that cannot keep up is dropped rather than let it grow the
  // service's memory without bound.
  static constexpr size_t kMaxQueuedBytes = 64u * 1024u * 1024u;

  // port 0 picks a free port. A link with more than max_queued_bytes waiting
  // to be written is dropped.
  LinkServer(asio::io_context* io, Hub* hub, uint16_t port, size_t max_queued_bytes = kMaxQueuedBytes);
  uint16_t port() const;

 private:
  void Accept();

  asio::io_context* io_;
  Hub* hub_;
  size_t max_queued_bytes_;
  asio::ip::tcp::acceptor acceptor_;
};

}  // namespace localcloud
