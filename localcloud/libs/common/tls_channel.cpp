/*
 * Runs a TLS client over a socket that the caller has connected. MakeContext fixes how
 * certificates are checked, Open takes that context, shakes hands within a time limit and compares
 * a pinned fingerprint, and the channel it returns serves Read and WriteAll. Both must be given
 * the same trust, since the pin turns OpenSSL's own check off in one and is compared in the other.
 * The socket is non-blocking, so waiting happens in Wait, outside the lock that guards the SSL
 * object.
 */
#include "localcloud/libs/common/tls_channel.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "localcloud/libs/common/windows_root_store.h"

namespace localcloud {
namespace {

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The certificate's fingerprint as velcloud prints it; empty without one.
std::string Fingerprint(X509* cert) {
  // With a null pointer i2d_X509 allocates the buffer itself, which then has to go back through
  // OPENSSL_free.
  unsigned char* der = nullptr;
  const int size = cert ? i2d_X509(cert, &der) : 0;
  if (size <= 0) return "";
  const std::string text = DerFingerprint(der, static_cast<size_t>(size));
  OPENSSL_free(der);
  return text;
}

std::string OpenSslReason() {
  // The error queue belongs to the thread. Open clears it first, so the last entry comes from its
  // own handshake.
  const unsigned long code = ERR_peek_last_error();
  if (!code) return "the connection closed";
  char text[256];
  ERR_error_string_n(code, text, sizeof(text));
  return text;
}

}  // namespace

void TlsChannel::ContextFree::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }

TlsChannel::Context TlsChannel::MakeContext(const ServerTrust& trust, std::string* error) {
  ERR_clear_error();
  Context context(SSL_CTX_new(TLS_client_method()));
  if (!context) {
    *error = "TLS is not available";
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  if (!trust.pinned_sha256.empty()) {
    // A self-signed certificate: its fingerprint is checked after the
    // handshake, before anything is sent.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
  } else {
    AddWindowsRootCertificates(SSL_CTX_get_cert_store(context.get()));
    // For a client, SSL_VERIFY_PEER makes the handshake itself fail when the chain or the host
    // does not check out.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  }
  return context;
}

std::unique_ptr<TlsChannel> TlsChannel::Open(SOCKET socket, Context owned_context, const std::string& host,
                                             const ServerTrust& trust, int timeout_ms, std::string* error) {
  ERR_clear_error();
  if (!owned_context) {
    *error = "TLS is not available";
    return nullptr;
  }
  // From here the channel owns the context and the SSL object, so each early return below frees
  // both. The SSL object may be null, which the destructor allows for.
  SSL_CTX* context = owned_context.release();
  const bool pinned = !trust.pinned_sha256.empty();
  SSL* ssl = SSL_new(context);
  std::unique_ptr<TlsChannel> channel(new TlsChannel(socket, context, ssl));
  if (!ssl) {
    *error = "TLS is not available";
    return nullptr;
  }
  const bool ip = IsIpAddress(host);
  // Server name indication carries DNS names, not addresses.
  if (!ip) SSL_set_tlsext_host_name(ssl, host.c_str());
  if (!pinned) {
    // Ties the certificate to this host. Without it a valid certificate issued for another host
    // would pass.
    if (ip) X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    else SSL_set1_host(ssl, host.c_str());
  }
  // Partial writes let SSL_write return after part of the data, which WriteAll handles by moving
  // its pointer on.
  SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  u_long nonblocking = 1;
  // OpenSSL now returns WANT_READ or WANT_WRITE instead of blocking, so that no call holds the
  // lock while the network is idle.
  ioctlsocket(socket, FIONBIO, &nonblocking);
  SSL_set_fd(ssl, static_cast<int>(socket));

  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  for (;;) {
    const int result = SSL_connect(ssl);
    if (result == 1) break;
    const int reason = SSL_get_error(ssl, result);
    const ULONGLONG now = GetTickCount64();
    // Checking now < deadline first keeps the unsigned subtraction from wrapping round.
    if ((reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) && now < deadline) {
      if (channel->Wait(reason == SSL_ERROR_WANT_WRITE, static_cast<int>(deadline - now))) continue;
    }
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
      *error = "the TLS handshake with " + host + " did not finish in time";
    } else if (SSL_get_verify_result(ssl) != X509_V_OK) {
      *error = "the certificate of " + host + " is not trusted: " +
               X509_verify_cert_error_string(SSL_get_verify_result(ssl)) +
               " (a self-signed service needs its fingerprint as kVELServerCertSha256 in server_conf.txt)";
    } else {
      *error = "the TLS handshake with " + host + " failed: " + OpenSslReason();
    }
    return nullptr;
  }
  // The handshake accepted whatever certificate came, so the comparison has to stand before the
  // channel is handed out. With no certificate the normalized text is empty and cannot equal a
  // pin.
  if (pinned) {
    const std::string presented = Fingerprint(SSL_get0_peer_certificate(ssl));
    if (NormalizeFingerprint(presented) != trust.pinned_sha256) {
      *error = "refused: the certificate of " + host + " (SHA-256 " + presented +
               ") is not the one pinned in server_conf.txt";
      return nullptr;
    }
  }
  return channel;
}

TlsChannel::~TlsChannel() {
  // The socket stays open, as SSL_set_fd does not take it over; closing it is the caller's part.
  if (ssl_) SSL_free(ssl_);
  SSL_CTX_free(context_);
}

bool TlsChannel::Wait(bool for_write, int timeout_ms) const {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket_, &set);
  // 2500 ms becomes 2 s and 500000 microseconds. A negative time-out passes no timeval below and
  // waits without limit.
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int ready = select(0, for_write ? nullptr : &set, for_write ? &set : nullptr, nullptr,
                           timeout_ms < 0 ? nullptr : &tv);
  return ready > 0;
}

int TlsChannel::Read(char* buffer, int size) {
  for (;;) {
    int result, reason;
    {
      // The lock also covers SSL_get_error, which must see the SSL object and this thread's error
      // queue just as SSL_read left them. It is released before Wait, so a writer can work
      // meanwhile.
      std::lock_guard<std::mutex> lock(mutex_);
      ERR_clear_error();
      result = SSL_read(ssl_, buffer, size);
      reason = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
    }
    if (result > 0) return result;
    // The other side closed TLS in order, which reads as the end of the link.
    if (reason == SSL_ERROR_ZERO_RETURN) return 0;
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
      if (!Wait(reason == SSL_ERROR_WANT_WRITE, -1)) return -1;
      continue;
    }
    return -1;
  }
}

bool TlsChannel::WriteAll(const char* data, size_t size) {
  while (size > 0) {
    int result, reason;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ERR_clear_error();
      // SSL_write takes an int, so larger data goes out in several rounds.
      result = SSL_write(ssl_, data, static_cast<int>(std::min<size_t>(size, INT_MAX)));
      reason = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
    }
    if (result > 0) {
      data += result;
      size -= static_cast<size_t>(result);
      continue;
    }
    // Waiting to read is the reader's turn; look again shortly.
    if (reason == SSL_ERROR_WANT_WRITE || reason == SSL_ERROR_WANT_READ) {
      const bool for_write = reason == SSL_ERROR_WANT_WRITE;
      // When OpenSSL wants to read, the thread in Read may take those bytes first and the socket
      // may not become readable again for this one. The wait is therefore 50 ms, and running out
      // of it just means another try.
      if (!Wait(for_write, for_write ? -1 : 50) && for_write) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace localcloud
