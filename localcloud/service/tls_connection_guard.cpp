/*
 * Keeps a table of live TLS connections, fed by OpenSSL's callbacks on the serving threads and
 * scanned by one watcher thread that shuts sockets whose deadline has passed. OnInfo leads to
 * Started and Ended, RequestRead and AnswerSent lead to SetPending, and OnFree removes the entry.
 * They change watched_ under mutex_, and those that set a deadline wake the watcher so that it
 * plans its next sleep anew. The watcher only shuts sockets down; closing and freeing them is left
 * to the serving side.
 */
#include "localcloud/service/tls_connection_guard.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <stdexcept>

#include "localcloud/service/log.h"

namespace localcloud {
namespace {

// A count, not a flag, so that nested RefuseHere objects on one thread keep refusing until the
// last one is gone.
thread_local int refusing = 0;
// The connection this thread serves: a thread serves one at a time, from
// its handshake to its close.
thread_local TlsConnectionGuard* current_guard = nullptr;
thread_local const SSL* current_ssl = nullptr;
// One slot number for the whole process, made once and shared by the guards. Each SSL_CTX holds
// its guard's pointer there, so a context can have one guard at a time.
int context_index = -1;
std::once_flag context_index_made;

// The text has no port, so connections from one host compare equal in Started's count. Peers whose
// address cannot be read share one text and count together.
std::string AddressOf(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof(address);
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "an unknown address";
  char text[INET6_ADDRSTRLEN] = {};
  const void* ip = address.ss_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr)
                                                 : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&address)->sin_addr);
  if (!inet_ntop(address.ss_family, ip, text, sizeof(text))) return "an unknown address";
  return text;
}

}  // namespace

TlsConnectionGuard::RefuseHere::RefuseHere() { ++refusing; }
TlsConnectionGuard::RefuseHere::~RefuseHere() { --refusing; }

TlsConnectionGuard::TlsConnectionGuard(SSL_CTX* context, Bounds bounds, std::string what)
    : bounds_(bounds), what_(std::move(what)) {
  std::call_once(context_index_made, [] { context_index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr); });
  // Each SSL's slot is freed with it, before its socket is closed: the guard
  // never shuts a socket number that already belongs to another connection.
  ssl_index_ = SSL_get_ex_new_index(0, this, nullptr, nullptr, &TlsConnectionGuard::OnFree);
  if (context_index < 0 || ssl_index_ < 0 || !SSL_CTX_set_ex_data(context, context_index, this)) {
    throw std::runtime_error("cannot watch TLS connections");
  }
  // A renegotiation would be a handshake of its own in the middle of a request.
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_info_callback(context, &TlsConnectionGuard::OnInfo);
  // The thread starts last: a throw from the check above would otherwise destroy a joinable thread
  // and end the process.
  watcher_ = std::thread([this] { Watch(); });
}

// The flag is set under the mutex so that the watcher cannot test it, miss the notification and
// then sleep on. Watched connections must be freed before this runs, because OnFree locks the
// guard's mutex.
TlsConnectionGuard::~TlsConnectionGuard() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

void TlsConnectionGuard::OnInfo(const SSL* ssl, int where, int) {
  auto* guard = static_cast<TlsConnectionGuard*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), context_index));
  if (!guard) return;
  if (where & SSL_CB_HANDSHAKE_START) guard->Started(const_cast<SSL*>(ssl));
  if (where & SSL_CB_HANDSHAKE_DONE) guard->Ended(ssl);
}

void TlsConnectionGuard::OnFree(void* parent, void* ptr, CRYPTO_EX_DATA*, int, long, void* argp) {
  auto* guard = static_cast<TlsConnectionGuard*>(argp);
  // Called for every SSL freed; only those the guard watched carry it.
  if (ptr != guard) return;
  if (current_ssl == parent) current_ssl = nullptr;
  // Watch shuts sockets with this mutex held, so waiting for it here keeps the descriptor from
  // being closed and reused in the middle of a shutdown.
  std::lock_guard<std::mutex> lock(guard->mutex_);
  guard->watched_.erase(static_cast<const SSL*>(parent));
}

void TlsConnectionGuard::Started(SSL* ssl) {
  const int fd = SSL_get_fd(ssl);
  if (fd < 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // TLS 1.3 tells of its messages after the handshake (session tickets) as
  // handshakes of their own: the connection is watched already.
  if (watched_.count(ssl)) return;
  const std::string address = AddressOf(fd);
  size_t pending_there = 0;
  for (const auto& [other, watched] : watched_) {
    if (watched.pending && watched.address == address) ++pending_there;
  }
  // With a limit of 4, a fifth connection finds pending_there at 4 and is refused. A refused one
  // gets neither an entry nor the slot value, so Ended and OnFree pass over it.
  if (refusing > 0 || pending_there >= bounds_.max_pending_per_address) {
    lock.unlock();
    LogLine(what_ + " was refused from " + address + ": " +
            (refusing > 0 ? "every thread of the web API is busy and its queue full"
                          : std::to_string(pending_there) + " connections from there wait for a handshake or a request"));
    shutdown(fd, SHUT_RDWR);
    return;
  }
  SSL_set_ex_data(ssl, ssl_index_, this);
  watched_[ssl] = Watched{fd, address, true, true, Clock::now() + bounds_.handshake};
  current_guard = this;
  current_ssl = ssl;
  lock.unlock();
  changed_.notify_all();
}

// The entry stays pending, as the connection now owes a request. With the default bounds, a
// handshake begun at 0 s and done at 3 s moves the deadline from 10 s to 13 s.
void TlsConnectionGuard::Ended(const SSL* ssl) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = watched_.find(ssl);
    if (it == watched_.end() || !it->second.handshaking) return;
    it->second.handshaking = false;
    it->second.deadline = Clock::now() + bounds_.request;
  }
  changed_.notify_all();
}

void TlsConnectionGuard::SetPending(const SSL* ssl, bool pending) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = watched_.find(ssl);
    if (it == watched_.end() || it->second.handshaking) return;
    it->second.pending = pending;
    it->second.deadline = Clock::now() + bounds_.request;
  }
  changed_.notify_all();
}

void TlsConnectionGuard::RequestRead() {
  if (current_guard && current_ssl) current_guard->SetPending(current_ssl, false);
}

void TlsConnectionGuard::AnswerSent() {
  if (current_guard && current_ssl) current_guard->SetPending(current_ssl, true);
}

void TlsConnectionGuard::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    Clock::time_point next = Clock::time_point::max();
    const auto now = Clock::now();
    for (auto& [ssl, watched] : watched_) {
      if (!watched.pending) continue;
      if (watched.deadline <= now) {
        LogLine(watched.handshaking ? what_ + "'s TLS handshake failed from " + watched.address + ": out of time"
                                    : what_ + " was closed from " + watched.address + ": its request took too long");
        shutdown(watched.fd, SHUT_RDWR);
        watched.pending = false;  // its thread gets an error and frees it
      } else {
        next = std::min(next, watched.deadline);
      }
    }
    // With nothing pending there is no deadline to sleep to, and only a notification can bring
    // work. A wake-up without cause just repeats the scan.
    if (next == Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, next);
    }
  }
}

}  // namespace localcloud
