/*
 * Limits how long a TLS handshake may take, by holding an entry for each running one and shutting
 * the sockets of late ones from a watcher thread. OnInfo, called by OpenSSL, adds the entry
 * through Started and drops it through Ended; Watch drops it on time-out, and OnFree when the SSL
 * dies before either. Once the entry is gone, this guard no longer bounds the connection. mutex_
 * covers the table and the stop flag, and changed_ wakes the watcher when a new deadline arrives.
 */
#include "localcloud/service/tls_handshake_guard.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <stdexcept>

#include "localcloud/service/log.h"

namespace localcloud {
namespace {

// Counted per thread: nested RefuseHere objects add up, and handshakes on other threads go on as
// usual.
thread_local int refusing = 0;
int context_index = -1;
std::once_flag context_index_made;

// Returns the address with its leading "from", or nothing when the peer cannot be read, so that
// the log sentence reads properly either way.
std::string PeerOf(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof(address);
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  const void* ip = address.ss_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr)
                                                 : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&address)->sin_addr);
  if (!inet_ntop(address.ss_family, ip, text, sizeof(text))) return "";
  return std::string(" from ") + text;
}

}  // namespace

TlsHandshakeGuard::RefuseHere::RefuseHere() { ++refusing; }
TlsHandshakeGuard::RefuseHere::~RefuseHere() { --refusing; }

TlsHandshakeGuard::TlsHandshakeGuard(SSL_CTX* context, std::chrono::milliseconds deadline, std::string what)
    : deadline_(deadline), what_(std::move(what)) {
  std::call_once(context_index_made, [] { context_index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr); });
  // Each SSL's slot is freed with it, before its socket is closed: the guard
  // never shuts a socket number that already belongs to another connection.
  ssl_index_ = SSL_get_ex_new_index(0, this, nullptr, nullptr, &TlsHandshakeGuard::OnFree);
  if (context_index < 0 || ssl_index_ < 0 || !SSL_CTX_set_ex_data(context, context_index, this)) {
    throw std::runtime_error("cannot watch TLS handshakes");
  }
  // A renegotiation would be a handshake of its own, unwatched, in the middle of a request.
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_info_callback(context, &TlsHandshakeGuard::OnInfo);
  // Started once the callback and indexes are in place, so a failed set-up throws with no thread
  // left to join.
  watcher_ = std::thread([this] { Watch(); });
}

TlsHandshakeGuard::~TlsHandshakeGuard() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

void TlsHandshakeGuard::OnInfo(const SSL* ssl, int where, int) {
  auto* guard = static_cast<TlsHandshakeGuard*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), context_index));
  if (!guard) return;
  if (where & SSL_CB_HANDSHAKE_START) guard->Started(const_cast<SSL*>(ssl));
  if (where & SSL_CB_HANDSHAKE_DONE) guard->Ended(ssl);
}

void TlsHandshakeGuard::OnFree(void* parent, void* ptr, CRYPTO_EX_DATA*, int, long, void* argp) {
  auto* guard = static_cast<TlsHandshakeGuard*>(argp);
  // Called for every SSL freed; only those the guard watched carry it.
  if (ptr != guard) return;
  std::lock_guard<std::mutex> lock(guard->mutex_);
  guard->watched_.erase(static_cast<const SSL*>(parent));
}

void TlsHandshakeGuard::Started(SSL* ssl) {
  const int fd = SSL_get_fd(ssl);
  if (fd < 0) return;
  // Checked before the slot and the table are touched, so a refused connection leaves nothing for
  // Ended, Watch or OnFree to clear.
  if (refusing > 0) {
    LogLine(what_ + " was refused" + PeerOf(fd) + ": every thread of the web API is busy and its queue full");
    shutdown(fd, SHUT_RDWR);
    return;
  }
  SSL_set_ex_data(ssl, ssl_index_, this);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_[ssl] = Watched{fd, Clock::now() + deadline_};
  }
  changed_.notify_all();
}

void TlsHandshakeGuard::Ended(const SSL* ssl) {
  // No notification is needed: at worst the watcher wakes at the old deadline and finds nothing
  // due.
  std::lock_guard<std::mutex> lock(mutex_);
  watched_.erase(ssl);
}

void TlsHandshakeGuard::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    Clock::time_point next = Clock::time_point::max();
    const auto now = Clock::now();
    for (auto it = watched_.begin(); it != watched_.end();) {
      if (it->second.deadline <= now) {
        // The peer is read before the shutdown, after which getpeername may fail. The mutex stays
        // held, so OnFree cannot finish and let the descriptor be reused meanwhile.
        LogLine(what_ + "'s TLS handshake failed" + PeerOf(it->second.fd) + ": out of time");
        shutdown(it->second.fd, SHUT_RDWR);
        it = watched_.erase(it);
      } else {
        next = std::min(next, it->second.deadline);
        ++it;
      }
    }
    if (next == Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, next);
    }
  }
}

}  // namespace localcloud
