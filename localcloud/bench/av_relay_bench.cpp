// Audio/video relay benchmark of the local service: four clients sign in,
// join one audio/video room and each sends a 640x480 I420 stream at 15
// frames a second (the synthetic camera's pattern) for a while; every client
// receives the other three streams and checks sender and frame order from
// the pattern. Prints the service's CPU time and each client's, per stream.
// Loopback only; bounded in time.
//
//   velcloud_av_relay_bench [seconds=10] [clients=4]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "localcloud/bench/bench_service.h"

#include "localcloud/libs/vel/vchat_pattern.h"
#include "localcloud/protocol/frame.h"

namespace {

using localcloud::bench::BenchService;
using localcloud::bench::kAppKey;
namespace pattern = localcloud::vchat_pattern;
using Clock = std::chrono::steady_clock;
using localcloud::protocol::EncodeFrame;
using localcloud::protocol::Frame;
using localcloud::protocol::FrameReader;
using localcloud::protocol::ParseJson;
using localcloud::protocol::ToCompactJson;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 15;
constexpr int kMaxInFlight = 3;  // as the library: a frame waits for no more than this many replies

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// utime + stime of a process, in seconds.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

class Link {
 public:
  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    timeval tv{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  ~Link() {
    if (fd_ >= 0) close(fd_);
  }
  void Send(Json::Value req, const std::string& blob = std::string()) {
    req["sn"] = Json::Int64(++sn_);
    const std::string frame = blob.empty() ? EncodeFrame(req) : EncodeFrame(req, blob);
    std::lock_guard<std::mutex> lock(send_mutex_);
    size_t sent = 0;
    while (sent < frame.size()) {
      const ssize_t n = send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  bool Receive(Frame* out) {
    for (;;) {
      const auto r = reader_.Next(out);
      if (r == FrameReader::Result::kFrame) return true;
      if (r != FrameReader::Result::kNeedMore) return false;
      const ssize_t n = recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (n <= 0) return false;
      reader_.Feed(buffer_.data(), static_cast<size_t>(n));
    }
  }
  Json::Value Call(const std::string& op, Json::Value req) {
    req["op"] = op;
    Send(req);
    Frame f;
    while (Receive(&f)) {
      if (f.json.isMember("re")) return f.json;
    }
    return Json::Value();
  }
  void Shutdown() { shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_ = -1;
  std::atomic<int64_t> sn_{0};
  std::mutex send_mutex_;
  FrameReader reader_;
  std::vector<char> buffer_ = std::vector<char>(256 * 1024);
};

struct Client {
  int index = 0;
  std::string account;
  uint32_t id = 0;
  Link link;
  int64_t channel_id = 0;
  std::atomic<int> in_flight{0};
  int sent = 0;
  int skipped = 0;  // frames not sent because too many were in flight
  int received = 0;
  int undecodable = 0;
  int out_of_order = 0;
  std::map<uint32_t, uint32_t> last_counter;  // sender id -> last frame number
  double send_cpu = 0;
  double receive_cpu = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int clients = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 16) : 4;
  BenchService service("avbench");

  Json::Value seed(Json::objectValue);
  seed["app_key"] = kAppKey;
  Json::Value lesson(Json::objectValue);
  lesson["lesson_id"] = "avbench";
  lesson["room_id"] = Json::Int64(20002);
  lesson["name"] = "avbench";
  lesson["teacher"] = "av00";
  for (int i = 0; i < clients; ++i) {
    const std::string id = "av0" + std::to_string(i);
    Json::Value a(Json::objectValue);
    a["accid"] = id;
    a["password"] = "benchpass";
    a["nick"] = id;
    seed["accounts"].append(a);
    if (i > 0) lesson["students"].append(id);
  }
  seed["lessons"].append(lesson);
  if (!service.Start(seed))
    return 1;
  const int link_port = service.link_port();

  // Sign in, create the room, join.
  std::vector<std::unique_ptr<Client>> all;
  for (int i = 0; i < clients; ++i) {
    auto c = std::make_unique<Client>();
    c->index = i;
    c->account = "av0" + std::to_string(i);
    c->id = pattern::SenderId(c->account);
    Json::Value login;
    const bool signed_in = service.LessonLogin("avbench", c->account, "benchpass", &login);
    Json::Value req(Json::objectValue);
    req["app_key"] = kAppKey;
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    if (!signed_in || !c->link.Connect(link_port) || c->link.Call("login", req)["code"].asInt() != 200) {
      std::fprintf(stderr, "client %d could not sign in\n", i);
      return 1;
    }
    Json::Value room(Json::objectValue);
    room["room_name"] = "20002";
    if (i == 0 && c->link.Call("vchat.create_room", room)["code"].asInt() != 200) {
      std::fprintf(stderr, "could not create the room\n");
      return 1;
    }
    const Json::Value joined = c->link.Call("vchat.join_room", room);
    if (joined["code"].asInt() != 200) {
      std::fprintf(stderr, "client %d could not join\n", i);
      return 1;
    }
    c->channel_id = joined["channel_id"].asInt64();
    all.push_back(std::move(c));
  }

  std::atomic<bool> sending{true};
  std::vector<std::thread> threads;
  const double service_cpu_start = ProcessCpuSeconds(service.pid());
  const auto start = Clock::now();
  for (auto& c : all) {
    threads.emplace_back([&, c = c.get()] {  // receiver
      const double cpu0 = ThreadCpuSeconds();
      Frame f;
      while (c->link.Receive(&f)) {
        if (f.json.isMember("re")) {
          --c->in_flight;
          continue;
        }
        if (f.json["ev"].asString() != "vchat.frame") continue;
        uint32_t sender = 0, counter = 0;
        if (!pattern::Decode(reinterpret_cast<const uint8_t*>(f.blob.data()), f.blob.size(), f.json["width"].asInt(),
                             f.json["height"].asInt(), &sender, &counter) ||
            sender != pattern::SenderId(f.json["account"].asString())) {
          ++c->undecodable;
          continue;
        }
        auto last = c->last_counter.find(sender);
        if (last != c->last_counter.end() && counter <= last->second) ++c->out_of_order;
        c->last_counter[sender] = counter;
        ++c->received;
      }
      c->receive_cpu = ThreadCpuSeconds() - cpu0;
    });
    threads.emplace_back([&, c = c.get()] {  // sender: the synthetic camera at 15 fps
      const double cpu0 = ThreadCpuSeconds();
      std::string frame(pattern::I420Size(kWidth, kHeight), '\0');
      auto next = Clock::now();
      for (uint32_t n = 0; sending; ++n) {
        pattern::Draw(reinterpret_cast<uint8_t*>(&frame[0]), kWidth, kHeight, c->id, n);
        if (c->in_flight.load() < kMaxInFlight) {
          Json::Value req(Json::objectValue);
          req["op"] = "vchat.frame";
          req["channel_id"] = Json::Int64(c->channel_id);
          req["width"] = kWidth;
          req["height"] = kHeight;
          ++c->in_flight;
          c->link.Send(req, frame);
          ++c->sent;
        } else {
          ++c->skipped;
        }
        next += std::chrono::microseconds(1000000 / kFps);
        std::this_thread::sleep_until(next);
      }
      c->send_cpu = ThreadCpuSeconds() - cpu0;
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  sending = false;
  // Let what is on its way arrive, then stop the readers.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double service_cpu = ProcessCpuSeconds(service.pid()) - service_cpu_start;
  for (auto& c : all) c->link.Shutdown();
  for (auto& t : threads) t.join();

  int sent = 0, received = 0, disorder = 0, bad = 0, skipped = 0;
  for (auto& c : all) {
    sent += c->sent;
    received += c->received;
    disorder += c->out_of_order;
    bad += c->undecodable;
    skipped += c->skipped;
  }
  const int streams = clients;
  const int deliveries = clients * (clients - 1);
  auto pct = [&](double cpu) { return 100.0 * cpu / elapsed; };
  std::printf("av relay: %d clients in one room, each sending %dx%d I420 at %d fps for %d s, over loopback\n",
              clients, kWidth, kHeight, kFps, seconds);
  std::printf("  frames sent %d (skipped while %d were in flight: %d), received %d of %d expected; "
              "out of order %d, undecodable %d\n",
              sent, kMaxInFlight, skipped, received, sent * (clients - 1), disorder, bad);
  std::printf("  throughput in %.1f MB/s, out %.1f MB/s\n", sent * pattern::I420Size(kWidth, kHeight) / elapsed / 1e6,
              received * pattern::I420Size(kWidth, kHeight) / elapsed / 1e6);
  std::printf("  service CPU: %.1f%% of one core in all; %.2f%% per incoming stream, %.2f%% per delivered stream\n",
              pct(service_cpu), pct(service_cpu) / streams, pct(service_cpu) / deliveries);
  for (auto& c : all) {
    std::printf("  client %s CPU: sending its stream %.2f%% (drawing included); receiving %d streams %.2f%%, "
                "%.2f%% per stream\n",
                c->account.c_str(), pct(c->send_cpu), clients - 1, pct(c->receive_cpu),
                pct(c->receive_cpu) / (clients - 1));
  }
  return disorder == 0 && bad == 0 && received > 0 ? 0 : 1;
}
