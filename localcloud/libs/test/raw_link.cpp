/*
 * Numbers and frames requests on the caller's thread, while a reader thread, started by Connect,
 * counts what comes back and picks out the reply a Call waits for. The two meet in the counters
 * under mutex_, and cv_ wakes the waiting callers at each frame and at the end of the link.
 * Sending has a mutex of its own, so a blocked send does not stop the counting. Connect succeeds
 * at most once per object, since the reader thread cannot be assigned over while joinable.
 */
#include "localcloud/libs/test/raw_link.h"

#include <ws2tcpip.h>

#include <chrono>

#include "localcloud/libs/common/link_client.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {

RawLink::~RawLink() {
  if (socket_ != INVALID_SOCKET) {
    ::shutdown(socket_, SD_BOTH);
    ::closesocket(socket_);
  }
  // The shutdown above ends the reader's recv; the join keeps it from using the mutex and counters
  // after they are gone.
  if (reader_.joinable()) reader_.join();
}

bool RawLink::Connect(const std::string& address) {
  std::string host;
  int port = 0;
  if (!SplitAddress(address, &host, &port)) return false;
  WSADATA wsa;
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
  socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<u_short>(port));
  // Takes dotted IPv4 only; a name such as "localhost" fails here.
  if (::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) return false;
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) return false;
  reader_ = std::thread([this] { ReadLoop(); });
  return true;
}

bool RawLink::SendBytes(const std::string& bytes) {
  // Held until the last byte, so that frames from two threads do not mix when send takes only a
  // part.
  std::lock_guard<std::mutex> lock(send_mutex_);
  size_t done = 0;
  while (done < bytes.size()) {
    const int n = ::send(socket_, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string RawLink::Encode(const std::string& op, Json::Value request, const std::string& blob) {
  std::lock_guard<std::mutex> lock(mutex_);
  request["op"] = op;
  // Numbers start at 1, which leaves 0 to mean "not sent" in Send and "none awaited" in Call.
  request["sn"] = Json::Int64(++sent_);
  return blob.empty() ? protocol::EncodeFrame(request) : protocol::EncodeFrame(request, blob);
}

int64_t RawLink::Send(const std::string& op, Json::Value request, const std::string& blob) {
  const std::string bytes = Encode(op, std::move(request), blob);
  int64_t sn;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sn = sent_;
  }
  return SendBytes(bytes) ? sn : 0;
}

Json::Value RawLink::Call(const std::string& op, Json::Value request, const std::string& blob, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Set before sending, because the reply may be read before this thread has the lock again.
  awaited_sn_ = sent_ + 1;  // the number Send gives next: one Call at a time
  awaited_reply_ = Json::Value();
  lock.unlock();
  if (Send(op, std::move(request), blob) == 0) return Json::Value();
  lock.lock();
  cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return closed_ || !awaited_reply_.isNull(); });
  // A reply that comes after the time-out is still counted, but no longer kept.
  awaited_sn_ = 0;
  return awaited_reply_;
}

bool RawLink::WaitForReplies(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True at once when nothing is outstanding; a closed link gives false even if every reply came.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [this] { return closed_ || answered_ >= sent_; }) &&
         !closed_;
}

int64_t RawLink::RepliesWith(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = codes_.find(code);
  return it == codes_.end() ? 0 : it->second;
}

int64_t RawLink::replies() {
  std::lock_guard<std::mutex> lock(mutex_);
  return answered_;
}

int64_t RawLink::events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

bool RawLink::closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

void RawLink::ReadLoop() {
  protocol::FrameReader reader;
  protocol::Frame frame;
  char buffer[64 * 1024];
  for (;;) {
    const int n = ::recv(socket_, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    reader.Feed(buffer, static_cast<size_t>(n));
    protocol::FrameReader::Result result;
    // One recv may bring several frames or a piece of one, so all whole frames are taken before
    // reading on.
    while ((result = reader.Next(&frame)) != protocol::FrameReader::Result::kNeedMore) {
      if (result == protocol::FrameReader::Result::kBroken) break;
      if (result != protocol::FrameReader::Result::kFrame) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      // A reply names the request it answers in "re"; a frame without it counts as an event.
      if (frame.json.isMember("re")) {
        ++answered_;
        ++codes_[frame.json["code"].asInt()];
        if (frame.json["re"].asInt64() == awaited_sn_) awaited_reply_ = frame.json;
      } else {
        ++events_;
      }
      cv_.notify_all();
    }
    // The break above left only the inner loop; broken framing ends the reading for good.
    if (result == protocol::FrameReader::Result::kBroken) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  cv_.notify_all();
}

}  // namespace localcloud::testing
