// The last few seconds of what the speaker handed to its device, in order,
// for the echo canceller: written on the speaker's clock, read on the
// microphone's. Samples are numbered from the first ever written, so that
// the reader keeps its own place however the two clocks jitter. One speaker
// is heard at a time: the first that plays, until it has been quiet for a
// moment (two speakers playing the same frames would write them twice).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "localcloud/libs/media/opus_voice.h"

namespace localcloud::media {

class PlayoutRing {
 public:
  static constexpr size_t kCapacity = 4 * kVoiceSampleRate;  // 4 s
  // A speaker that has written nothing for this long gives way to another.
  static constexpr std::chrono::milliseconds kSpeakerHandover{200};

  PlayoutRing();

  // From the speaker's thread: |count| samples as |speaker| hands them to
  // its device. False when another speaker is heard.
  bool Push(const void* speaker, const int16_t* pcm, size_t count);
  // Samples written so far.
  uint64_t written() const;
  // |count| samples from sample number |from|; zeros for any not held (not
  // written yet, or already overwritten).
  void Read(uint64_t from, int16_t* out, size_t count) const;

 private:
  mutable std::mutex mutex_;
  std::vector<int16_t> samples_;
  uint64_t written_ = 0;
  const void* speaker_ = nullptr;
  std::chrono::steady_clock::time_point last_push_;
};

}  // namespace localcloud::media
