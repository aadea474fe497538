// Sound relay benchmark of the local service: a class of N members (10 by
// default) in one audio/video room, one speaking (a packet every 20 ms) and
// the others silent. The silent members send as the library does without
// discontinuous transmission (a packet every 20 ms as well) and then as it
// does with it (a packet every 400 ms while silent). Every member reads all
// that comes. Prints, for each way, the packets that reach the service and
// those it relays a second, and the service's CPU time. Loopback only;
// bounded in time.
//
//   velcloud_relay_bench [seconds=10] [members=10]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "localcloud/bench/bench_link.h"
#include "localcloud/bench/bench_service.h"

namespace {

using localcloud::bench::BenchLink;
using localcloud::bench::BenchService;
using localcloud::bench::ClassSeed;
using localcloud::bench::ProcessCpuSeconds;
using Clock = std::chrono::steady_clock;

constexpr int kFrameMs = 20;              // one Opus packet
constexpr int kDtxIntervalMs = 400;       // a silent sender's packets with DTX
constexpr size_t kSpeechBytes = 100;      // about 32 kbit/s of speech
constexpr size_t kSilenceBytes = 8;       // what Opus makes of silence
constexpr const char* kRoom = "20003";

struct Member {
  std::string account;
  BenchLink link;
  int64_t channel_id = 0;
  uint32_t seq = 0;
  std::atomic<uint64_t> relayed{0};  // sound packets received from the others
  std::atomic<uint64_t> refused{0};  // replies other than 200
};

struct Result {
  double in_per_second = 0;
  double relayed_per_second = 0;
  double service_cpu_percent = 0;
  uint64_t refused = 0;
};

// Sends for |seconds|: the first member speaks, the others are silent and
// send a packet every |silent_interval_ms|.
Result Run(std::vector<std::unique_ptr<Member>>& members, int seconds, int silent_interval_ms, pid_t service) {
  auto count = [&](auto field) {
    uint64_t sum = 0;
    for (auto& m : members) sum += (m.get()->*field).load();
    return sum;
  };
  const uint64_t relayed0 = count(&Member::relayed);
  const uint64_t refused0 = count(&Member::refused);
  const double cpu0 = ProcessCpuSeconds(service);
  const auto start = Clock::now();
  uint64_t sent = 0;
  const int ticks = seconds * 1000 / kFrameMs;
  const int silent_every = std::max(1, silent_interval_ms / kFrameMs);
  for (int tick = 0; tick < ticks; ++tick) {
    for (size_t i = 0; i < members.size(); ++i) {
      Member& m = *members[i];
      const bool speaker = i == 0;
      // Silent senders spread over the interval, as real ones would be.
      if (!speaker && (tick + static_cast<int>(i)) % silent_every != 0) continue;
      Json::Value req(Json::objectValue);
      req["op"] = "vchat.voice";
      req["channel_id"] = Json::Int64(m.channel_id);
      req["codec"] = "opus";
      req["seq"] = Json::UInt(++m.seq);
      m.link.Send(req, std::string(speaker ? kSpeechBytes : kSilenceBytes, 'o'));
      ++sent;
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds((tick + 1) * kFrameMs));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // What is on its way arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Result r;
  r.in_per_second = sent / elapsed;
  r.relayed_per_second = (count(&Member::relayed) - relayed0) / elapsed;
  r.service_cpu_percent = 100.0 * (ProcessCpuSeconds(service) - cpu0) / elapsed;
  r.refused = count(&Member::refused) - refused0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int count = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 50) : 10;
  BenchService service("relaybench");

  std::vector<std::string> accounts;
  for (int i = 0; i < count; ++i) {
    accounts.push_back((i < 10 ? "rb0" : "rb") + std::to_string(i));
  }
  if (!service.Start(ClassSeed("relaybench", std::stoll(kRoom), accounts))) return 1;

  std::vector<std::unique_ptr<Member>> members;
  for (int i = 0; i < count; ++i) {
    auto m = std::make_unique<Member>();
    m->account = accounts[i];
    if (!service.JoinAvRoom("relaybench", m->account, kRoom, i == 0, &m->link, &m->channel_id)) return 1;
    members.push_back(std::move(m));
  }

  std::vector<std::thread> readers;
  for (auto& m : members) {
    readers.emplace_back([m = m.get()] {
      Json::Value v;
      while (m->link.Receive(&v)) {
        if (v.isMember("re")) {
          if (v["code"].asInt() != 200) ++m->refused;
        } else if (v["ev"].asString() == "vchat.voice") {
          ++m->relayed;
        }
      }
    });
  }

  const pid_t pid = service.pid();
  const Result today = Run(members, seconds, kFrameMs, pid);
  const Result dtx = Run(members, seconds, kDtxIntervalMs, pid);
  for (auto& m : members) m->link.Shutdown();
  for (auto& t : readers) t.join();

  const int others = count - 1;
  auto expected = [&](int silent_interval_ms) {
    const double per_sender = 1000.0 / kFrameMs;
    return (per_sender + others * 1000.0 / silent_interval_ms) * others;
  };
  auto line = [&](const char* what, const Result& r, int silent_interval_ms) {
    std::printf("  %s: in %.0f packets/s, relayed %.0f packets/s (expected %.0f), service CPU %.1f%% of one core "
                "(%.1f us per relayed packet), refused %llu\n",
                what, r.in_per_second, r.relayed_per_second, expected(silent_interval_ms), r.service_cpu_percent,
                r.relayed_per_second > 0 ? r.service_cpu_percent * 1e4 / r.relayed_per_second : 0.0,
                static_cast<unsigned long long>(r.refused));
  };
  std::printf("sound relay: %d members in one room, one speaking (a packet every %d ms), %d silent, %d s each way\n",
              count, kFrameMs, others, seconds);
  line("silent members as today (a packet every 20 ms)", today, kFrameMs);
  line("silent members with DTX (a packet every 400 ms)", dtx, kDtxIntervalMs);
  if (dtx.relayed_per_second > 0) {
    std::printf("  DTX relays %.1f times fewer packets\n", today.relayed_per_second / dtx.relayed_per_second);
  }
  return today.refused == 0 && dtx.refused == 0 && dtx.relayed_per_second > 0 ? 0 : 1;
}
