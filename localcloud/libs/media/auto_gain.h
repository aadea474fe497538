// The microphone's automatic volume: speech is brought towards a steady
// loudness (half of full scale at its peaks), turning down at once when it
// comes in loud and up slowly when it is quiet, within 1/4 to 8 times, and
// silence is left alone rather than raised.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "localcloud/libs/media/pcm_level.h"

namespace localcloud::media {

class AutoGain {
 public:
  static constexpr double kTargetPeak = 16384.0;
  static constexpr double kMinGain = 0.25;
  static constexpr double kMaxGain = 8.0;
  static constexpr double kRisePerFrame = 1.02;

  void Apply(int16_t* pcm, size_t count) {
    const int peak = PeakLevel(pcm, count);
    if (peak > 0) {
      const double wanted = std::clamp(kTargetPeak / peak, kMinGain, kMaxGain);
      gain_ = wanted < gain_ ? wanted : std::min(wanted, gain_ * kRisePerFrame);
    }
    ApplyGain(pcm, count, gain_);
  }
  double gain() const { return gain_; }

 private:
  double gain_ = 1.0;
};

}  // namespace localcloud::media
