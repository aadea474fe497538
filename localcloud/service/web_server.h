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

// Where and how the web server listens: HTTPS with the certificate and key
// files given, plain HTTP without.
struct WebListen {
  std::string address = "127.0.0.1";
  std::string cert_path;
  std::string key_path;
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
  std::unique_ptr<httplib::Server> server_;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace localcloud
