/*
 * Starts a service process in a temporary folder, learns its ports from a file it writes, and
 * signs benchmark accounts in. Start must succeed before any login, because the ports stay 0 until
 * then. Signing in goes first over HTTP for an id and token, then over the link, which presents
 * both. JoinAvRoom builds on that and adds the room requests. The destructor ends the process
 * before it deletes the folder.
 */
#include "localcloud/bench/bench_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <httplib.h>

#include "localcloud/bench/bench_link.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::bench {

namespace fs = std::filesystem;
using localcloud::protocol::ParseJson;
using localcloud::protocol::ToCompactJson;

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  // Without this, small frames could be held back to be merged with later ones, which would
  // distort measured latencies.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  timeval tv{10, 0};
  // Bounds every blocking read on the socket, so a service that stops answering cannot hang a
  // benchmark for good.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
  close(fd);
  return -1;
}

// The order of the accounts decides the roles: {"a", "b", "c"} gives teacher "a" and students
// ["b", "c"]. The lists come into being with their first append, so a single account leaves the
// lesson without a "students" key.
Json::Value ClassSeed(const std::string& lesson_id, int64_t room_id, const std::vector<std::string>& accounts) {
  Json::Value seed(Json::objectValue);
  seed["app_key"] = kAppKey;
  Json::Value lesson(Json::objectValue);
  lesson["lesson_id"] = lesson_id;
  lesson["room_id"] = Json::Int64(room_id);
  lesson["name"] = lesson_id;
  for (size_t i = 0; i < accounts.size(); ++i) {
    Json::Value a(Json::objectValue);
    a["accid"] = accounts[i];
    a["password"] = kBenchPassword;
    a["nick"] = accounts[i];
    seed["accounts"].append(a);
    if (i == 0) {
      lesson["teacher"] = accounts[i];
    } else {
      lesson["students"].append(accounts[i]);
    }
  }
  seed["lessons"].append(lesson);
  return seed;
}

bool BenchService::SignIn(const std::string& lesson, const std::string& account, BenchLink* link,
                          int via_port) const {
  Json::Value login;
  const bool logged_in = LessonLogin(lesson, account, kBenchPassword, &login);
  Json::Value req(Json::objectValue);
  req["app_key"] = kAppKey;
  req["accid"] = login["ACCID"];
  req["token"] = login["TOKEN"];
  // The order matters: the link is connected only after the HTTP login worked, and a |via_port| of
  // 0 selects the service's own port. If the link breaks, Call returns a null value whose code
  // reads as 0, so that counts as a failure too.
  if (!logged_in || !link->Connect(via_port ? via_port : link_port_) || link->Call("login", req)["code"].asInt() != 200) {
    std::fprintf(stderr, "%s could not sign in\n", account.c_str());
    return false;
  }
  return true;
}

bool BenchService::JoinAvRoom(const std::string& lesson, const std::string& account, const std::string& room,
                              bool create, BenchLink* link, int64_t* channel_id, int via_port) const {
  if (!SignIn(lesson, account, link, via_port)) return false;
  Json::Value req(Json::objectValue);
  req["room_name"] = room;
  // Call takes its request by value, so the "op" added for creating does not stay in |req| and the
  // same object serves for joining.
  if (create && link->Call("vchat.create_room", req)["code"].asInt() != 200) {
    std::fprintf(stderr, "could not create the room\n");
    return false;
  }
  const Json::Value joined = link->Call("vchat.join_room", req);
  if (joined["code"].asInt() != 200) {
    std::fprintf(stderr, "%s could not join the room\n", account.c_str());
    return false;
  }
  *channel_id = joined["channel_id"].asInt64();
  return true;
}

// The process id in the folder name keeps benchmarks that run at the same time with the same tag
// apart.
BenchService::BenchService(const std::string& tag)
    : dir_(fs::temp_directory_path() / ("velcloud-" + tag + "-" + std::to_string(getpid()))) {
  fs::create_directories(dir_);
}

BenchService::~BenchService() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waits for the process to end, so that it no longer writes into the folder removed below, and
    // leaves no zombie behind.
    waitpid(pid_, nullptr, 0);
  }
  // With an error code remove_all reports a failed deletion there instead of throwing, which in a
  // destructor would end the program.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

bool BenchService::Start(const Json::Value& seed, const std::vector<std::string>& switches) {
  // The temporary stream is closed at the end of this statement, so the seed is written out before
  // the service is started.
  std::ofstream(dir_ / "seed.json") << ToCompactJson(seed);
  std::vector<std::string> args = {VELCLOUD_PROGRAM, "--data-dir", (dir_ / "data").string(), "--seed",
                                   (dir_ / "seed.json").string(), "--link-port", "0", "--http-port", "0",
                                   "--port-file", (dir_ / "ports").string(), "--transport", "plain"};
  args.insert(args.end(), switches.begin(), switches.end());
  // These pointers lead into the strings of |args|, which must not change or go away before execv.
  // The list is built before the fork, and execv needs the null at its end.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    freopen((dir_ / "service.log").c_str(), "w", stderr);
    execv(VELCLOUD_PROGRAM, argv.data());
    // Reached only when execv failed. _exit leaves out the exit handlers and buffered output
    // copied from the parent, which would otherwise run or appear twice.
    _exit(127);
  }
  if (pid_ < 0)
    return false;
  // Waits at most 400 x 25 ms, ten seconds. Only the file is watched, so a service that exits
  // early is noticed after the full wait.
  for (int i = 0; i < 400 && !fs::exists(dir_ / "ports"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::ifstream in(dir_ / "ports");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("link=127.0.0.1:", 0) == 0)
      link_port_ = std::stoi(line.substr(15));
    if (line.rfind("http=http://127.0.0.1:", 0) == 0)
      http_port_ = std::stoi(line.substr(22));
  }
  if (!link_port_ || !http_port_) {
    std::fprintf(stderr, "service did not start\n");
    return false;
  }
  return true;
}

bool BenchService::LessonLogin(const std::string& lesson, const std::string& account,
                               const std::string& password, Json::Value* reply) const {
  httplib::Client http("127.0.0.1", http_port_);
  Json::Value body(Json::objectValue);
  body["class_lesson_id"] = lesson;
  body["creator"] = "";
  body["password"] = password;
  body["username"] = account;
  auto res = http.Post("/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1",
                       httplib::Headers{{"appKey", kAppKey}}, ToCompactJson(body),
                       "application/json; charset=utf-8");
  // Evaluated left to right: the body is read only if a response came, and RST only if the body
  // parsed.
  return res && ParseJson(res->body, reply) && (*reply)["RST"].asBool();
}

}  // namespace localcloud::bench
