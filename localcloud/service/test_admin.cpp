/*
 * Runs a small HTTP server on the loopback address that lets tests disturb and inspect a running
 * hub. Handlers run on the server's threads, check the JSON body, then pass the hub work to its io
 * context through RunOnHub and wait before answering. The constructor binds the port before it
 * starts the listening thread, so a failed bind surfaces as an exception there.
 */
#include "localcloud/service/test_admin.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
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
  // Shared with the posted handler, so the promise outlives set_value even if the waiting thread
  // wakes and returns first. The io context must be running on another thread, or the wait does
  // not end.
  auto done = std::make_shared<std::promise<void>>();
  asio::post(*io, [what, work = std::move(work), done] {
    Hub::RunGuarded(what, work);
    done->set_value();
  });
  done->get_future().wait();
}

// The service's resident memory in KB (VmRSS), -1 when it cannot be read.
int64_t ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Matches the prefix only; from "VmRSS:  5120 kB" stoll skips the blanks, stops at the unit
    // and gives 5120.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

}  // namespace

TestAdmin::TestAdmin(asio::io_context* io, Hub* hub, uint16_t port)
    : server_(std::make_unique<httplib::Server>()) {
  server_->set_payload_max_length(4096);
  server_->Post("/link", [io, hub](const httplib::Request& req, httplib::Response& res) {
    Json::Value body;
    // isObject comes before the lookups because indexing a non-object value throws. A missing key
    // reads as null, fails its type test and ends in 400.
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
    // Accepts code 0 or 300 to 99999, so 200 and 299 are answered with 400. isInt precedes asInt,
    // which throws on values it cannot convert.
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
  server_->Post("/media", [io, hub](const httplib::Request&, httplib::Response& res) {
    Json::Value body(Json::objectValue);
    // Capturing body by reference works because RunOnHub returns after the lambda has finished.
    RunOnHub(io, "reading the media counters", [hub, &body] {
      const VchatOps::MediaCounters& c = hub->media_counters();
      body["sound_relayed"] = Json::UInt64(c.sound_relayed);
      body["pictures_relayed"] = Json::UInt64(c.pictures_relayed);
      body["pictures_skipped"] = Json::UInt64(c.pictures_skipped);
      body["key_requests_sent"] = Json::UInt64(c.key_requests_sent);
      body["key_requests_merged"] = Json::UInt64(c.key_requests_merged);
      body["refused"] = Json::UInt64(c.refused);
    });
    body["code"] = 200;
    body["resident_kb"] = Json::Int64(ResidentKb());
    res.set_content(protocol::ToCompactJson(body), "application/json");
  });
  // SIGKILL cannot be caught, so the process ends without destructors or a reply.
  server_->Post("/kill", [](const httplib::Request&, httplib::Response&) { ::kill(::getpid(), SIGKILL); });
  // Port 0 lets the system choose one. bind_to_port reports just success, so its result is mapped
  // to the port or -1, the failure value of the other call.
  const int bound =
      port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on test admin port " + std::to_string(port));
  port_ = static_cast<uint16_t>(bound);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TestAdmin::~TestAdmin() { Stop(); }

// Stopping first makes listen_after_bind return; joining first would wait forever. A second call
// finds nothing to join, so the destructor may follow an explicit Stop.
void TestAdmin::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace localcloud
