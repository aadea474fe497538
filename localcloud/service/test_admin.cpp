#include "localcloud/service/test_admin.h"

#include <future>
#include <stdexcept>

#include <httplib.h>

#include "localcloud/protocol/frame.h"

namespace localcloud {

TestAdmin::TestAdmin(asio::io_context* io, Hub* hub, uint16_t port)
    : server_(std::make_unique<httplib::Server>()) {
  server_->set_payload_max_length(4096);
  server_->Post("/link", [io, hub](const httplib::Request& req, httplib::Response& res) {
    Json::Value body;
    const bool valid = protocol::ParseJson(req.body, &body) && body.isObject() && body["accid"].isString() &&
                       !body["accid"].asString().empty() && body["cut"].isBool();
    if (!valid) {
      res.status = 400;
      res.set_content(R"({"code":400})", "application/json");
      return;
    }
    const std::string accid = body["accid"].asString();
    const bool cut = body["cut"].asBool();
    // The hub's tables belong to its thread.
    auto done = std::make_shared<std::promise<void>>();
    asio::post(*io, [hub, accid, cut, done] {
      Hub::RunGuarded("cutting a link", [&] { hub->SetLinkCut(accid, cut); });
      done->set_value();
    });
    done->get_future().wait();
    res.set_content(R"({"code":200})", "application/json");
  });
  const int bound =
      port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on test admin port " + std::to_string(port));
  port_ = static_cast<uint16_t>(bound);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TestAdmin::~TestAdmin() { Stop(); }

void TestAdmin::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace localcloud
