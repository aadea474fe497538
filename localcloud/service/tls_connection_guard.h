// Bounds the web API's TLS connections in time and per address. cpp-httplib
// waits for each piece of a handshake or a request only up to its read
// time-out, so a client that sends a byte now and then could hold one of its
// threads for ever: the guard watches every connection of its SSL_CTX
// (OpenSSL's info callback tells when a handshake starts and ends) and shuts
// the socket of one whose handshake, or whose next request (headers and
// body, counted from the handshake or the previous answer), runs past its
// deadline, which ends the connection with an error. The server tells it
// when a request has been read (RequestRead) and when an answer went out
// (AnswerSent), from the connection's thread.
//
// A handshake is refused at once (its socket shut) when started under
// RefuseHere, a connection the server has no room for, or when its address
// already has |max_pending_per_address| connections in a handshake or
// before a whole request: one machine cannot hold every thread. (A real
// client's connections spend milliseconds there; files and pages come over
// the link.)
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace localcloud {

class TlsConnectionGuard {
 public:
  struct Bounds {
    std::chrono::milliseconds handshake{10000};
    std::chrono::milliseconds request{10000};
    size_t max_pending_per_address = 4;
  };

  // |what| names the server in log lines ("an HTTPS connection").
  TlsConnectionGuard(SSL_CTX* context, Bounds bounds, std::string what);
  ~TlsConnectionGuard();
  TlsConnectionGuard(const TlsConnectionGuard&) = delete;
  TlsConnectionGuard& operator=(const TlsConnectionGuard&) = delete;

  // While one lives on a thread, handshakes started there are refused.
  class RefuseHere {
   public:
    RefuseHere();
    ~RefuseHere();
  };

  // Called on the thread serving a connection (no-ops on one without TLS):
  // its request is read (the deadline stops), or its answer is written (the
  // deadline for the next request starts).
  static void RequestRead();
  static void AnswerSent();

 private:
  using Clock = std::chrono::steady_clock;
  struct Watched {
    int fd;
    std::string address;
    bool pending;  // in a handshake or before a whole request
    bool handshaking;
    Clock::time_point deadline;
  };

  static void OnInfo(const SSL* ssl, int where, int ret);
  static void OnFree(void* parent, void* ptr, CRYPTO_EX_DATA* data, int index, long argl, void* argp);
  void Started(SSL* ssl);
  void Ended(const SSL* ssl);
  void SetPending(const SSL* ssl, bool pending);
  void Watch();

  const Bounds bounds_;
  const std::string what_;
  int ssl_index_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<const SSL*, Watched> watched_;  // every live connection since its handshake started
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace localcloud
