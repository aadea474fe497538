// Evens out the arrival of one sender's 20 ms sound packets: packets are
// kept by number and given out one per frame once the buffer's depth is
// waiting. A packet that never came is reported as lost (the decoder then
// conceals it); one that comes after its turn or twice is dropped and
// counted, and one far from the turn either way starts a new stream.
//
// When it runs dry while playing (the next packet is late, as from a
// starved sender or link), the turns are filled in by the decoder while the
// buffer fills up again, for at most |kMaxFillFrames|: the words go on where
// they stopped, with no hole in them (a cut of silence in a word, even 30
// ms, is heard as another word). A longer wait is silence until the buffer
// has filled up.
//
// The depth follows the packets' arrival: it starts at |target_frames|, and
// each time the buffer runs dry while playing it holds one frame more, up to
// |max_depth_frames|; after a long stretch in which it never came near
// running dry it gives one back. The backlog above the depth is for the
// caller to shorten (VoiceMixer passes over quiet frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace localcloud::media {

struct JitterCounters {
  uint64_t pushed = 0;
  uint64_t played = 0;
  uint64_t lost = 0;       // turns with no packet, concealed
  uint64_t late = 0;       // came after their turn, or twice
  uint64_t underruns = 0;  // ran dry while playing
  uint64_t filled = 0;     // turns filled in while the next packet was late
  uint64_t restarts = 0;   // numbers jumped too far: a new stream
};

class JitterBuffer {
 public:
  // kFill: the next packet is late; the decoder fills the turn in and the
  // packet keeps its place.
  enum class Turn { kPacket, kLost, kFill, kWaiting };

  static constexpr int kTargetFrames = 3;
  static constexpr int kMaxDepthFrames = 10;  // 200 ms
  static constexpr int kMaxFrames = 100;
  // Longer than this, a filled-in sound no longer passes for the words.
  static constexpr int kMaxFillFrames = 3;  // 60 ms
  // The stretch of turns after which the depth shrinks by a frame when the
  // buffer always held two or more.
  static constexpr int kCalmTurns = 500;  // 10 s

  explicit JitterBuffer(int target_frames = kTargetFrames, int max_frames = kMaxFrames,
                        int max_depth_frames = kMaxDepthFrames)
      : target_frames_(target_frames),
        max_frames_(max_frames),
        max_depth_frames_(max_depth_frames),
        depth_frames_(target_frames) {}

  void Push(uint32_t seq, std::vector<uint8_t> packet);
  // The next 20 ms: a packet, a lost one, one to fill in, or nothing yet
  // (filling up).
  Turn Next(std::vector<uint8_t>* packet);

  size_t waiting() const { return packets_.size(); }
  // The frames it fills up to and keeps waiting now.
  int depth() const { return depth_frames_; }
  const JitterCounters& counters() const { return counters_; }

 private:
  const int target_frames_;
  const int max_frames_;
  const int max_depth_frames_;
  void NoteCalmTurn();

  int depth_frames_;
  int calm_turns_ = 0;
  size_t low_water_ = SIZE_MAX;  // the fewest waiting after a turn, this stretch
  std::map<uint32_t, std::vector<uint8_t>> packets_;
  bool playing_ = false;
  int fill_turns_ = 0;      // turns filled in since the buffer ran dry; 0 when it has not
  bool started_ = false;    // next_seq_ is set
  bool gave_turn_ = false;  // a turn of this stream has passed
  uint32_t next_seq_ = 0;
  JitterCounters counters_;
};

}  // namespace localcloud::media
