#include "localcloud/service/link_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <vector>

#include "localcloud/service/log.h"
#include "localcloud/service/outgoing_queue.h"

namespace localcloud {
namespace {

constexpr size_t kMaxBuffersPerWrite = 64;
// A write is not interrupted: sound that comes meanwhile waits for its end.
constexpr size_t kMaxBytesPerWrite = 32 * 1024;
// What the system may hold of a link's bytes that it has not sent yet. The
// rest waits in the link's own queue, where sound can still overtake
// pictures and stale sound can still be dropped; the system's buffer is one
// queue in order, megabytes deep when left alone.
constexpr int kMaxUnsentSystemBytes = 32 * 1024;

void LimitUnsentBytes(asio::ip::tcp::socket& socket) {
#ifdef TCP_NOTSENT_LOWAT
  const int bytes = kMaxUnsentSystemBytes;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof(bytes));
#else
  (void)socket;
#endif
}

using TlsStream = asio::ssl::stream<asio::ip::tcp::socket>;

asio::ip::tcp::socket& TcpOf(asio::ip::tcp::socket& socket) { return socket; }
asio::ip::tcp::socket& TcpOf(TlsStream& stream) { return stream.next_layer(); }

// One link over a plain socket or a TLS stream whose handshake is done.
template <typename Stream>
class Connection : public Peer, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(Stream stream, Hub* hub, size_t max_queued_bytes, LinkClock clock)
      : socket_(std::move(stream)), hub_(hub), max_queued_bytes_(max_queued_bytes), clock_(std::move(clock)) {}

  void Start() {
    asio::error_code ignored;
    TcpOf(socket_).set_option(asio::ip::tcp::no_delay(true), ignored);
    LimitUnsentBytes(TcpOf(socket_));
    const auto remote = TcpOf(socket_).remote_endpoint(ignored);
    if (!ignored) address_ = remote.address().to_string();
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

  void Read() {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(buffer_), [this, self](const asio::error_code& error, size_t n) {
      if (error) {
        Finish();
        return;
      }
      reader_.Feed(buffer_.data(), n);
      protocol::Frame frame;
      for (;;) {
        const auto result = reader_.Next(&frame);
        if (result == protocol::FrameReader::Result::kNeedMore) break;
        if (result == protocol::FrameReader::Result::kInvalid) {
          hub_->OnInvalidFrame(this, reader_.error());
          continue;
        }
        if (result == protocol::FrameReader::Result::kBroken) {
          hub_->OnInvalidFrame(this, reader_.error());
          Close();
          break;
        }
        hub_->OnFrame(this, frame);
        if (closed_) return;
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
    hub_->OnClosed(this);
    asio::error_code ignored;
    TcpOf(socket_).close(ignored);
  }

  Stream socket_;
  Hub* hub_;
  const size_t max_queued_bytes_;
  std::array<char, 64 * 1024> buffer_{};
  protocol::FrameReader reader_;
  LinkClock clock_;
  OutgoingQueue queue_;
  std::vector<std::shared_ptr<const std::string>> writing_frames_;  // those of the write in progress
  size_t writing_bytes_ = 0;
  std::string address_;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace

LinkServer::LinkServer(asio::io_context* io, Hub* hub, uint16_t port, size_t max_queued_bytes,
                       const std::string& address, LinkTls tls)
    : io_(io),
      hub_(hub),
      max_queued_bytes_(max_queued_bytes),
      tls_(tls),
      acceptor_(*io, asio::ip::tcp::endpoint(asio::ip::make_address(address), port)),
      clock_([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      }) {
  Accept();
}

uint16_t LinkServer::port() const { return acceptor_.local_endpoint().port(); }

void LinkServer::Accept() {
  acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
    if (!error) {
      if (tls_.context) {
        Handshake(std::move(socket));
      } else {
        std::make_shared<Connection<asio::ip::tcp::socket>>(std::move(socket), hub_, max_queued_bytes_, clock_)->Start();
      }
    }
    Accept();
  });
}

void LinkServer::Handshake(asio::ip::tcp::socket socket) {
  if (handshakes_ >= tls_.max_handshakes) {
    // Full: this one goes at once rather than wait behind the others.
    LogLine("a link was refused: " + std::to_string(handshakes_) + " TLS handshakes in progress");
    asio::error_code ignored;
    socket.close(ignored);
    return;
  }
  ++handshakes_;
  asio::error_code unknown;
  const auto remote = socket.remote_endpoint(unknown);
  const std::string from = unknown ? std::string() : " from " + remote.address().to_string();
  auto stream = std::make_shared<TlsStream>(std::move(socket), *tls_.context);
  auto timer = std::make_shared<asio::steady_timer>(*io_, std::chrono::milliseconds(tls_.handshake_timeout_ms));
  timer->async_wait([stream](const asio::error_code& error) {
    if (error) return;  // the handshake ended first
    asio::error_code ignored;
    stream->next_layer().close(ignored);  // ends the handshake with an error
  });
  stream->async_handshake(asio::ssl::stream_base::server, [this, stream, timer, from](const asio::error_code& error) {
    --handshakes_;
    const bool timed_out = timer->expiry() <= asio::steady_timer::clock_type::now();
    timer->cancel();
    if (error) {
      LogLine("a link's TLS handshake failed" + from + ": " + (timed_out ? "out of time" : error.message()));
      asio::error_code ignored;
      stream->next_layer().close(ignored);
      return;
    }
    std::make_shared<Connection<TlsStream>>(std::move(*stream), hub_, max_queued_bytes_, clock_)->Start();
  });
}

}  // namespace localcloud
