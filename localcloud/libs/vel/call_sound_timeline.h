// The call's sound on a recording's time line, mixed from both sides. Each
// piece a side gives is placed where it was heard: ending at the moment it
// arrives, or right after that side's previous piece when that is later (a
// burst from a jitter buffer stays whole); a side that fell silent leaves
// silence. Positions count samples at kSampleRate from the recording's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace localcloud {

class CallSoundTimeline {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kSides = 2;
  // How far a side may run ahead of the clock; beyond that its sound is
  // dropped, so a runaway source cannot fill the memory.
  static constexpr int64_t kMaxAhead = kSampleRate * 10;

  // Places |count| mono samples of |side| that arrived at |now|.
  void Add(int side, const int16_t* pcm, size_t count, int64_t now);
  // Appends the mix of [taken(), until) to |out| (full scale 1.0), silence
  // where nobody spoke, and moves on to |until|.
  void Take(int64_t until, std::vector<float>* out);
  int64_t taken() const { return taken_; }
  // Where the latest piece of any side ends.
  int64_t end() const;

 private:
  std::vector<float> pending_;  // the mix from taken_ on
  int64_t taken_ = 0;
  int64_t side_end_[kSides] = {};
};

}  // namespace localcloud
