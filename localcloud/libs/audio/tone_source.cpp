/*
 * Produces a sine tone; phase_ holds its place in the wave between Fill calls.
 */
#include "localcloud/libs/audio/tone_source.h"

#include <cmath>

namespace localcloud {
namespace {
const double kTwoPi = 6.283185307179586;
}

ToneSource::ToneSource(int sample_rate, double frequency, double level)
    : step_(kTwoPi * frequency / sample_rate), amplitude_(32767.0 * (level > 1 ? 1 : level)) {}

void ToneSource::Fill(int16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<int16_t>(std::lround(amplitude_ * std::sin(phase_)));
    phase_ += step_;
    // Taking off whole turns keeps phase_ small, so its precision does not fade over a long tone.
    if (phase_ >= kTwoPi) phase_ -= kTwoPi;
  }
}

}  // namespace localcloud
