// Audio/video relay benchmark of the local service: four clients sign in,
// join one audio/video room and each sends a 640x480 stream at 15 frames a
// second (the synthetic camera's pattern, VP8-encoded at the default rate as
// the stand-in library sends it) for a while; every client decodes the other
// three streams, checks sender and frame order from the pattern and
// compares each picture with the one that was sent (PSNR). Prints the bit
// rate per stream, the picture quality, the service's CPU time and each
// client's, per stream. Loopback only; bounded in time.
//
//   velcloud_av_relay_bench [seconds=10] [clients=4]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "localcloud/bench/bench_link.h"
#include "localcloud/bench/bench_service.h"

#include "localcloud/libs/media/video_inbox.h"
#include "localcloud/libs/media/video_sender.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/protocol/video_packet.h"

namespace {

using localcloud::bench::BenchLink;
using localcloud::bench::BenchService;
using localcloud::bench::ClassSeed;
using localcloud::bench::ProcessCpuSeconds;
using localcloud::bench::ThreadCpuSeconds;
namespace pattern = localcloud::vchat_pattern;
using Clock = std::chrono::steady_clock;
using localcloud::protocol::Frame;
using localcloud::protocol::ParseJson;
using localcloud::protocol::ToCompactJson;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 15;
constexpr int kMaxInFlight = 3;  // as the library: a frame waits for no more than this many replies

// Steady-clock time, so a change of the system clock cannot make the times given to the encoder
// and the inbox jump.
int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// One simulated participant, served by two threads. The sending thread writes sent, skipped and
// bytes_sent, the receiving thread writes the reception counters and the PSNR figures, and both
// change in_flight, hence the atomic. The main thread reads the totals only after joining both.
struct Client {
  int index = 0;
  std::string account;
  uint32_t id = 0;
  BenchLink link;
  int64_t channel_id = 0;
  std::atomic<int> in_flight{0};
  int sent = 0;
  int skipped = 0;  // frames not sent because too many were in flight
  int received = 0;
  int undecodable = 0;
  int out_of_order = 0;
  std::map<uint32_t, uint32_t> last_counter;  // sender id -> last frame number
  localcloud::media::VideoSender sender{kFps};
  localcloud::media::VideoInbox inbox;
  uint64_t bytes_sent = 0;
  double psnr_sum = 0;
  // Starts high so that the first picture's value replaces it; a client that decodes nothing
  // leaves it at 99.
  double psnr_min = 99;
  double send_cpu = 0;
  double receive_cpu = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  // At least two clients are needed, because later figures divide by clients - 1. Text that is no
  // number becomes 0 and is raised to 2.
  const int clients = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 16) : 4;
  BenchService service("avbench");

  std::vector<std::string> accounts;
  for (int i = 0; i < clients; ++i) accounts.push_back("av0" + std::to_string(i));
  if (!service.Start(ClassSeed("avbench", 20002, accounts))) return 1;

  // Sign in, create the room, join.
  std::vector<std::unique_ptr<Client>> all;
  for (int i = 0; i < clients; ++i) {
    // Held by pointer because the threads keep the raw address, and the atomic member makes the
    // struct impossible to move.
    auto c = std::make_unique<Client>();
    c->index = i;
    c->account = accounts[i];
    c->id = pattern::SenderId(c->account);
    // The clients join one after another, and only the first passes true.
    if (!service.JoinAvRoom("avbench", c->account, "20002", i == 0, &c->link, &c->channel_id)) return 1;
    all.push_back(std::move(c));
  }
  // Every inbox learns the other accounts before any thread starts, so no early frame comes from a
  // sender it has not been told about.
  for (auto& c : all) {
    for (auto& other : all) {
      if (other != c) c->inbox.AddMember(other->account);
    }
  }

  std::atomic<bool> sending{true};
  std::vector<std::thread> threads;
  // Read after all joins, so the cost of signing in stays out of the service's CPU figure.
  const double service_cpu_start = ProcessCpuSeconds(service.pid());
  const auto start = Clock::now();
  for (auto& c : all) {
    // The init-capture copies the raw pointer, since the loop's own reference changes with each
    // pass. The other captures are locals of main that outlive the threads, which are joined
    // below.
    threads.emplace_back([&, c = c.get()] {  // receiver
      // Thread CPU time has to be read on the thread being measured, at its start and its end.
      const double cpu0 = ThreadCpuSeconds();
      Frame f;
      localcloud::media::I420Frame picture;
      std::vector<uint8_t> expected(pattern::I420Size(kWidth, kHeight));
      // Ends when Receive returns false, which the Shutdown calls in main bring about.
      while (c->link.Receive(&f)) {
        // A reply frees one of the kMaxInFlight places that the sending thread waits for.
        if (f.json.isMember("re")) {
          --c->in_flight;
          continue;
        }
        const std::string event = f.json["ev"].asString();
        if (event == "vchat.key_request") {
          c->sender.RequestKeyFrame();
          continue;
        }
        if (event != "vchat.frame") continue;
        const std::string from = f.json["account"].asString();
        bool ask_key = false;
        // False means that no picture came out of this packet; ask_key then tells whether to
        // request a key frame from that sender, named in "uid".
        if (!c->inbox.Receive(from, f.json, reinterpret_cast<const uint8_t*>(f.blob.data()), f.blob.size(),
                              MonotonicMs(), &picture, &ask_key)) {
          if (ask_key) {
            Json::Value req(Json::objectValue);
            req["op"] = "vchat.key_request";
            req["channel_id"] = Json::Int64(c->channel_id);
            req["uid"] = from;
            c->link.Send(req);
          }
          continue;
        }
        // The sender number drawn into the picture has to match the account on the frame, so a
        // picture delivered under the wrong name counts as undecodable.
        uint32_t sender = 0, counter = 0;
        if (!pattern::Decode(picture.data.data(), picture.data.size(), picture.width, picture.height, &sender,
                             &counter) ||
            sender != pattern::SenderId(from)) {
          ++c->undecodable;
          continue;
        }
        // The pattern is drawn again from its own numbers: the picture sent.
        pattern::Draw(expected.data(), kWidth, kHeight, sender, counter);
        const double psnr = localcloud::media::I420Psnr(picture.data.data(), expected.data(), kWidth, kHeight);
        c->psnr_sum += psnr;
        c->psnr_min = std::min(c->psnr_min, psnr);
        // Repeats count as disorder, gaps do not: 5 then 8 passes, while 8 then 8 or 8 then 7 is
        // counted. Gaps are normal because a skipped frame still uses up a number.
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
        localcloud::protocol::VideoPacket header;
        localcloud::media::Vp8Encoder::Packet packet;
        // The in-flight test comes first, so a full window never reaches the encoder. A frame for
        // which Encode returns false is counted as skipped too.
        if (c->in_flight.load() < kMaxInFlight &&
            c->sender.Encode(reinterpret_cast<const uint8_t*>(frame.data()), kWidth, kHeight, MonotonicMs(), &header,
                             &packet)) {
          Json::Value req(Json::objectValue);
          req["op"] = "vchat.frame";
          req["channel_id"] = Json::Int64(c->channel_id);
          localcloud::protocol::WriteVideoPacket(header, &req);
          // Raised before Send, because the reply may reach the receiving thread before Send
          // returns.
          ++c->in_flight;
          c->link.Send(req, std::string(packet.bytes.begin(), packet.bytes.end()));
          c->bytes_sent += packet.bytes.size();
          ++c->sent;
        } else {
          ++c->skipped;
        }
        // Each deadline is derived from the previous deadline and not from the current time, so
        // delays do not add up; a late frame is followed by a shorter sleep or none. The step is
        // 1000000 / 15 = 66666 microseconds.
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
  // Includes the half second of draining, so a 10 second run divides its rates by about 10.5.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double service_cpu = ProcessCpuSeconds(service.pid()) - service_cpu_start;
  // Shutdown has to precede the joins, or the receiving threads would still be waiting in Receive.
  for (auto& c : all) c->link.Shutdown();
  for (auto& t : threads) t.join();

  int sent = 0, received = 0, disorder = 0, bad = 0, skipped = 0;
  uint64_t bytes = 0, dropped = 0, key_requests = 0;
  double psnr_sum = 0, psnr_min = 99;
  for (auto& c : all) {
    sent += c->sent;
    received += c->received;
    disorder += c->out_of_order;
    bad += c->undecodable;
    skipped += c->skipped;
    bytes += c->bytes_sent;
    psnr_sum += c->psnr_sum;
    psnr_min = std::min(psnr_min, c->psnr_min);
    const auto& n = c->inbox.counters();
    dropped += n.malformed + n.unknown_sender + n.decode_errors + n.waiting_for_key;
    key_requests += n.key_requests;
  }
  const int streams = clients;
  // Each stream goes to everyone but its sender: 4 clients make 4 x 3 = 12 deliveries.
  const int deliveries = clients * (clients - 1);
  auto pct = [&](double cpu) { return 100.0 * cpu / elapsed; };
  // With 4 streams, 2625000 bytes in 10.5 s are 2000000 bit/s in all, or 500 kbit/s per stream.
  const double kbps_per_stream = bytes * 8.0 / elapsed / streams / 1000.0;
  const double psnr = received > 0 ? psnr_sum / received : 0;
  std::printf("av relay: %d clients in one room, each sending %dx%d VP8 at %d fps for %d s, over loopback\n",
              clients, kWidth, kHeight, kFps, seconds);
  // The expected count assumes that each sent frame reaches all other clients: 600 sent by 4
  // clients make 1800.
  std::printf("  frames sent %d (skipped while %d were in flight: %d), pictures decoded %d of %d expected; "
              "out of order %d, undecodable %d, packets dropped %llu, key frames asked for %llu\n",
              sent, kMaxInFlight, skipped, received, sent * (clients - 1), disorder, bad,
              static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(key_requests));
  std::printf("  bit rate %.0f kbit/s per stream (goal <= 600, ratio %.2f); PSNR of the pictures received %.1f dB "
              "on average (goal >= 32, ratio %.2f), %.1f dB at worst\n",
              kbps_per_stream, kbps_per_stream / 600.0, psnr, psnr / 32.0, psnr_min);
  // The outgoing rate is calculated as the incoming rate times clients - 1; it is not measured at
  // the service.
  std::printf("  throughput in %.2f MB/s, out %.2f MB/s (raw I420 would be %.1f MB/s in)\n", bytes / elapsed / 1e6,
              bytes * (clients - 1) / elapsed / 1e6, sent * pattern::I420Size(kWidth, kHeight) / elapsed / 1e6);
  std::printf("  service CPU: %.1f%% of one core in all; %.2f%% per incoming stream, %.2f%% per delivered stream\n",
              pct(service_cpu), pct(service_cpu) / streams, pct(service_cpu) / deliveries);
  for (auto& c : all) {
    std::printf("  client %s CPU: sending its stream %.2f%% (drawing and encoding included); receiving %d streams "
                "%.2f%% (decoding and comparing included), "
                "%.2f%% per stream\n",
                c->account.c_str(), pct(c->send_cpu), clients - 1, pct(c->receive_cpu),
                pct(c->receive_cpu) / (clients - 1));
  }
  // Missed bit rate or PSNR goals and lost frames are only printed; the exit status depends on
  // order, decodability and at least one received picture.
  return disorder == 0 && bad == 0 && received > 0 ? 0 : 1;
}
