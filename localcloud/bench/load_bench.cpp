// Load benchmark of the local service: N clients sign in through the lesson
// service, enter one room and each send M messages, one after the other's
// acknowledgement. Every client must receive all N x M messages (its own as
// acknowledgements), in order per sender. Prints messages per second and the
// delivery latency (median and p99). Loopback only; bounded in time.
//
//   velcloud_load_bench [clients=50] [messages=100]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "localcloud/bench/bench_link.h"
#include "localcloud/bench/bench_service.h"
#include "localcloud/protocol/frame.h"

namespace {

using localcloud::bench::BenchLink;
using localcloud::bench::BenchService;
using localcloud::bench::ClassSeed;
using Clock = std::chrono::steady_clock;
using localcloud::protocol::Frame;
using localcloud::protocol::ParseJson;
using localcloud::protocol::ToCompactJson;

constexpr int64_t kRoom = 20001;
// One limit for the whole exchange, shared by the senders' waits and the final wait for the
// readers.
constexpr auto kDeadline = std::chrono::seconds(120);

// Sender and reader threads share this process and its steady clock, so a time sent inside a
// message can be subtracted on arrival, and clock adjustments do not disturb it.
int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// One simulated member with two links: |control| signs in and obtains the entry, |room| carries
// the messages. While the threads run, |mutex| guards the counters that the reader changes and the
// sender waits on; main reads the results only after joining both.
struct Client {
  int index = 0;
  BenchLink control;
  BenchLink room;
  std::mutex mutex;
  std::condition_variable acked;
  int acks = 0;
  int failed_acks = 0;
  std::vector<int> next_seq;     // per sender, for the order check
  int received = 0;
  int out_of_order = 0;
  std::vector<int64_t> latencies_ns;
};

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number becomes 0 through atoi and is then raised to the minimum, here two
  // clients, so that there is always somebody to deliver to.
  const int clients = argc > 1 ? std::max(2, std::atoi(argv[1])) : 50;
  const int messages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  BenchService service("bench");

  std::vector<std::string> accounts;
  for (int i = 0; i < clients; ++i) {
    char id[16];
    std::snprintf(id, sizeof(id), "bench%03d", i);
    accounts.push_back(id);
  }
  const Json::Value seed = ClassSeed("bench", kRoom, accounts);
  if (!service.Start(seed))
    return 1;
  const int link_port = service.link_port();

  // Sign everybody in and enter the room.
  std::vector<std::unique_ptr<Client>> all;
  for (int i = 0; i < clients; ++i) {
    auto c = std::make_unique<Client>();
    c->index = i;
    c->next_seq.assign(clients, 0);
    // The room link is only connected, not signed in; what admits it is the entry fetched over the
    // control link.
    if (!service.SignIn("bench", accounts[i], &c->control) || !c->room.Connect(link_port)) return 1;
    Json::Value enter(Json::objectValue);
    enter["room_id"] = Json::Int64(kRoom);
    // The answer goes into the same object, so the second request carries both the room id and the
    // entry.
    enter["entry"] = c->control.Call("chatroom.request_enter", enter)["entry"];
    if (c->room.Call("chatroom.enter", enter)["code"].asInt() != 200) {
      std::fprintf(stderr, "client %d could not enter\n", i);
      return 1;
    }
    // Held by pointer because a Client, with its mutex and links, cannot be moved, and because the
    // threads keep its address.
    all.push_back(std::move(c));
  }

  // Readers: count acknowledgements and received messages.
  const int expected = clients * messages;
  std::atomic<int> finished_readers{0};
  std::vector<std::thread> readers;
  for (auto& c : all) {
    // The client pointer is copied into the lambda since the loop variable moves on; the other
    // captures refer to locals of main, which outlive the threads.
    readers.emplace_back([&, c = c.get()] {
      Json::Value v;
      while (c->room.Receive(&v)) {
        std::lock_guard<std::mutex> lock(c->mutex);
        if (v.isMember("re")) {
          ++c->acks;
          if (v["code"].asInt() != 200) ++c->failed_acks;
          c->acked.notify_all();
        } else if (v["ev"].asString() == "chatroom.msg") {
          int sender = 0, seq = 0;
          long long sent_ns = 0;
          // A message without all three values is skipped before it is counted, so it adds nothing
          // to the totals or the latencies.
          if (std::sscanf(v["msg"]["msg_attach"].asCString(), "s=%d;n=%d;t=%lld", &sender, &seq, &sent_ns) != 3) continue;
          c->latencies_ns.push_back(NowNs() - sent_ns);
          // The next number is set from what arrived, so a gap counts once: after 0, 1, 3, 4 only
          // the 3 is out of order.
          if (sender < 0 || sender >= clients || seq != c->next_seq[sender]) ++c->out_of_order;
          if (sender >= 0 && sender < clients) c->next_seq[sender] = seq + 1;
          ++c->received;
        }
        // The sender gets acknowledgements for its own messages and the others' as events. With 50
        // clients and 100 messages that is 100 + 4900 = 5000.
        if (c->acks + c->received >= expected) break;
      }
      ++finished_readers;
    });
  }
  // Let the entry notices of the others drain first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Taken after sign-in and entry, so the reported rates cover only the exchange of messages.
  const auto start = Clock::now();
  const auto deadline = start + kDeadline;
  std::vector<std::thread> senders;
  for (auto& c : all) {
    senders.emplace_back([&, c = c.get()] {
      for (int n = 0; n < messages; ++n) {
        Json::Value req(Json::objectValue);
        req["op"] = "chatroom.send";
        req["msg"]["msg_type"] = 0;
        // The layout must match the reader's sscanf: client 3's eighth message begins
        // "s=3;n=7;t=". The time is taken just before sending, so latency includes the way through
        // the service.
        req["msg"]["msg_attach"] = "s=" + std::to_string(c->index) + ";n=" + std::to_string(n) + ";t=" + std::to_string(NowNs());
        req["msg"]["client_msg_id"] = std::to_string(c->index) + "-" + std::to_string(n);
        c->room.Send(req);
        std::unique_lock<std::mutex> lock(c->mutex);
        // Message n is settled once n + 1 acknowledgements have come. With one message outstanding
        // per client, counting is enough to match them. The condition also holds if the reply
        // arrived before the wait began; at the deadline the sender gives up.
        if (!c->acked.wait_until(lock, deadline, [&] { return c->acks > n; })) return;
      }
    });
  }
  for (auto& t : senders) t.join();
  while (finished_readers < clients && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Wakes readers still blocked in Receive, without which the joins below could wait for their
  // receive timeout.
  for (auto& c : all) c->room.Shutdown();
  for (auto& t : readers) t.join();

  std::vector<int64_t> latencies;
  int complete = 0, disorder = 0, failed = 0;
  for (auto& c : all) {
    latencies.insert(latencies.end(), c->latencies_ns.begin(), c->latencies_ns.end());
    // Totals rise by one per frame and the reader stops on reaching the expected number, so a full
    // client has exactly that many.
    if (c->acks + c->received == expected) ++complete;
    disorder += c->out_of_order;
    failed += c->failed_acks;
  }
  std::sort(latencies.begin(), latencies.end());
  // Picks from the sorted list by position: with 4 samples the median is index 2 and p99 is index
  // 3 (3.96 cut down). The minimum keeps the index inside the list, and 1e6 turns nanoseconds into
  // milliseconds.
  auto pct = [&](double p) {
    return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))] / 1e6;
  };
  std::printf("velcloud load: %d clients x %d messages into one room over loopback\n", clients, messages);
  std::printf("  clients that received all %d: %d of %d; out of order: %d; refused sends: %d\n", expected, complete,
              clients, disorder, failed);
  std::printf("  time %.2f s; sent %.0f messages/s; delivered %.0f messages/s\n", seconds, expected / seconds,
              static_cast<double>(latencies.size()) / seconds);
  std::printf("  latency send->receive: median %.2f ms, p99 %.2f ms, max %.2f ms (%zu deliveries)\n", pct(0.5),
              pct(0.99), latencies.empty() ? 0.0 : latencies.back() / 1e6, latencies.size());
  // The exit status lets a script judge the run: 0 needs every client complete, nothing out of
  // order and no refused send.
  return complete == clients && disorder == 0 && failed == 0 ? 0 : 1;
}
