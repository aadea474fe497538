/*
 * Compares two pictures byte by byte across the whole buffer, so Y weighs four times as much as U
 * or V.
 */
#include "localcloud/libs/media/i420_frame.h"

#include <cmath>

namespace localcloud::media {

double I420Psnr(const uint8_t* a, const uint8_t* b, int width, int height) {
  const size_t size = I420Frame::SizeOf(width, height);
  uint64_t squared = 0;
  for (size_t i = 0; i < size; ++i) {
    const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
    squared += static_cast<uint64_t>(d * d);
  }
  // Avoids dividing by zero below; a mean squared error of 1 gives about 48.1 dB.
  if (squared == 0) return 99.0;
  const double mse = static_cast<double>(squared) / static_cast<double>(size);
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace localcloud::media
