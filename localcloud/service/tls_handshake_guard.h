// Bounds the web API's TLS handshakes in time. cpp-httplib waits for each
// piece of a handshake only up to its read time-out, so a client that sends
// a byte now and then could hold one of its threads for ever: the guard
// watches every handshake of its SSL_CTX from start to end (OpenSSL's info
// callback) and shuts the socket of one that runs past its deadline, which
// ends the handshake with an error. A handshake started under RefuseHere is
// shut at once: a connection the server has no room for.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace localcloud {

class TlsHandshakeGuard {
 public:
  // |what| names the server in log lines ("an HTTPS connection").
  TlsHandshakeGuard(SSL_CTX* context, std::chrono::milliseconds deadline, std::string what);
  ~TlsHandshakeGuard();
  TlsHandshakeGuard(const TlsHandshakeGuard&) = delete;
  TlsHandshakeGuard& operator=(const TlsHandshakeGuard&) = delete;

  // While one lives on a thread, handshakes started there are refused.
  class RefuseHere {
   public:
    RefuseHere();
    ~RefuseHere();
  };

 private:
  using Clock = std::chrono::steady_clock;
  struct Watched {
    int fd;
    Clock::time_point deadline;
  };

  static void OnInfo(const SSL* ssl, int where, int ret);
  static void OnFree(void* parent, void* ptr, CRYPTO_EX_DATA* data, int index, long argl, void* argp);
  void Started(SSL* ssl);
  void Ended(const SSL* ssl);
  void Watch();

  const std::chrono::milliseconds deadline_;
  const std::string what_;
  int ssl_index_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<const SSL*, Watched> watched_;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace localcloud
