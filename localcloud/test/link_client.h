// A blocking client of the framed link protocol over a real socket, as the
// libraries speak it, for tests that run the link server or the program;
// plain, or over TLS with the server's certificate pinned by its SHA-256
// fingerprint.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "localcloud/protocol/frame.h"

namespace localcloud::testing {

class LinkClient {
 public:
  // A receive buffer size other than 0 is set before connecting (a small one
  // makes a link that stops reading fill up quickly). A |source| address
  // (another loopback address, "127.0.0.2") makes the link come from there.
  explicit LinkClient(int port, int receive_buffer = 0, const std::string& source = "") {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
    if (!source.empty()) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      inet_pton(AF_INET, source.c_str(), &from.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    // Only ends a hung test: a busy machine answers far later than an idle one.
    timeval tv{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  }
  // Over TLS: connected only when the handshake succeeded and the server's
  // certificate has the fingerprint ("AB:CD:..." as the service prints it).
  LinkClient(int port, const std::string& fingerprint, const std::string& source = "") : LinkClient(port, 0, source) {
    if (!connected) return;
    connected = false;
    context_.reset(SSL_CTX_new(TLS_client_method()));
    ssl_.reset(SSL_new(context_.get()));
    SSL_set_fd(ssl_.get(), fd_);
    if (SSL_connect(ssl_.get()) != 1) return;
    X509* cert = SSL_get0_peer_certificate(ssl_.get());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!cert || !X509_digest(cert, EVP_sha256(), digest, &length)) return;
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
      char hex[4];
      snprintf(hex, sizeof(hex), i ? ":%02X" : "%02X", digest[i]);
      text += hex;
    }
    connected = text == fingerprint;
  }
  ~LinkClient() {
    ssl_.reset();
    close(fd_);
  }
  LinkClient(const LinkClient&) = delete;
  LinkClient& operator=(const LinkClient&) = delete;

  void SendRaw(const std::string& bytes) {
    if (ssl_) {
      ASSERT_EQ(SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size())), int(bytes.size()));
      return;
    }
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  // A link made with a small receive buffer (to stall its sender) reads at
  // full speed again: with a buffer of a kilobyte, each step of a large
  // frame waits for a window update and a megabyte takes minutes on a busy
  // machine.
  void WidenReceiveBuffer() {
    const int bytes = 1024 * 1024;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
  }
  // Plain bytes without failing the test: false once the other side is gone.
  bool TrySendRaw(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Whether the other side has closed the link, looking for up to |ms|
  // (what it sent instead is dropped).
  bool ClosedWithin(int ms) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
  // The next frame, or a null value when the link closed.
  Json::Value Receive() {
    protocol::Frame frame;
    for (;;) {
      const auto r = reader_.Next(&frame);
      if (r == protocol::FrameReader::Result::kFrame) return frame.json;
      char buf[4096];
      const ssize_t n = ssl_ ? SSL_read(ssl_.get(), buf, sizeof(buf)) : recv(fd_, buf, sizeof(buf), 0);
      if (n <= 0) return Json::Value();
      reader_.Feed(buf, n);
    }
  }
  // Waits until the other side closes the link (up to |seconds|), reading
  // and dropping whatever comes; false when it stays open.
  bool WaitClosed(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
    }
    return false;
  }
  // Sends a request (with a binary part when |blob| is not empty) and waits
  // for its reply; what arrives before the reply is kept in |events|.
  Json::Value Call(const std::string& op, Json::Value req = Json::Value(Json::objectValue),
                   const std::string& blob = std::string()) {
    req["op"] = op;
    req["sn"] = ++sn_;
    SendRaw(blob.empty() ? protocol::EncodeFrame(req) : protocol::EncodeFrame(req, blob));
    for (;;) {
      Json::Value v = Receive();
      if (v.isNull() || (v.isMember("re") && v["re"].asInt() == sn_)) return v;
      events.push_back(v);
    }
  }

  int fd() const { return fd_; }

  bool connected = false;
  std::vector<Json::Value> events;

 private:
  struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
  };
  int fd_ = -1;
  std::unique_ptr<SSL_CTX, SslFree> context_;
  std::unique_ptr<SSL, SslFree> ssl_;
  int sn_ = 0;
  protocol::FrameReader reader_;
};

}  // namespace localcloud::testing
