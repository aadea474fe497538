#include "localcloud/service/web_server.h"

#include <fstream>

#include <future>
#include <stdexcept>

#include <httplib.h>

#include "localcloud/service/log.h"
#include "localcloud/service/secrets.h"
#include "localcloud/service/tls_connection_guard.h"
#include "localcloud/service/tls_policy.h"
#include "localcloud/service/web_task_queue.h"

namespace localcloud {
namespace {

constexpr const char* kLessonPath = "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp";
constexpr size_t kMaxBodyBytes = 1024 * 1024;

// Runs work on the hub's thread and waits for its result; what the work
// throws comes out here. Routes hand their requests over once read whole:
// the request's deadline stops, whatever the work takes.
template <typename Work>
auto RunOnHub(asio::io_context* io, Work work) -> decltype(work()) {
  TlsConnectionGuard::RequestRead();
  using Result = decltype(work());
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
  auto result = task->get_future();
  asio::post(*io, [task] { (*task)(); });
  return result.get();
}

// A request through a proxy may name its target in absolute form
// ("https://host:port/path", RFC 7230 5.3.2), as WinHTTP under Wine does even
// inside a CONNECT tunnel: each route takes both forms.
std::string Route(const std::string& path_pattern) { return "(?:https?://[^/]+)?" + path_pattern; }

// A path as a pattern that matches it alone.
std::string Literal(const std::string& path) {
  std::string pattern;
  for (char c : path) {
    if (std::string(".^$|()[]{}*+?\\").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

const HttpReply kInternalError{500, R"({"RST":false,"res":500,"ERR":"internal error","errmsg":"internal error"})"};

void Answer(httplib::Response& res, const HttpReply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, "application/json; charset=utf-8");
}

}  // namespace

WebServer::WebServer(asio::io_context* io, WebApi* api, uint16_t port, const FileStore* files, const WebListen& listen)
    : io_(io), api_(api) {
  if (listen.cert_path.empty()) {
    server_ = std::make_unique<httplib::Server>();
  } else {
    auto https = std::make_unique<httplib::SSLServer>(listen.cert_path.c_str(), listen.key_path.c_str());
    if (!https->is_valid()) throw std::runtime_error("cannot use the TLS certificate " + listen.cert_path);
    ApplyServerTlsPolicy(https->ssl_context());
    TlsConnectionGuard::Bounds bounds;
    bounds.handshake = std::chrono::milliseconds(listen.handshake_timeout_ms);
    bounds.request = std::chrono::milliseconds(listen.request_timeout_ms);
    bounds.max_pending_per_address = listen.max_pending_per_address;
    guard_ = std::make_unique<TlsConnectionGuard>(https->ssl_context(), bounds, "an HTTPS connection");
    server_ = std::move(https);
  }
  // A connection beyond the waiting ones is handed its handshake on the
  // accepting thread, where the guard shuts it at once (and logs from where
  // it came). Plain HTTP (loopback only) is closed by the server at once.
  WebTaskQueue::Overflow refuse;
  if (guard_) {
    refuse = [](std::function<void()> connection) {
      TlsConnectionGuard::RefuseHere refusing;
      connection();
    };
  }
  server_->new_task_queue = [threads = listen.threads, waiting = listen.max_waiting, refuse] {
    return new WebTaskQueue(threads, waiting, refuse);
  };
  server_->set_read_timeout(listen.timeout_s, 0);
  server_->set_write_timeout(listen.timeout_s, 0);
  // A connection gives its thread back after a few requests or a short pause.
  server_->set_keep_alive_max_count(5);
  server_->set_keep_alive_timeout(5);
  // Every answer is written after its request was read (error answers too);
  // the next request's deadline starts once it is out.
  server_->set_post_routing_handler([](const httplib::Request&, httplib::Response&) { TlsConnectionGuard::RequestRead(); });
  server_->set_logger([](const httplib::Request&, const httplib::Response&) { TlsConnectionGuard::AnswerSent(); });
  // Runs a piece of WebApi on the hub's thread and waits for its reply.
  auto on_hub = [this](std::function<HttpReply()> work) {
    try {
      return RunOnHub(io_, std::move(work));
    } catch (const std::exception& e) {
      LogLine(std::string("web request failed: ") + e.what());
      return kInternalError;
    }
  };

  server_->set_payload_max_length(kMaxBodyBytes);
  server_->Post(Route(Literal(kLessonPath)), [this, on_hub](const httplib::Request& req, httplib::Response& res) {
    const std::string app_key = req.get_header_value("appKey");
    if (req.get_param_value("login_win_app") == "1" && req.get_param_value("start") == "1") {
      const bool english = req.get_param_value("QIRA_LANG") == "enus";
      // The password is checked here, between two steps on the hub's thread.
      try {
        LessonLoginCheck check = RunOnHub(io_, [this, app_key, body = req.body, english, address = req.remote_addr] {
          return api_->BeginLessonLogin(app_key, body, english, address);
        });
        if (check.answer) return Answer(res, *check.answer);
        WebApi::CheckPassword(&check);
        Answer(res, RunOnHub(io_, [this, check] { return api_->FinishLessonLogin(check); }));
      } catch (const std::exception& e) {
        LogLine(std::string("web request failed: ") + e.what());
        Answer(res, kInternalError);
      }
    } else if (req.get_param_value("win_lesson_callback") == "1") {
      Answer(res, on_hub([this, app_key, body = req.body, auth = req.get_header_value("Authorization")] {
        return api_->LessonReport(app_key, body, auth);
      }));
    } else {
      Answer(res, HttpReply{404, R"({"RST":false,"ERR":"unknown request"})"});
    }
  });
  server_->Post(Route(Literal("/api/chatroom/create")), [this, on_hub](const httplib::Request& req, httplib::Response& res) {
    const std::string app_key = req.get_header_value("appKey");
    Answer(res, on_hub([this, app_key, body = req.body, auth = req.get_header_value("Authorization")] {
      return api_->CreateRoom(app_key, body, auth);
    }));
  });
  server_->Post(Route(Literal("/api/createDemoUser")), [this, on_hub](const httplib::Request& req, httplib::Response& res) {
    const std::string app_key = req.get_header_value("appkey");
    std::map<std::string, std::string> form;
    for (const auto& [key, value] : req.params) form.emplace(key, value);
    // Checked on the hub's thread, hashed here (only once every check passed),
    // then stored on the hub's thread.
    try {
      const RegistrationCheck check = RunOnHub(io_, [this, app_key, form, address = req.remote_addr] {
        return api_->BeginDemoUser(app_key, form, address);
      });
      if (check.answer) return Answer(res, *check.answer);
      const std::string hash = HashPassword(check.password);
      Answer(res, RunOnHub(io_, [this, check, hash] { return api_->FinishDemoUser(check, hash); }));
    } catch (const std::exception& e) {
      LogLine(std::string("web request failed: ") + e.what());
      Answer(res, kInternalError);
    }
  });
  server_->Post(Route(Literal("/api/user/revoke")), [this, on_hub](const httplib::Request& req, httplib::Response& res) {
    ServerApiAuth auth{req.get_header_value("AppKey"), req.get_header_value("Nonce"), req.get_header_value("CurTime"),
                       req.get_header_value("CheckSum")};
    Answer(res, on_hub([this, auth, body = req.body] { return api_->RevokeAccount(auth, body); }));
  });

  for (const auto& [path, temporary] : {std::make_pair("/api/chatroom/setMemberRole", false),
                                        std::make_pair("/api/chatroom/temporaryMute", true)}) {
    const bool temp = temporary;
    server_->Post(Route(Literal(path)), [this, on_hub, temp](const httplib::Request& req, httplib::Response& res) {
      ServerApiAuth auth{req.get_header_value("AppKey"), req.get_header_value("Nonce"),
                         req.get_header_value("CurTime"), req.get_header_value("CheckSum")};
      Answer(res, on_hub([this, auth, temp, body = req.body] { return api_->ChatroomMember(auth, body, temp); }));
    });
  }
  server_->Post(Route(Literal("/api/msg/send")), [this, on_hub](const httplib::Request& req, httplib::Response& res) {
    ServerApiAuth auth{req.get_header_value("AppKey"), req.get_header_value("Nonce"), req.get_header_value("CurTime"),
                       req.get_header_value("CheckSum")};
    Answer(res, on_hub([this, auth, body = req.body] { return api_->SendMessage(auth, body); }));
  });

  if (files) {
    // Only a well-formed id names a file; the name after it is for show.
    server_->Get(Route(R"(/vos/([0-9a-f]{32})(/[^/]*)?)"), [files](const httplib::Request& req, httplib::Response& res) {
      const std::string id = req.matches[1];
      const auto file = files->Describe(id);
      if (!file) {
        res.status = 404;
        return;
      }
      auto stream = std::make_shared<std::ifstream>(files->PathOf(id), std::ios::binary);
      if (!*stream) {
        res.status = 404;
        return;
      }
      res.set_header("Content-MD5-Hex", file->md5);
      res.set_content_provider(static_cast<size_t>(file->size), "application/octet-stream",
                               [stream](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char buffer[64 * 1024];
                                 stream->seekg(static_cast<std::streamoff>(offset));
                                 stream->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof(buffer))));
                                 const auto got = stream->gcount();
                                 if (got <= 0) return false;
                                 sink.write(buffer, static_cast<size_t>(got));
                                 return true;
                               });
    });
  }

  const int bound = port == 0 ? server_->bind_to_any_port(listen.address)
                              : (server_->bind_to_port(listen.address, port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on HTTP port " + std::to_string(port));
  port_ = static_cast<uint16_t>(bound);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

WebServer::~WebServer() { Stop(); }

void WebServer::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace localcloud
