// TLS over a connected socket for a link: the handshake with the service's
// certificate checked (pinned fingerprint or Windows' roots and the host
// name), then reads on one thread and writes on others, as the link does
// them. OpenSSL's stream is not for two threads at once, so each call holds
// a lock only while OpenSSL works and waits on the socket without it.
#pragma once

#include <winsock2.h>

#include <memory>
#include <mutex>
#include <string>

#include "localcloud/libs/common/server_trust.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace localcloud {

class TlsChannel {
 public:
  struct ContextFree {
    void operator()(SSL_CTX* context) const;
  };
  using Context = std::unique_ptr<SSL_CTX, ContextFree>;

  // The client's TLS settings for |trust|, with Windows' roots read in
  // unless a fingerprint is pinned; null with a reason when TLS is not
  // available. Made before the socket is connected: reading the root store
  // takes a while (hundreds of registry reads under Wine, more on a busy
  // machine), and the service gives a handshake a bounded time from the
  // moment it accepts the connection.
  static Context MakeContext(const ServerTrust& trust, std::string* error);
  // Takes a connected socket (left open on failure, for the caller to
  // close) and makes it non-blocking; null with a reason a person can read
  // when the handshake fails or the certificate is not the service's.
  static std::unique_ptr<TlsChannel> Open(SOCKET socket, Context context, const std::string& host,
                                          const ServerTrust& trust, int timeout_ms, std::string* error);
  ~TlsChannel();

  // As recv: bytes read, 0 when the link ended, -1 on failure. Blocks.
  int Read(char* buffer, int size);
  // Writes everything; false when the link failed. Blocks.
  bool WriteAll(const char* data, size_t size);

 private:
  TlsChannel(SOCKET socket, SSL_CTX* context, SSL* ssl) : socket_(socket), context_(context), ssl_(ssl) {}
  // Waits until the socket can be read (or written); false on time-out.
  bool Wait(bool for_write, int timeout_ms) const;

  SOCKET socket_;
  SSL_CTX* context_;
  SSL* ssl_;
  std::mutex mutex_;
};

}  // namespace localcloud
