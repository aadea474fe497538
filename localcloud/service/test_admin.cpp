#include "localcloud/service/test_admin.h"

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <stdexcept>

#include <httplib.h>

#include "localcloud/protocol/frame.h"

namespace localcloud {

namespace {

void Answer(httplib::Response& res, int code) {
  res.status = code;
  res.set_content("{\"code\":" + std::to_string(code) + "}", "application/json");
}

// Runs |work| on the hub's thread, which owns its tables, and waits for it.
void RunOnHub(asio::io_context* io, const char* what, std::function<void()> work) {
  auto done = std::make_shared<std::promise<void>>();
  asio::post(*io, [what, work = std::move(work), done] {
    Hub::RunGuarded(what, work);
    done->set_value();
  });
  done->get_future().wait();
}

}  // namespace

TestAdmin::TestAdmin(asio::io_context* io, Hub* hub, uint16_t port)
    : server_(std::make_unique<httplib::Server>()) {
  server_->set_payload_max_length(4096);
  server_->Post("/link", [io, hub](const httplib::Request& req, httplib::Response& res) {
    Json::Value body;
    const bool valid = protocol::ParseJson(req.body, &body) && body.isObject() && body["accid"].isString() &&
                       !body["accid"].asString().empty() && body["cut"].isBool();
    if (!valid) return Answer(res, 400);
    const std::string accid = body["accid"].asString();
    const bool cut = body["cut"].asBool();
    RunOnHub(io, "cutting a link", [hub, accid, cut] { hub->SetLinkCut(accid, cut); });
    Answer(res, 200);
  });
  server_->Post("/fail", [io, hub](const httplib::Request& req, httplib::Response& res) {
    Json::Value body;
    const bool valid = protocol::ParseJson(req.body, &body) && body.isObject() && body["accid"].isString() &&
                       !body["accid"].asString().empty() && body["op"].isString() &&
                       !body["op"].asString().empty() && body["code"].isInt() &&
                       (body["code"].asInt() == 0 || (body["code"].asInt() >= 300 && body["code"].asInt() < 100000));
    if (!valid) return Answer(res, 400);
    const std::string accid = body["accid"].asString();
    const std::string op = body["op"].asString();
    const int code = body["code"].asInt();
    RunOnHub(io, "setting a failure", [hub, accid, op, code] { hub->SetFailure(accid, op, code); });
    Answer(res, 200);
  });
  server_->Post("/kill", [](const httplib::Request&, httplib::Response&) { ::kill(::getpid(), SIGKILL); });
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
