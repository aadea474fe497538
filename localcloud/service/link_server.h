// Accepts the libraries' links and turns their byte streams into frames for
// the hub, over TLS or (loopback only) plain TCP. Runs entirely on the
// io_context's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <string>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "localcloud/service/hub.h"

namespace localcloud {

// TLS for the links: the context with the certificate, and bounds on the
// handshakes in progress (a client that never finishes one, or many at once,
// must not hold the service).
struct LinkTls {
  asio::ssl::context* context = nullptr;
  int handshake_timeout_ms = 10000;
  int max_handshakes = 64;
};

// Milliseconds on a steady clock: how long media waited in a link's queue.
using LinkClock = std::function<int64_t()>;

class LinkServer {
 public:
  // A member that cannot keep up is dropped rather than let it grow the
  // service's memory without bound.
  static constexpr size_t kMaxQueuedBytes = 64u * 1024u * 1024u;

  // port 0 picks a free port. A link with more than max_queued_bytes waiting
  // to be written is dropped. Without a TLS context the links are plain.
  LinkServer(asio::io_context* io, Hub* hub, uint16_t port, size_t max_queued_bytes = kMaxQueuedBytes,
             const std::string& address = "127.0.0.1", LinkTls tls = LinkTls());
  uint16_t port() const;
  int handshakes_in_progress() const { return handshakes_; }
  // The clock of the links accepted from now on (tests drive their own).
  void SetClock(LinkClock clock) { clock_ = std::move(clock); }

 private:
  void Accept();
  void Handshake(asio::ip::tcp::socket socket);

  asio::io_context* io_;
  Hub* hub_;
  size_t max_queued_bytes_;
  LinkTls tls_;
  int handshakes_ = 0;
  asio::ip::tcp::acceptor acceptor_;
  LinkClock clock_;
};

}  // namespace localcloud
