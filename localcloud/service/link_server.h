// Accepts the libraries' links and turns their byte streams into frames for
// the hub, over TLS or (loopback only) plain TCP. Runs entirely on the
// io_context's one thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <string>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "localcloud/protocol/frame_pieces.h"
#include "localcloud/service/hub.h"

namespace localcloud {

// TLS for the links: the context with the certificate, and bounds on the
// handshakes in progress (a client that never finishes one, or many at once,
// must not hold the service).
struct LinkTls {
  asio::ssl::context* context = nullptr;
  int handshake_timeout_ms = 10000;
  int max_handshakes = 64;
  int max_handshakes_per_address = 8;
};

// Bounds on links that have not signed in (entered a chat room, for a room's
// link) yet: anybody on the network can open those. A link gets
// |sign_in_timeout_ms| from its start (after its handshake) to sign in, may
// send only small frames until then, and is refused at once beyond the
// number of such links allowed in all or from its address (its TLS handshake
// counts as not signed in).
struct LinkLimits {
  // Sign-in and room-entry requests are small; the largest carries a member's
  // texts (nick, avatar, extension: a few KB).
  static constexpr uint32_t kMaxUnsignedFrameSize = 32u * 1024u;

  int sign_in_timeout_ms = 10000;
  int max_unsigned = 256;
  int max_unsigned_per_address = 32;
  // And for every link: the size of the pieces pictures are written in
  // (0: whole), so that sound is not held behind a whole picture.
  size_t picture_piece_bytes = protocol::kLinkPieceBytes;
};

struct SignInGate;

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
             const std::string& address = "127.0.0.1", LinkTls tls = LinkTls(), LinkLimits limits = LinkLimits());
  uint16_t port() const;
  int handshakes_in_progress() const;
  int unsigned_links() const;
  // Times the accepting paused for want of descriptors (or memory).
  int accept_pauses() const { return accept_pauses_; }
  // The clock of the links accepted from now on (tests drive their own).
  void SetClock(LinkClock clock) { clock_ = std::move(clock); }

 private:
  void Accept();
  // After a failed accept: a pause before the next when the process or the
  // system is out of file descriptors (or memory), which a retry at once
  // would not change.
  void AcceptLater(const asio::error_code& why);
  void Admit(asio::ip::tcp::socket socket);
  void Handshake(asio::ip::tcp::socket socket, const std::string& address);

  asio::io_context* io_;
  Hub* hub_;
  size_t max_queued_bytes_;
  LinkTls tls_;
  std::shared_ptr<SignInGate> gate_;  // shared with the links, which may outlive the server's last handler
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer accept_pause_;
  bool accept_paused_logged_ = false;
  std::atomic<int> accept_pauses_{0};
  LinkClock clock_;
};

}  // namespace localcloud
