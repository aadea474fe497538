// The pictures that come in from the other members of a call or room: each
// sender's packets go through its own VP8 decoder. A packet that is
// malformed, from somebody who is not a member, or that does not decode is
// dropped and counted, never shown. After a lost packet (a hole in the
// numbers) or a decoding error a sender's stream waits for its next key
// frame and asks the sender for one, at most every kKeyRequestIntervalMs.
// Used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <json/value.h>

#include "localcloud/libs/media/i420_frame.h"
#include "localcloud/libs/media/vp8_decoder.h"
#include "localcloud/protocol/video_packet.h"

namespace localcloud::media {

struct VideoInboxCounters {
  uint64_t packets = 0;          // every packet handed in
  uint64_t pictures = 0;         // decoded and given out
  uint64_t malformed = 0;        // a header or size that does not read
  uint64_t unknown_sender = 0;   // not a member of the session
  uint64_t decode_errors = 0;    // bytes the decoder refused
  uint64_t waiting_for_key = 0;  // skipped after a loss until a key frame
  uint64_t key_requests = 0;
};

class VideoInbox {
 public:
  static constexpr int64_t kKeyRequestIntervalMs = 500;

  // A new session: no members, no streams; the counters go on.
  void Reset();
  void AddMember(const std::string& account);
  void RemoveMember(const std::string& account);
  bool IsMember(const std::string& account) const { return members_.count(account) > 0; }

  // Takes one packet of |sender| (its `vchat.frame` header and bytes).
  // True when |picture| holds a new picture, taken at |capture_ms| on the
  // sender's clock (-1 when the packet did not say). |ask_key| is set when
  // the sender should be asked for a key frame now.
  bool Receive(const std::string& sender, const Json::Value& header, const uint8_t* bytes, size_t size,
               int64_t now_ms, I420Frame* picture, bool* ask_key, int64_t* capture_ms = nullptr);

  const VideoInboxCounters& counters() const { return counters_; }

 private:
  struct Stream {
    Vp8Decoder decoder;
    bool have_seq = false;
    uint32_t last_seq = 0;
    bool waiting_for_key = true;
    int64_t last_key_request_ms = INT64_MIN / 2;
  };

  // Sets |ask_key| when the last request to this stream is old enough.
  void AskForKey(Stream* stream, int64_t now_ms, bool* ask_key);

  std::set<std::string> members_;
  std::map<std::string, std::unique_ptr<Stream>> streams_;
  VideoInboxCounters counters_;
};

}  // namespace localcloud::media
