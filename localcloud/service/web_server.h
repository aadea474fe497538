// Serves WebApi over HTTPS, or plain HTTP on loopback (cpp-httplib). Requests are
// handled on httplib's threads only as far as reading them; the work itself
// is handed to the hub's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <asio.hpp>

#include "localcloud/service/file_store.h"
#include "localcloud/service/web_api.h"

namespace httplib {
class Server;
}

namespace localcloud {

class TlsConnectionGuard;

// Where and how the web server listens: HTTPS with the certificate and key
// files given, plain HTTP without. The bounds keep clients that never finish
// from holding the server: |threads| serve connections, at most
// |max_waiting| more wait for one (one beyond is closed at once), a read or
// a write waits |timeout_s| at most. With TLS, a handshake may take
// |handshake_timeout_ms| in all, a request (headers and body)
// |request_timeout_ms| from the handshake or the previous answer, and one
// address may have |max_pending_per_address| connections in either.
struct WebListen {
  std::string address = "127.0.0.1";
  std::string cert_path;
  std::string key_path;
  size_t threads = 16;
  size_t max_waiting = 64;
  int timeout_s = 5;
  int handshake_timeout_ms = 10000;
  int request_timeout_ms = 10000;
  size_t max_pending_per_address = 4;
};

class WebServer {
 public:
  // Port 0 picks a free port. With a file store, stored files are served by
  // GET /vos/<id>[/<name>].
  WebServer(asio::io_context* io, WebApi* api, uint16_t port, const FileStore* files = nullptr,
            const WebListen& listen = WebListen());
  ~WebServer();
  uint16_t port() const { return port_; }
  void Stop();

 private:
  asio::io_context* io_;
  WebApi* api_;
  std::unique_ptr<TlsConnectionGuard> guard_;  // outlives the server's connections
  std::unique_ptr<httplib::Server> server_;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace localcloud
