// The library's microphone: a steady sine tone, so that recordings carry
// real, audible samples on machines without a capture device.
#pragma once

#include <cstddef>
#include <cstdint>

namespace localcloud {

class ToneSource {
 public:
  // |level| is the peak as a fraction of full scale (0..1].
  ToneSource(int sample_rate, double frequency, double level);

  // The next |count| mono samples, continuing the wave without a click.
  void Fill(int16_t* out, size_t count);

 private:
  double phase_ = 0;
  double step_;
  double amplitude_;
};

}  // namespace localcloud
