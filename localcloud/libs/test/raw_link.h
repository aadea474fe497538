// A member's link written by hand for tests that play a hostile client: a
// plain TCP connection to the service speaking the framed protocol with
// whatever requests, headers and bytes the test chooses, answered or not.
// A reader thread of its own takes everything the service sends, so that
// the service never holds back on a link that does not read, and counts
// the replies by their code.
#pragma once

#include <winsock2.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <json/value.h>

#include "localcloud/libs/test/standin_harness.h"

namespace localcloud::testing {

class RawLink {
 public:
  RawLink() = default;
  ~RawLink();  // closes the link and waits for its reader
  RawLink(const RawLink&) = delete;
  RawLink& operator=(const RawLink&) = delete;

  // Connects to "host:port" (plain TCP); false when it could not.
  bool Connect(const std::string& address);
  // Sends request |op| with the fields of |request| (and |blob| as its
  // binary part when not empty) without waiting; its number, 0 when the
  // link took no more.
  int64_t Send(const std::string& op, Json::Value request, const std::string& blob = std::string());
  // The bytes of such a request, counted as sent: many of them go out with
  // one SendBytes, a burst that no slow sending loop stretches.
  std::string Encode(const std::string& op, Json::Value request, const std::string& blob = std::string());
  // Sends a request and waits for its reply (null when none came in time or
  // the link closed).
  Json::Value Call(const std::string& op, Json::Value request, const std::string& blob = std::string(),
                   int timeout_ms = kEventWaitMs);
  // Bytes as they are, frames or not; false when the link took no more.
  bool SendBytes(const std::string& bytes);
  // Waits until every request sent so far has its reply; false when the
  // link closed or they did not come in time.
  bool WaitForReplies(int timeout_ms = kEventWaitMs);
  // Replies that came with |code|, and all replies, so far.
  int64_t RepliesWith(int code);
  int64_t replies();
  // Events pushed to this link so far (others' media among them).
  int64_t events();
  bool closed();

 private:
  void ReadLoop();

  SOCKET socket_ = INVALID_SOCKET;
  std::thread reader_;
  std::mutex send_mutex_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int64_t sent_ = 0;      // numbers given so far
  int64_t answered_ = 0;  // replies received
  int64_t events_ = 0;
  int64_t awaited_sn_ = 0;  // the request whose reply a Call waits for
  Json::Value awaited_reply_;
  std::map<int, int64_t> codes_;
  bool closed_ = false;
};

}  // namespace localcloud::testing
