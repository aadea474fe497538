// A blocking link to a benchmark's service over loopback: requests from any
// thread (one at a time), frames read by one thread. And the CPU time a
// process or thread has used, for the benchmarks' reports.
#ifndef LOCALCLOUD_BENCH_BENCH_LINK_H_
#define LOCALCLOUD_BENCH_BENCH_LINK_H_

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "localcloud/protocol/frame.h"

namespace localcloud::bench {

class BenchLink {
 public:
  BenchLink() = default;
  ~BenchLink();
  BenchLink(const BenchLink&) = delete;
  BenchLink& operator=(const BenchLink&) = delete;

  bool Connect(int port);
  // Sends a request with the next number (and a binary part when |blob| is
  // not empty); false once the link is gone.
  bool Send(Json::Value req, const std::string& blob = std::string());
  // The next frame; false when the link closed or sent garbage.
  bool Receive(protocol::Frame* out);
  bool Receive(Json::Value* out);
  // Sends a request and reads until its reply, dropping what comes before.
  Json::Value Call(const std::string& op, Json::Value req);
  void Shutdown();

 private:
  int fd_ = -1;
  std::atomic<int64_t> sn_{0};
  std::mutex send_mutex_;
  protocol::FrameReader reader_;
  std::vector<char> buffer_ = std::vector<char>(256 * 1024);
};

// utime + stime of a process, in seconds.
double ProcessCpuSeconds(pid_t pid);
// The calling thread's CPU time, in seconds.
double ThreadCpuSeconds();

}  // namespace localcloud::bench

#endif  // LOCALCLOUD_BENCH_BENCH_LINK_H_
