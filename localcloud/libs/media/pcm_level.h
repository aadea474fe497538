// Loudness of 16-bit sound as the volume events report it: the largest
// sample's size (0 to 32767), with anything below a faint floor counted as
// silence, so that a quiet line or a codec's rounding reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace localcloud::media {

constexpr int kSilentPeak = 64;  // about -54 dBFS

inline int PeakLevel(const int16_t* pcm, size_t count) {
  int peak = 0;
  for (size_t i = 0; i < count; ++i) {
    const int v = std::abs(static_cast<int>(pcm[i]));
    if (v > peak) peak = v;
  }
  if (peak > 32767) peak = 32767;
  return peak < kSilentPeak ? 0 : peak;
}

// Multiplies the samples by |gain| (1.0 leaves them), clipping at full scale.
inline void ApplyGain(int16_t* pcm, size_t count, double gain) {
  if (gain == 1.0) return;
  for (size_t i = 0; i < count; ++i) {
    const double v = pcm[i] * gain;
    pcm[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  }
}

}  // namespace localcloud::media
