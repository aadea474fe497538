// Sign-in benchmark of the local service with its real password hashing
// (PBKDF2-SHA256, 600,000 iterations): how long the first start takes to
// hash a seed, how long one lesson login takes, how long the slowest of
// many at once takes, and how quickly the link answers pings meanwhile (the
// hashing runs on the web server's threads, never on the hub's). Prints the
// figures and the ping's ratio to its goal. Loopback only; bounded in time.
//
//   velcloud_sign_in_bench [accounts=16]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "localcloud/bench/bench_service.h"
#include "localcloud/protocol/frame.h"

namespace {

using localcloud::bench::BenchService;
using Clock = std::chrono::steady_clock;

// A link's ping round trip must stay short however much hashing runs.
constexpr double kPingGoalMs = 50;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// Pings the link one after another until |stop|; the round trips in ms.
std::vector<double> PingUntil(int port, const std::atomic<bool>& stop) {
  std::vector<double> trips;
  const int fd = localcloud::bench::ConnectLoopback(port);
  if (fd < 0) return trips;
  localcloud::protocol::FrameReader reader;
  for (int sn = 1; !stop; ++sn) {
    Json::Value ping;
    ping["op"] = "ping";
    ping["sn"] = sn;
    const std::string frame = localcloud::protocol::EncodeFrame(ping);
    const auto sent = Clock::now();
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) break;
    localcloud::protocol::Frame reply;
    bool answered = false;
    while (!answered) {
      if (reader.Next(&reply) == localcloud::protocol::FrameReader::Result::kFrame) {
        answered = reply.json["re"].asInt() == sn;
        continue;
      }
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) break;
      reader.Feed(buf, static_cast<size_t>(n));
    }
    if (!answered) break;
    trips.push_back(MsSince(sent));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(fd);
  return trips;
}

}  // namespace

int main(int argc, char** argv) {
  const int accounts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
  Json::Value seed;
  seed["app_key"] = localcloud::bench::kAppKey;
  Json::Value lesson;
  lesson["lesson_id"] = "3001";
  lesson["room_id"] = 30001;
  lesson["name"] = "sign-in bench";
  lesson["teacher"] = "signin00";
  for (int i = 0; i < accounts; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "signin%02d", i);
    Json::Value account;
    account["accid"] = name;
    account["password"] = std::string("pw-") + name;
    seed["accounts"].append(account);
    if (i > 0) lesson["students"].append(name);
  }
  seed["lessons"].append(lesson);

  BenchService service("sign-in-bench");
  const auto started = Clock::now();
  if (!service.Start(seed)) return 1;
  const double start_ms = MsSince(started);

  auto sign_in = [&](int i) {
    char name[32];
    std::snprintf(name, sizeof(name), "signin%02d", i);
    Json::Value reply;
    const auto begun = Clock::now();
    const bool ok = service.LessonLogin("3001", name, std::string("pw-") + name, &reply);
    return ok ? MsSince(begun) : -1.0;
  };
  std::vector<double> one_by_one;
  for (int i = 0; i < 5; ++i) one_by_one.push_back(sign_in(i % accounts));

  std::atomic<bool> stop{false};
  std::vector<double> pings;
  std::thread pinger([&] { pings = PingUntil(service.link_port(), stop); });
  std::vector<double> at_once(static_cast<size_t>(accounts));
  std::vector<std::thread> clients;
  for (int i = 0; i < accounts; ++i) clients.emplace_back([&, i] { at_once[static_cast<size_t>(i)] = sign_in(i); });
  for (auto& client : clients) client.join();
  stop = true;
  pinger.join();

  const bool failed = std::any_of(one_by_one.begin(), one_by_one.end(), [](double v) { return v < 0; }) ||
                      std::any_of(at_once.begin(), at_once.end(), [](double v) { return v < 0; }) || pings.empty();
  std::printf("first start, %d accounts hashed: %.0f ms\n", accounts, start_ms);
  std::printf("one lesson login (600,000 iterations): median %.0f ms\n", Percentile(one_by_one, 0.5));
  std::printf("%d lesson logins at once: median %.0f ms, slowest %.0f ms\n", accounts, Percentile(at_once, 0.5),
              Percentile(at_once, 1.0));
  const double worst_ping = Percentile(pings, 1.0);
  std::printf("link pings meanwhile: %zu, median %.1f ms, slowest %.1f ms (goal %.0f ms, ratio %.2f)\n", pings.size(),
              Percentile(pings, 0.5), worst_ping, kPingGoalMs, worst_ping / kPingGoalMs);
  if (failed) std::printf("a sign-in or the link failed\n");
  return failed ? 1 : 0;
}
