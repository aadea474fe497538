/*
 * Sends JSON requests as frames over a blocking socket, rebuilds frames from the bytes that come
 * back, and measures CPU time. Connect has to succeed before any traffic. Sending takes a lock and
 * reading takes none, so one thread may send while another receives. Call does its own reading and
 * so must not run beside a reader thread.
 */
#include "localcloud/bench/bench_link.h"
#include "localcloud/bench/bench_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace localcloud::bench {

BenchLink::~BenchLink() {
  if (fd_ >= 0) close(fd_);
}

bool BenchLink::Connect(int port) {
  fd_ = ConnectLoopback(port);
  return fd_ >= 0;
}

bool BenchLink::Send(Json::Value req, const std::string& blob) {
  req["sn"] = Json::Int64(++sn_);
  const std::string frame = blob.empty() ? protocol::EncodeFrame(req) : protocol::EncodeFrame(req, blob);
  // Held for the whole loop: send may accept only part of a frame, and another thread's bytes must
  // not land in the middle.
  std::lock_guard<std::mutex> lock(send_mutex_);
  size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool BenchLink::Receive(protocol::Frame* out) {
  for (;;) {
    const auto r = reader_.Next(out);
    if (r == protocol::FrameReader::Result::kFrame) return true;
    if (r != protocol::FrameReader::Result::kNeedMore) return false;
    // A negative result includes the ten-second receive timeout set in ConnectLoopback, so a link
    // that stays quiet that long also ends in false.
    const ssize_t n = recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (n <= 0) return false;
    reader_.Feed(buffer_.data(), static_cast<size_t>(n));
  }
}

bool BenchLink::Receive(Json::Value* out) {
  protocol::Frame frame;
  if (!Receive(&frame)) return false;
  *out = std::move(frame.json);
  return true;
}

Json::Value BenchLink::Call(const std::string& op, Json::Value req) {
  req["op"] = op;
  if (!Send(req)) return Json::Value();
  Json::Value v;
  while (Receive(&v)) {
    // The first reply of any kind ends the wait, since its number is not compared with the one
    // sent; read replies to earlier sends first.
    if (v.isMember("re")) return v;
  }
  return Json::Value();
}

void BenchLink::Shutdown() { shutdown(fd_, SHUT_RDWR); }

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself hold spaces or parentheses, so fields
  // are counted from the last one. Skipping two characters lands on the state, field 3; eleven
  // skips then lead to utime, field 14.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace localcloud::bench
