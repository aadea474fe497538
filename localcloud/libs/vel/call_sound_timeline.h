// The call's sound on a recording's time line, mixed from both sides. Each
// side gives numbered 20 ms frames (a microphone's in the order taken, the
// other side's by its packets' numbers) and each frame goes where its number
// puts it: a side's first frame ends where it arrived, and the others follow
// it frame by frame, whenever and in whatever order they come. So a frame
// that comes late still lands in its own slot, and what follows it is not
// moved. A frame whose slot was already written is dropped, unless it is the
// newest of its side (the sender stalled, the microphone started again):
// then its side starts anew from where it arrived. Positions count samples
// at kSampleRate from the recording's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace localcloud {

class CallSoundTimeline {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kFrameSamples = kSampleRate / 50;  // one numbered frame, 20 ms
  static constexpr int kSides = 2;
  // How far a side may run ahead of the clock; beyond that its numbers are
  // taken as a new stream, so a runaway source cannot fill the memory.
  static constexpr int64_t kMaxAhead = kSampleRate * 10;
  // Numbers this far behind a side's newest are a new stream too.
  static constexpr int32_t kRestartFrames = 50;

  // Places frame |seq| of |side|, |count| mono samples (at most
  // kFrameSamples), which arrived at |now|. False when it was dropped.
  bool Add(int side, uint32_t seq, const int16_t* pcm, size_t count, int64_t now);
  // Appends the mix of [taken(), until) to |out| (full scale 1.0), silence
  // where nobody spoke, and moves on to |until|.
  void Take(int64_t until, std::vector<float>* out);
  int64_t taken() const { return taken_; }
  // Whether every side that has spoken has given its sound up to |until|.
  bool Reached(int64_t until) const;

 private:
  struct Side {
    bool started = false;
    bool restarted = false;    // numbers before |anchor_seq| belong to an older stream
    uint32_t anchor_seq = 0;   // the frame at |anchor_pos|
    int64_t anchor_pos = 0;
    uint32_t newest_seq = 0;
    int64_t end = 0;           // where its sound placed so far ends
    std::set<int64_t> placed;  // positions of frames not yet taken
  };
  // Starts |side| anew with |seq| at the earliest free place from |now| back.
  void Anchor(Side* side, uint32_t seq, size_t count, int64_t now);

  std::vector<float> pending_;  // the mix from taken_ on
  int64_t taken_ = 0;
  Side sides_[kSides];
};

}  // namespace localcloud
