// A loopback-only control port for tests, started only with the service's
// --test-admin-port switch and never named to clients: it cuts and restores
// the links of one account, as a network drop would, so that tests can
// watch a client find its way back; and it has the service answer one
// account's requests of one kind with an error, as a service in trouble
// would, so that tests can watch the client's failure path and its retry;
// and it ends the whole service at once, as a crash would (nothing of its
// shutdown runs, no answer is sent), so that tests can watch a class come
// through a restart of its service. It also tells what the media relay has
// counted and how much memory the service holds, for tests of hostile media.
//
//   POST /link  {"accid": "...", "cut": true|false}   -> {"code": 200}
//   POST /fail  {"accid": "...", "op": "...", "code": 500}  (code 0 ends it)  -> {"code": 200}
//   POST /media -> {"code": 200, "sound_relayed", "pictures_relayed", "pictures_skipped",
//                   "key_requests_sent", "key_requests_merged", "refused", "resident_kb"}
//   POST /kill  -> (the service is gone)
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include <asio.hpp>

#include "localcloud/service/hub.h"

namespace httplib {
class Server;
}

namespace localcloud {

class TestAdmin {
 public:
  // Port 0 picks a free port.
  TestAdmin(asio::io_context* io, Hub* hub, uint16_t port);
  ~TestAdmin();
  uint16_t port() const { return port_; }
  void Stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace localcloud
