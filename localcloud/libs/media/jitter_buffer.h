// Evens out the arrival of one sender's 20 ms sound packets: packets are
// kept by number and given out one per frame once |target_frames| are
// waiting. A packet that never came is reported as lost (the decoder then
// conceals it); one that comes after its turn or twice is dropped and
// counted, and one far from the turn either way starts a new stream. When it
// runs dry it waits to fill up again.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace localcloud::media {

struct JitterCounters {
  uint64_t pushed = 0;
  uint64_t played = 0;
  uint64_t lost = 0;       // turns with no packet, concealed
  uint64_t late = 0;       // came after their turn, or twice
  uint64_t underruns = 0;  // ran dry and filled up again
  uint64_t restarts = 0;   // numbers jumped too far: a new stream
};

class JitterBuffer {
 public:
  enum class Turn { kPacket, kLost, kWaiting };

  explicit JitterBuffer(int target_frames = 3, int max_frames = 50)
      : target_frames_(target_frames), max_frames_(max_frames) {}

  void Push(uint32_t seq, std::vector<uint8_t> packet);
  // The next 20 ms: a packet, a lost one, or nothing yet (filling up).
  Turn Next(std::vector<uint8_t>* packet);

  size_t waiting() const { return packets_.size(); }
  const JitterCounters& counters() const { return counters_; }

 private:
  const int target_frames_;
  const int max_frames_;
  std::map<uint32_t, std::vector<uint8_t>> packets_;
  bool playing_ = false;
  bool started_ = false;    // next_seq_ is set
  bool gave_turn_ = false;  // a turn of this stream has passed
  uint32_t next_seq_ = 0;
  JitterCounters counters_;
};

}  // namespace localcloud::media
