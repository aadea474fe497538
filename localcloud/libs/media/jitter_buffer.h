// Evens out the arrival of one sender's 20 ms sound packets: packets are
// kept by number and given out one per frame once the buffer's depth is
// waiting. Numbers wrap from 2^32-1 to 0 and are compared as serial numbers
// (the distance from the turn, either way, within half the number space).
// A packet that never came is reported as lost (the decoder then conceals
// it, or recovers it from its successor's redundancy when that is here);
// one that comes after its turn or twice is dropped and counted, and one
// |max_frames| or more from the turn either way starts a new stream.
//
// What a sender can make it hold is bounded: only numbers within
// |max_frames| of the turn are kept, so it never holds more packets than
// that, whether it is played or not (no speaker started).
//
// When it runs dry while playing (the next packet is late, as from a
// starved sender or link), the turns are filled in by the decoder while the
// buffer fills up again, for at most |kMaxFillFrames|: the words go on where
// they stopped, with no hole in them (a cut of silence in a word, even 30
// ms, is heard as another word). A longer wait is silence until the buffer
// has filled up, and play then goes on at the first packet held: the turns
// that passed meanwhile are gone, not concealed one by one. The same holds
// for a gap longer than the deepest depth in the numbers held.
//
// A packet marked as a pause (the sender's encoder went quiet and sends
// nothing until it speaks again) stops play after its turn without counting
// as running dry: the silence that follows is the sender's, not the link's,
// and does not deepen the buffer. Play goes on as after running dry.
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
  uint64_t lost = 0;       // turns with no packet, concealed or recovered
  uint64_t late = 0;       // came after their turn, or twice
  uint64_t underruns = 0;  // ran dry while playing
  uint64_t filled = 0;     // turns filled in while the next packet was late
  uint64_t restarts = 0;   // numbers jumped too far: a new stream
  uint64_t passed = 0;     // turns passed over: a pause, or a gap too long to conceal
  uint64_t pauses = 0;     // the sender went quiet
};

// One packet as it waits for its turn.
struct JitterFrame {
  std::vector<uint8_t> bytes;
  int64_t capture_ms = -1;  // when the sender took it, on its clock; -1: unknown
  bool pause = false;       // the sender sends nothing after it until it speaks again
};

class JitterBuffer {
 public:
  // kFill: the next packet is late; the decoder fills the turn in and the
  // packet keeps its place. kRecover: the turn's packet is lost but the next
  // one is here; the frame given is that next one (its redundancy carries
  // the lost one), and it is given again at its own turn.
  enum class Turn { kPacket, kLost, kRecover, kFill, kWaiting };

  static constexpr int kTargetFrames = 3;
  static constexpr int kMaxDepthFrames = 10;  // 200 ms
  // The span of numbers held, and so the most packets held: 1 s.
  static constexpr int kMaxFrames = 50;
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

  void Push(uint32_t seq, JitterFrame frame);
  void Push(uint32_t seq, std::vector<uint8_t> bytes) { Push(seq, JitterFrame{std::move(bytes)}); }
  // The next 20 ms: a packet, a lost one (recoverable or not), one to fill
  // in, or nothing yet (filling up, or the sender is quiet).
  Turn Next(JitterFrame* frame);
  Turn Next(std::vector<uint8_t>* bytes);

  size_t waiting() const { return packets_.size(); }
  // The frames it fills up to and keeps waiting now.
  int depth() const { return depth_frames_; }
  const JitterCounters& counters() const { return counters_; }

 private:
  void Restart(uint32_t seq);
  // Play goes on at the first packet held.
  void SkipToFirstHeld();
  Turn PlayFirst(JitterFrame* frame);
  void NoteCalmTurn();

  const int target_frames_;
  const int max_frames_;
  const int max_depth_frames_;

  int depth_frames_;
  int calm_turns_ = 0;
  size_t low_water_ = SIZE_MAX;  // the fewest waiting after a turn, this stretch
  // Keyed by a position that goes on counting past the wrap of the numbers.
  std::map<int64_t, JitterFrame> packets_;
  bool playing_ = false;
  int fill_turns_ = 0;      // turns filled in since the buffer ran dry; 0 when it has not
  bool started_ = false;    // next_seq_ is set
  bool gave_turn_ = false;  // a turn of this stream has passed
  uint32_t next_seq_ = 0;
  int64_t next_index_ = 0;  // next_seq_'s position
  JitterCounters counters_;
};

}  // namespace localcloud::media
