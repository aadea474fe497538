#include "localcloud/service/link_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <vector>

#include "localcloud/service/address_counts.h"
#include "localcloud/service/log.h"
#include "localcloud/service/outgoing_queue.h"

namespace localcloud {

// The links that have not signed in, and the handshakes in progress, by address.
struct SignInGate {
  LinkLimits limits;
  AddressCounts not_signed_in;
  AddressCounts handshakes;
};

namespace {

constexpr size_t kMaxBuffersPerWrite = 64;
// A write is not interrupted: sound that comes meanwhile waits for its end
// (a picture's piece is a write of its own, outgoing_queue.h), which on a
// slow link (300 kbit/s) is some 200 ms for 8 KiB.
constexpr size_t kMaxBytesPerWrite = 8 * 1024;
// What the system may hold of a link's bytes that it has not sent yet: a
// picture's piece when pictures go in pieces, else 8 KiB. The rest waits in
// the link's own queue, where sound can still overtake pictures and stale
// sound can still be dropped; the system's buffer is one queue in order,
// megabytes deep when left alone, and on a slow link 32 KiB of it held the
// sound most of a second behind pictures. What the network has in flight is
// not counted, so the limit costs no speed on a fast link.
constexpr int kMaxUnsentSystemBytes = 8 * 1024;

void LimitUnsentBytes(asio::ip::tcp::socket& socket, size_t piece_bytes) {
#ifdef TCP_NOTSENT_LOWAT
  const int bytes = piece_bytes > 0 ? static_cast<int>(piece_bytes) : kMaxUnsentSystemBytes;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof(bytes));
#else
  (void)socket;
  (void)piece_bytes;
#endif
}

// A link that has not signed in reads in small pieces: many of them idle at once cost little.
constexpr size_t kUnsignedReadBytes = 4 * 1024;
constexpr size_t kSignedInReadBytes = 64 * 1024;
constexpr auto kAcceptPause = std::chrono::milliseconds(250);

std::string AddressOf(const asio::ip::tcp::socket& socket) {
  asio::error_code unknown;
  const auto remote = socket.remote_endpoint(unknown);
  return unknown ? std::string("an unknown address") : remote.address().to_string();
}

using TlsStream = asio::ssl::stream<asio::ip::tcp::socket>;

asio::ip::tcp::socket& TcpOf(asio::ip::tcp::socket& socket) { return socket; }
asio::ip::tcp::socket& TcpOf(TlsStream& stream) { return stream.next_layer(); }

// One link over a plain socket or a TLS stream whose handshake is done.
template <typename Stream>
class Connection : public Peer, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  // The link has its place among those not signed in (|gate|) already.
  Connection(Stream stream, Hub* hub, size_t max_queued_bytes, std::shared_ptr<SignInGate> gate, std::string address,
             LinkClock clock)
      : socket_(std::move(stream)),
        hub_(hub),
        max_queued_bytes_(max_queued_bytes),
        gate_(std::move(gate)),
        address_(std::move(address)),
        sign_in_timer_(TcpOf(socket_).get_executor()),
        clock_(std::move(clock)),
        queue_(gate_->limits.picture_piece_bytes) {}

  void Start() {
    asio::error_code ignored;
    TcpOf(socket_).set_option(asio::ip::tcp::no_delay(true), ignored);
    LimitUnsentBytes(TcpOf(socket_), gate_->limits.picture_piece_bytes);
    WaitForSignIn();
    Read();
  }

  void Send(std::shared_ptr<const std::string> frame) override { Enqueue(std::move(frame), MediaKind::kNone); }
  void SendMedia(std::shared_ptr<const std::string> frame, MediaKind kind) override { Enqueue(std::move(frame), kind); }

  void Close() override {
    closing_ = true;
    if (!writing_) ShutdownLater();
  }

  int64_t PictureWaitMs() const override { return queue_.PictureWaitMs(clock_()); }
  std::string Address() const override { return address_; }

 private:
  using std::enable_shared_from_this<Connection<Stream>>::shared_from_this;

  // Until the link signs in, a timer closes it when its time is up; the
  // hub may also turn a link back (a sign-out), which starts it again.
  void WaitForSignIn() {
    sign_in_timer_.expires_after(std::chrono::milliseconds(gate_->limits.sign_in_timeout_ms));
    sign_in_timer_.async_wait([this, self = shared_from_this()](const asio::error_code& error) {
      if (error || closed_) return;
      FollowSignIn();  // a sign-in answered later, outside a frame of the link's own
      if (!counted_as_unsigned_ || closing_) return;
      LogLine("a link from " + address_ + " was closed: not signed in within " +
              std::to_string(gate_->limits.sign_in_timeout_ms / 1000) + " s");
      Close();
    });
  }

  // Keeps the gate's count and the timer in step with the hub's view of the link.
  void FollowSignIn() {
    const bool signed_in = session.kind != PeerSession::Kind::kNew;
    if (signed_in == !counted_as_unsigned_ || closed_ || closing_) return;
    if (signed_in) {
      gate_->not_signed_in.Release(address_);
      counted_as_unsigned_ = false;
      sign_in_timer_.cancel();
    } else if (gate_->not_signed_in.Take(address_, gate_->limits.max_unsigned, gate_->limits.max_unsigned_per_address)) {
      counted_as_unsigned_ = true;
      WaitForSignIn();
    } else {
      LogLine("a link from " + address_ + " was closed after signing out: too many links not signed in");
      Close();
    }
  }

  void Read() {
    auto self = shared_from_this();
    buffer_.resize(counted_as_unsigned_ ? kUnsignedReadBytes : kSignedInReadBytes);
    socket_.async_read_some(asio::buffer(buffer_), [this, self](const asio::error_code& error, size_t n) {
      if (error) {
        Finish();
        return;
      }
      reader_.Feed(buffer_.data(), n);
      protocol::Frame frame;
      for (;;) {
        reader_.set_max_frame_size(counted_as_unsigned_ ? LinkLimits::kMaxUnsignedFrameSize : protocol::kMaxFrameSize);
        const auto result = reader_.Next(&frame);
        if (result == protocol::FrameReader::Result::kNeedMore) break;
        if (result == protocol::FrameReader::Result::kInvalid) {
          hub_->OnInvalidFrame(this, reader_.error());
          continue;
        }
        if (result == protocol::FrameReader::Result::kBroken) {
          LogLine("a link from " + address_ + " was closed: " + reader_.error());
          hub_->OnInvalidFrame(this, reader_.error());
          Close();
          break;
        }
        hub_->OnFrame(this, frame);
        if (closed_) return;
        FollowSignIn();
      }
      if (!closed_) Read();
    });
  }

  void Enqueue(std::shared_ptr<const std::string> frame, MediaKind kind) {
    if (closed_ || closing_) return;
    if (frame->size() > 4 + size_t(protocol::kMaxFrameSize)) {
      // The library would drop the link over it; it misses this one instead.
      LogLine("a frame too large for a link was not sent: " + std::to_string(frame->size()) + " bytes");
      return;
    }
    if (QueuedBytes() + frame->size() > max_queued_bytes_) {
      LogLine("dropping a link that does not read its frames");
      ShutdownLater();
      return;
    }
    queue_.Push(std::move(frame), kind, clock_());
    if (!writing_) Write();
  }

  size_t QueuedBytes() const { return queue_.bytes() + writing_bytes_; }

  // Writes the next frames in the queue's order; stale sound may leave
  // nothing to write.
  void Write() {
    writing_frames_ = queue_.Take(kMaxBuffersPerWrite, kMaxBytesPerWrite, clock_());
    if (writing_frames_.empty()) {
      if (closing_) Shutdown();
      return;
    }
    writing_ = true;
    std::vector<asio::const_buffer> buffers;
    writing_bytes_ = 0;
    for (const auto& frame : writing_frames_) {
      buffers.emplace_back(asio::buffer(*frame));
      writing_bytes_ += frame->size();
    }
    auto self = shared_from_this();
    asio::async_write(socket_, buffers, [this, self](const asio::error_code& error, size_t) {
      writing_ = false;
      writing_frames_.clear();
      writing_bytes_ = 0;
      if (error) {
        Shutdown();
        return;
      }
      if (!queue_.empty()) {
        Write();
      } else if (closing_) {
        Shutdown();
      }
    });
  }

  // Send and Close are called by the hub, often while it walks a room's
  // members: the hub hears of the close from the io loop, after that work.
  void ShutdownLater() {
    closing_ = true;
    asio::post(TcpOf(socket_).get_executor(), [self = shared_from_this()] { self->Shutdown(); });
  }

  void Shutdown() {
    asio::error_code ignored;
    TcpOf(socket_).shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    TcpOf(socket_).close(ignored);
    Finish();
  }

  // Tells the hub once; pending operations end with errors afterwards.
  void Finish() {
    if (closed_) return;
    closed_ = true;
    if (counted_as_unsigned_) gate_->not_signed_in.Release(address_);
    counted_as_unsigned_ = false;
    sign_in_timer_.cancel();
    hub_->OnClosed(this);
    asio::error_code ignored;
    TcpOf(socket_).close(ignored);
  }

  Stream socket_;
  Hub* hub_;
  const size_t max_queued_bytes_;
  const std::shared_ptr<SignInGate> gate_;
  const std::string address_;
  asio::steady_timer sign_in_timer_;
  bool counted_as_unsigned_ = true;
  std::vector<char> buffer_;
  protocol::FrameReader reader_;
  LinkClock clock_;
  OutgoingQueue queue_;
  std::vector<std::shared_ptr<const std::string>> writing_frames_;  // those of the write in progress
  size_t writing_bytes_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace

LinkServer::LinkServer(asio::io_context* io, Hub* hub, uint16_t port, size_t max_queued_bytes,
                       const std::string& address, LinkTls tls, LinkLimits limits)
    : io_(io),
      hub_(hub),
      max_queued_bytes_(max_queued_bytes),
      tls_(tls),
      gate_(std::make_shared<SignInGate>()),
      acceptor_(*io, asio::ip::tcp::endpoint(asio::ip::make_address(address), port)),
      accept_pause_(*io),
      clock_([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      }) {
  gate_->limits = limits;
  Accept();
}

uint16_t LinkServer::port() const { return acceptor_.local_endpoint().port(); }
int LinkServer::handshakes_in_progress() const { return gate_->handshakes.total(); }
int LinkServer::unsigned_links() const { return gate_->not_signed_in.total(); }

void LinkServer::Accept() {
  acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (error == asio::error::no_descriptors || error == std::errc::too_many_files_open_in_system ||
        error == asio::error::no_buffer_space || error == asio::error::no_memory) {
      AcceptLater(error);
      return;
    }
    accept_paused_logged_ = false;
    if (!error) Admit(std::move(socket));
    Accept();
  });
}

void LinkServer::AcceptLater(const asio::error_code& why) {
  // Once per shortage, not once per pause.
  if (!accept_paused_logged_) LogLine("links wait to be accepted: " + why.message());
  accept_paused_logged_ = true;
  ++accept_pauses_;
  accept_pause_.expires_after(kAcceptPause);
  accept_pause_.async_wait([this](const asio::error_code& error) {
    if (!error) Accept();
  });
}

void LinkServer::Admit(asio::ip::tcp::socket socket) {
  const std::string address = AddressOf(socket);
  const LinkLimits& limits = gate_->limits;
  if (!gate_->not_signed_in.Take(address, limits.max_unsigned, limits.max_unsigned_per_address)) {
    // Full: this one goes at once rather than wait behind the others.
    const bool all = gate_->not_signed_in.total() >= limits.max_unsigned;
    LogLine("a link was refused from " + address + ": " +
            std::to_string(all ? gate_->not_signed_in.total() : gate_->not_signed_in.of(address)) +
            " links not signed in" + (all ? "" : " from there"));
    asio::error_code ignored;
    socket.close(ignored);
    return;
  }
  if (tls_.context) {
    Handshake(std::move(socket), address);
  } else {
    std::make_shared<Connection<asio::ip::tcp::socket>>(std::move(socket), hub_, max_queued_bytes_, gate_, address, clock_)
        ->Start();
  }
}

void LinkServer::Handshake(asio::ip::tcp::socket socket, const std::string& address) {
  const int in_progress = gate_->handshakes.total();
  if (!gate_->handshakes.Take(address, tls_.max_handshakes, tls_.max_handshakes_per_address)) {
    if (in_progress >= tls_.max_handshakes) {
      LogLine("a link was refused: " + std::to_string(in_progress) + " TLS handshakes in progress");
    } else {
      LogLine("a link was refused from " + address + ": " + std::to_string(gate_->handshakes.of(address)) +
              " TLS handshakes in progress from there");
    }
    gate_->not_signed_in.Release(address);
    asio::error_code ignored;
    socket.close(ignored);
    return;
  }
  const std::string from = " from " + address;
  auto stream = std::make_shared<TlsStream>(std::move(socket), *tls_.context);
  auto timer = std::make_shared<asio::steady_timer>(*io_, std::chrono::milliseconds(tls_.handshake_timeout_ms));
  timer->async_wait([stream](const asio::error_code& error) {
    if (error) return;  // the handshake ended first
    asio::error_code ignored;
    stream->next_layer().close(ignored);  // ends the handshake with an error
  });
  stream->async_handshake(asio::ssl::stream_base::server,
                          [this, gate = gate_, stream, timer, address, from](const asio::error_code& error) {
    gate->handshakes.Release(address);
    const bool timed_out = timer->expiry() <= asio::steady_timer::clock_type::now();
    timer->cancel();
    if (error) {
      LogLine("a link's TLS handshake failed" + from + ": " + (timed_out ? "out of time" : error.message()));
      gate->not_signed_in.Release(address);
      asio::error_code ignored;
      stream->next_layer().close(ignored);
      return;
    }
    std::make_shared<Connection<TlsStream>>(std::move(*stream), hub_, max_queued_bytes_, gate, address, clock_)->Start();
  });
}

}  // namespace localcloud
