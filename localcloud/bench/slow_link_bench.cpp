// Sound at a slow receiver while large pictures flow. A class of three: the
// teacher speaks (a sound packet every 20 ms, stamped with when it was said)
// with its camera on (15 pictures a second, inter frames of a few KB and a
// large key frame every two seconds and whenever the service asks for one),
// one student on loopback and one behind a relay whose way down carries
// 300 kbit/s. Prints how much of the teacher's sound reaches each student
// and how late (from its capture to its arrival, before any jitter buffer),
// and how many pictures got through, once with the service writing pictures
// whole and once in pieces (its default), each with a service of its own.
// The relay holds 4 KB unread by default: what it holds is the network's
// queue, which the service cannot reorder (16 KB, as the Windows tests'
// relay holds, which Linux makes 32 KB, alone delays everything by some
// 0.85 s at 300 kbit/s). Loopback only; bounded in time.
//
//   velcloud_slow_link_bench [seconds=20] [kbit/s=300] [key frame KB=100] [relay KB=4]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localcloud/bench/bench_link.h"
#include "localcloud/bench/bench_service.h"
#include "localcloud/bench/shaped_relay.h"
#include "localcloud/protocol/frame_pieces.h"

namespace {

using localcloud::bench::BenchLink;
using localcloud::bench::BenchService;
using localcloud::bench::ClassSeed;
using localcloud::bench::ShapedRelay;

constexpr int kFrameMs = 20;
constexpr int kPictureEveryTicks = 3;  // about 15 a second
constexpr int kKeyEveryTicks = 100;    // two seconds
constexpr size_t kSoundBytes = 100;
constexpr size_t kInterFrameBytes = 3 * 1024;
constexpr int kWarmUpMs = 2000;  // the first key frame and the queues settle
constexpr const char* kLesson = "slowlinkbench";
constexpr const char* kRoom = "20005";

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Receiver {
  BenchLink link;
  int64_t channel_id = 0;
  std::mutex mutex;
  std::vector<int64_t> delays_ms;  // of the sound, after the warm-up
  int pictures = 0;
  int64_t measure_from_ms = 0;

  void Read() {
    localcloud::protocol::Frame frame;
    while (link.Receive(&frame)) {
      const std::string ev = frame.json["ev"].asString();
      std::lock_guard<std::mutex> lock(mutex);
      const int64_t now = SteadyMs();
      if (now < measure_from_ms) continue;
      if (ev == "vchat.voice") {
        delays_ms.push_back(now - frame.json["capture_ms"].asInt64());
      } else if (ev == "vchat.frame") {
        ++pictures;
      }
    }
  }
};

struct Figures {
  size_t sound = 0;
  int64_t median = 0, p95 = 0, p99 = 0, max = 0;
  int pictures = 0;
};

Figures FiguresOf(Receiver& r) {
  std::lock_guard<std::mutex> lock(r.mutex);
  Figures f;
  std::vector<int64_t> d = r.delays_ms;
  std::sort(d.begin(), d.end());
  f.sound = d.size();
  f.pictures = r.pictures;
  if (d.empty()) return f;
  auto at = [&](double q) { return d[std::min(d.size() - 1, static_cast<size_t>(q * d.size()))]; };
  f.median = at(0.5);
  f.p95 = at(0.95);
  f.p99 = at(0.99);
  f.max = d.back();
  return f;
}

// One class for |seconds| with the service's pieces of |piece_bytes| (0: whole).
bool Run(int piece_bytes, int seconds, int64_t rate, size_t key_bytes, size_t relay_bytes, Figures* fast,
         Figures* slow, int* sent) {
  BenchService service("slowlinkbench" + std::to_string(piece_bytes));
  const std::vector<std::string> accounts = {"sl00", "sl01", "sl02"};
  if (!service.Start(ClassSeed(kLesson, std::stoll(kRoom), accounts),
                     {"--picture-piece-bytes", std::to_string(piece_bytes)})) {
    return false;
  }
  BenchLink teacher;
  int64_t channel_id = 0;
  Receiver near, far;
  ShapedRelay relay(service.link_port(), rate, relay_bytes);
  if (!service.JoinAvRoom(kLesson, accounts[0], kRoom, true, &teacher, &channel_id) ||
      !service.JoinAvRoom(kLesson, accounts[1], kRoom, false, &near.link, &near.channel_id) ||
      !service.JoinAvRoom(kLesson, accounts[2], kRoom, false, &far.link, &far.channel_id, relay.port())) {
    return false;
  }
  const int64_t start_ms = SteadyMs();
  near.measure_from_ms = far.measure_from_ms = start_ms + kWarmUpMs;
  std::atomic<bool> key_asked{true};
  std::thread teacher_reader([&] {
    Json::Value v;
    while (teacher.Receive(&v)) {
      if (v["ev"].asString() == "vchat.key_request") key_asked = true;
    }
  });
  std::thread near_reader([&] { near.Read(); });
  std::thread far_reader([&] { far.Read(); });

  const std::string sound(kSoundBytes, 's');
  const std::string inter(kInterFrameBytes, 'i');
  const std::string key(key_bytes, 'k');
  const int ticks = seconds * 1000 / kFrameMs;
  uint32_t picture_seq = 0;
  int sound_sent = 0;
  for (int tick = 0; tick < ticks; ++tick) {
    Json::Value voice(Json::objectValue);
    voice["op"] = "vchat.voice";
    voice["channel_id"] = Json::Int64(channel_id);
    voice["codec"] = "opus";
    voice["seq"] = Json::UInt(tick);
    voice["capture_ms"] = Json::Int64(SteadyMs());
    teacher.Send(voice, sound);
    if (SteadyMs() >= start_ms + kWarmUpMs) ++sound_sent;
    if (tick % kPictureEveryTicks == 0) {
      const bool is_key = key_asked.exchange(false) || tick % kKeyEveryTicks == 0;
      Json::Value picture(Json::objectValue);
      picture["op"] = "vchat.frame";
      picture["channel_id"] = Json::Int64(channel_id);
      picture["codec"] = "vp8";
      picture["width"] = 640;
      picture["height"] = 480;
      picture["key"] = is_key;
      picture["seq"] = Json::UInt(picture_seq++);
      picture["capture_ms"] = Json::Int64(SteadyMs());
      teacher.Send(picture, is_key ? key : inter);
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(start_ms)) +
                                  std::chrono::milliseconds((tick + 1) * kFrameMs));
  }
  // What is on its way arrives (the slow way down holds up to a second or so).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  *fast = FiguresOf(near);
  *slow = FiguresOf(far);
  *sent = sound_sent;
  teacher.Shutdown();
  near.link.Shutdown();
  far.link.Shutdown();
  teacher_reader.join();
  near_reader.join();
  far_reader.join();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::clamp(std::atoi(argv[1]), 5, 600) : 20;
  const int64_t kbits = argc > 2 ? std::clamp<int64_t>(std::atoll(argv[2]), 32, 100000) : 300;
  const size_t key_kb = argc > 3 ? static_cast<size_t>(std::clamp(std::atoi(argv[3]), 4, 1000)) : 100;
  const size_t relay_kb = argc > 4 ? static_cast<size_t>(std::clamp(std::atoi(argv[4]), 1, 1024)) : 4;
  std::printf("sound at a slow receiver: a teacher speaking with its camera on (15 pictures/s, inter frames %zu KB, "
              "key frames %zu KB every 2 s and on request), one student on loopback, one at %lld kbit/s through a "
              "relay holding %zu KB, %d s each\n",
              kInterFrameBytes / 1024, key_kb, static_cast<long long>(kbits), relay_kb, seconds);
  for (const int piece : {0, static_cast<int>(localcloud::protocol::kLinkPieceBytes)}) {
    Figures fast, slow;
    int sent = 0;
    if (!Run(piece, seconds, kbits * 1000 / 8, key_kb * 1024, relay_kb * 1024, &fast, &slow, &sent)) return 1;
    auto line = [&](const char* who, const Figures& f) {
      std::printf("    %s: sound %zu of %d packets, delay median %lld ms, p95 %lld, p99 %lld, max %lld; "
                  "%d pictures\n",
                  who, f.sound, sent, static_cast<long long>(f.median), static_cast<long long>(f.p95),
                  static_cast<long long>(f.p99), static_cast<long long>(f.max), f.pictures);
    };
    if (piece == 0) {
      std::printf("  pictures written whole (32 KB unsent in the system at most):\n");
    } else {
      std::printf("  pictures written in pieces of %d KB (as much unsent in the system at most):\n", piece / 1024);
    }
    line("student on loopback", fast);
    line("slow student", slow);
  }
  return 0;
}
