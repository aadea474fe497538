// A picture in I420 in one buffer: the Y plane of width x height bytes, then
// the U and V planes of (width / 2) x (height / 2) bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace localcloud::media {

struct I420Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;

  static size_t SizeOf(int width, int height) { return static_cast<size_t>(width) * height * 3 / 2; }
};

// Peak signal-to-noise ratio in dB of two I420 pictures of the same size,
// over all three planes; 99 for equal pictures.
double I420Psnr(const uint8_t* a, const uint8_t* b, int width, int height);

}  // namespace localcloud::media
