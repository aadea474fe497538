// Runs the real velcloud program on free loopback ports and talks to it over
// sockets, as the libraries do: broken input must never take it down, and a
// restart must keep what it stored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "localcloud/protocol/frame.h"

namespace localcloud {
namespace {

namespace fs = std::filesystem;
using protocol::Frame;
using protocol::FrameReader;

class Service {
 public:
  explicit Service(const fs::path& dir) : dir_(dir) {
    fs::remove(dir_ / "ports");
    pid_ = fork();
    if (pid_ == 0) {
      const std::string log = (dir_ / "service.log").string();
      freopen(log.c_str(), "a", stderr);
      execl(VELCLOUD_PROGRAM, VELCLOUD_PROGRAM, "--data-dir", (dir_ / "data").c_str(), "--link-port", "0",
            "--http-port", "0", "--port-file", (dir_ / "ports").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !fs::exists(dir_ / "ports"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(dir_ / "ports");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("link=127.0.0.1:", 0) == 0) link_port = std::stoi(line.substr(15));
      if (line.rfind("http=http://127.0.0.1:", 0) == 0) http_port = std::stoi(line.substr(22));
    }
  }
  ~Service() { Stop(); }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      pid_ = -1;
    }
  }
  bool Alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  int link_port = 0;
  int http_port = 0;
  bool exited_cleanly = false;

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

// A blocking client of the framed protocol.
class Link {
 public:
  explicit Link(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  }
  ~Link() { close(fd_); }
  void SendRaw(const std::string& bytes) { ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // The next frame, or a null value when the link closed.
  Json::Value Receive() {
    Frame frame;
    for (;;) {
      const auto r = reader_.Next(&frame);
      if (r == FrameReader::Result::kFrame) return frame.json;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
      if (n <= 0) return Json::Value();
      reader_.Feed(buf, n);
    }
  }
  Json::Value Call(const std::string& op, Json::Value req = Json::Value(Json::objectValue)) {
    req["op"] = op;
    req["sn"] = ++sn_;
    SendRaw(protocol::EncodeFrame(req));
    for (;;) {
      Json::Value v = Receive();
      if (v.isNull() || (v.isMember("re") && v["re"].asInt() == sn_)) return v;
    }
  }
  bool connected = false;

 private:
  int fd_ = -1;
  int sn_ = 0;
  FrameReader reader_;
};

class ServiceProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velcloud-process-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

std::string AppKey() {
  std::ifstream in(VELCLOUD_DEFAULT_SEED);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value seed;
  protocol::ParseJson(text.str(), &seed);
  return seed["app_key"].asString();
}

TEST_F(ServiceProcessTest, BrokenInputNeverTakesTheServiceDown) {
  Service service(dir_);
  ASSERT_GT(service.link_port, 0);
  const std::string garbage[] = {
      std::string("\x7f\xff\xff\xff", 4),      // absurd length
      std::string("\0\0\0\0", 4),               // empty frame
      std::string("\0\0\0\x05\x01{nop", 9),     // not JSON
      std::string("GET / HTTP/1.1\r\n\r\n"),    // the wrong protocol
      std::string(100000, '\xff'),
  };
  for (const auto& bytes : garbage) {
    Link link(service.link_port);
    ASSERT_TRUE(link.connected);
    link.SendRaw(bytes);
    link.Receive();  // an error event or a close
  }
  {
    Link half(service.link_port);
    half.SendRaw(std::string("\0\0\1\0\x01{", 6));  // a frame that never completes; then the link drops
  }

  httplib::Client http("127.0.0.1", service.http_port);
  const char* lesson = "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1";
  for (const char* body : {"", "{", "[[[[[[[[", "\xff\xfe", "{\"username\":{\"a\":1}}"}) {
    httplib::Headers headers{{"appKey", AppKey()}};
    auto res = http.Post(lesson, headers, body, "application/json; charset=utf-8");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
  }
  auto res = http.Post("/api/createDemoUser", httplib::Headers{{"appkey", AppKey()}}, "%%%&&&==", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  // Still serving.
  ASSERT_TRUE(service.Alive());
  Link link(service.link_port);
  EXPECT_EQ(link.Call("ping")["code"].asInt(), 200);
  Json::Value login;
  login["accid"] = "student01";
  login["token"] = "made-up";
  login["app_key"] = AppKey();
  EXPECT_EQ(link.Call("login", login)["code"].asInt(), 302);
  service.Stop();
  EXPECT_TRUE(service.exited_cleanly);
}

TEST_F(ServiceProcessTest, RestartKeepsTheRoomAndItsHistory) {
  httplib::Headers headers{{"appKey", AppKey()}};
  const char* lesson = "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1&QIRA_LANG=enus";
  const std::string body = R"({"class_lesson_id":"1001","creator":"","password":"velmora01","username":"student01"})";
  Json::Value login;
  {
    Service service(dir_);
    httplib::Client http("127.0.0.1", service.http_port);
    auto res = http.Post(lesson, headers, body, "application/json; charset=utf-8");
    ASSERT_TRUE(res);
    ASSERT_TRUE(protocol::ParseJson(res->body, &login));
    ASSERT_TRUE(login["RST"].asBool());

    Link client(service.link_port);
    Json::Value req;
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    req["app_key"] = AppKey();
    ASSERT_EQ(client.Call("login", req)["code"].asInt(), 200);
    Json::Value enter_req;
    enter_req["room_id"] = 10001;
    const Json::Value entry = client.Call("chatroom.request_enter", enter_req);
    Link room(service.link_port);
    enter_req["entry"] = entry["entry"];
    ASSERT_EQ(room.Call("chatroom.enter", enter_req)["code"].asInt(), 200);
    Json::Value msg;
    msg["msg"]["msg_type"] = 0;
    msg["msg"]["msg_attach"] = "kept";
    msg["msg"]["client_msg_id"] = "c1";
    ASSERT_EQ(room.Call("chatroom.send", msg)["code"].asInt(), 200);
  }
  Service service(dir_);
  Link client(service.link_port);
  Json::Value req;
  req["accid"] = login["ACCID"];
  req["token"] = login["TOKEN"];
  req["app_key"] = AppKey();
  ASSERT_EQ(client.Call("login", req)["code"].asInt(), 200);
  Json::Value enter_req;
  enter_req["room_id"] = 10001;
  const Json::Value entry = client.Call("chatroom.request_enter", enter_req);
  Link room(service.link_port);
  enter_req["entry"] = entry["entry"];
  ASSERT_EQ(room.Call("chatroom.enter", enter_req)["code"].asInt(), 200);
  Json::Value history;
  history["limit"] = 20;
  const Json::Value msgs = room.Call("chatroom.history", history)["msgs"];
  bool found = false;
  for (const auto& m : msgs) found = found || m["msg_attach"].asString() == "kept";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace localcloud
