/*
 * Converts frames between I420 and ARGB through libyuv, stretches single colour channels and
 * smooths skin-coloured luma. The size functions return 0 for an impossible size, and the
 * frame-level helpers use that as their validity check before touching a buffer. Smoothing first
 * builds a SmoothContext from the unchanged frame and then rewrites Y in place, reading neighbours
 * only through its tables.
 */
#include "module/video/frame_helpers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "libyuv/convert.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from_argb.h"

namespace vel_comp {

namespace {

bool ValidSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

// Rounds up so that the last column or row of an odd side still has a chroma sample: 5 gives 3.
int ChromaSide(int side) { return (side + 1) / 2; }

// Skin-like chroma, as the smoothing filter defines it.
bool IsSkin(uint8_t u, uint8_t v) { return u >= 78 && u <= 126 && v >= 134 && v <= 172; }

// The smoothing filter's working data for one frame: the skin mask and the
// integral images of Y and Y squared, all taken before any pixel changes.
struct SmoothContext {
  std::vector<int64_t> sums;
  std::vector<int64_t> square_sums;
  std::vector<uint8_t> mask;
  int width = 0;
  int height = 0;

  // One pass fills the mask and both tables. The entries need 64 bits: the squares of an 8192 x
  // 8192 frame can add up to about 4.4 x 10^12.
  SmoothContext(const uint8_t* frame, int w, int h)
      : sums(static_cast<size_t>(w) * h), square_sums(static_cast<size_t>(w) * h),
        mask(static_cast<size_t>(w) * h), width(w), height(h) {
    const uint8_t* u_plane = frame + static_cast<size_t>(w) * h;
    const uint8_t* v_plane = u_plane + static_cast<size_t>(ChromaSide(w)) * ChromaSide(h);
    const int chroma_stride = ChromaSide(w);
    for (int i = 0; i < h; ++i) {
      int64_t row_sum = 0, row_square_sum = 0;
      for (int j = 0; j < w; ++j) {
        const size_t at = static_cast<size_t>(i) * w + j;
        // Each chroma sample covers a 2 x 2 block of pixels, so row and column are halved.
        const size_t chroma_at = static_cast<size_t>(i / 2) * chroma_stride + j / 2;
        mask[at] = IsSkin(u_plane[chroma_at], v_plane[chroma_at]) ? 255 : 0;
        const int64_t y = frame[at];
        row_sum += y;
        row_square_sum += y * y;
        // The running sum of this row plus the entry above gives the sum of the whole rectangle
        // from the top left corner to this pixel. The first row has nothing above it.
        sums[at] = row_sum + (i > 0 ? sums[at - w] : 0);
        square_sums[at] = row_square_sum + (i > 0 ? square_sums[at - w] : 0);
      }
    }
  }

  // Sum over rows top..bottom and columns left..right, top and left >= 1.
  int64_t Box(const std::vector<int64_t>& table, int top, int left, int bottom, int right) const {
    auto at = [&](int row, int column) { return table[static_cast<size_t>(row) * width + column]; };
    // Takes the big rectangle, subtracts the parts above and to the left, and adds back the corner
    // subtracted twice. The reads at top - 1 and left - 1 are why both must be at least 1.
    return at(bottom, right) - at(top - 1, right) - at(bottom, left - 1) + at(top - 1, left - 1);
  }
};

}  // namespace

size_t I420FrameSize(int width, int height) {
  if (!ValidSize(width, height)) return 0;
  // A 5 x 3 frame takes 15 + 2 x 3 x 2 = 27 bytes.
  return static_cast<size_t>(width) * height +
         2 * static_cast<size_t>(ChromaSide(width)) * ChromaSide(height);
}

size_t ArgbFrameSize(int width, int height) {
  if (!ValidSize(width, height)) return 0;
  return static_cast<size_t>(width) * height * 4;
}

bool ConvertI420ToArgb(const uint8_t* i420, size_t i420_size, uint8_t* argb, size_t argb_size,
                       int width, int height) {
  const size_t in_size = I420FrameSize(width, height);
  const size_t out_size = ArgbFrameSize(width, height);
  if (!i420 || !argb || in_size == 0 || i420_size < in_size || argb_size < out_size) return false;
  const int chroma = ChromaSide(width);
  const uint8_t* u = i420 + static_cast<size_t>(width) * height;
  const uint8_t* v = u + static_cast<size_t>(chroma) * ChromaSide(height);
  return libyuv::I420ToARGB(i420, width, u, chroma, v, chroma, argb, width * 4, width, height) == 0;
}

bool ConvertArgbRowsToI420(const uint8_t* first_row, int stride, uint8_t* i420, int width,
                           int height) {
  // The buffer lengths are not known here, so the caller must have checked them. Even sides are
  // required because the V plane is placed at a quarter of the luma size after U.
  if (!first_row || !i420 || !ValidSize(width, height) || width % 2 || height % 2) return false;
  const size_t luma = static_cast<size_t>(width) * height;
  uint8_t* u = i420 + luma;
  uint8_t* v = u + luma / 4;
  return libyuv::ARGBToI420(first_row, stride, i420, width, u, width / 2, v, width / 2, width,
                            height) == 0;
}

bool ConvertArgbToI420(const uint8_t* argb, size_t argb_size, uint8_t* i420, size_t i420_size,
                       int width, int height) {
  const size_t in_size = ArgbFrameSize(width, height);
  if (!argb || !i420 || in_size == 0 || argb_size < in_size) return false;
  // A 641 x 481 source becomes 640 x 480, but its rows are still 641 x 4 bytes apart. A side of 1
  // rounds to 0, which makes out_size 0 and the call fail.
  const int even_width = width & ~1, even_height = height & ~1;
  const size_t out_size = I420FrameSize(even_width, even_height);
  if (out_size == 0 || i420_size < out_size) return false;
  return ConvertArgbRowsToI420(argb, width * 4, i420, even_width, even_height);
}

bool ColorBalanceChannel(uint8_t* pixels, size_t count, size_t low, size_t high, int channel) {
  if (!pixels) {
    fputs("a pointer is NULL and should not be so\n", stderr);
    return false;
  }
  if (count == 0 || channel < 0 || channel > 3) return false;
  if (low + high >= count) {
    fputs("the number of pixels to flatten is too large\n", stderr);
    fputs("using (size - 1) / 2\n", stderr);
    // For 10 pixels with low and high both 6, each becomes 4, so at least one value stays between
    // the two ends.
    low = high = (count - 1) / 2;
  }
  uint8_t* first = pixels + channel;
  const uint8_t* end = pixels + count * 4;
  int minimum = 255, maximum = 0;
  if (low == 0 && high == 0) {
    for (const uint8_t* p = first; p < end; p += 4) {
      minimum = std::min<int>(minimum, *p);
      maximum = std::max<int>(maximum, *p);
    }
  } else {
    size_t cumulative[256] = {};
    for (const uint8_t* p = first; p < end; p += 4) ++cumulative[*p];
    // Afterwards cumulative[v] is the number of pixels with a value of at most v.
    for (int value = 1; value < 256; ++value) cumulative[value] += cumulative[value - 1];
    // For the values 10, 20, 20, 30, 30, 30, 40, 40, 50, 90 with low and high both 1, minimum
    // stops at 20. Maximum falls to 89 and is raised to 90, the lowest value that saturates. Then
    // 10 and 20 map to 0, 50 to 109 and 90 to 255.
    minimum = 0;
    while (minimum < 255 && cumulative[minimum] <= low) ++minimum;
    maximum = 255;
    while (maximum > 0 && cumulative[maximum] > count - high) --maximum;
    if (maximum < 255) ++maximum;
  }
  // Without a range to stretch, the division below would be by zero.
  if (maximum <= minimum) {
    for (uint8_t* p = first; p < end; p += 4) *p = 127;
    return true;
  }
  uint8_t table[256];
  for (int value = 0; value < 256; ++value) {
    if (value < minimum)
      table[value] = 0;
    else if (value >= maximum)
      table[value] = 255;
    else
      table[value] = static_cast<uint8_t>((value - minimum) * 255.0 / (maximum - minimum) + 0.5);
  }
  for (uint8_t* p = first; p < end; p += 4) *p = table[*p];
  return true;
}

bool SmoothFrame(uint8_t* i420, size_t i420_size, int width, int height) {
  const size_t needed = I420FrameSize(width, height);
  if (!i420 || needed == 0 || i420_size < needed) return false;
  // 1280 x 720 gives 25; a frame whose longer side is 49 gives 0 and is returned unchanged.
  const int radius = static_cast<int>(std::max(width, height) * 0.02);
  // Below two rows, or with a window of no pixels, there is nothing to smooth.
  if (height < 2 || radius < 1) return true;
  const SmoothContext context(i420, width, height);
  // Row 0 and column 0 are never smoothed or counted in a window, because Box needs a row above
  // and a column to the left.
  for (int i = 1; i < height; ++i) {
    const int top = std::max(i - radius + 1, 1), bottom = std::min(i + radius, height - 1);
    for (int j = 1; j < width; ++j) {
      const size_t at = static_cast<size_t>(i) * width + j;
      if (!context.mask[at]) continue;
      const int left = std::max(j - radius + 1, 1), right = std::min(j + radius, width - 1);
      // Counts the window after clamping, so pixels near the edge are averaged over fewer
      // neighbours.
      const uint64_t area = static_cast<uint64_t>(bottom - top + 1) * (right - left + 1);
      const uint64_t sum = context.Box(context.sums, top, left, bottom, right);
      const uint64_t square_sum = context.Box(context.square_sums, top, left, bottom, right);
      const uint64_t mean = sum / area;
      const uint64_t mean_square = square_sum / area;
      // The unsigned subtraction cannot wrap: the mean of the squares is never below the squared
      // mean, and rounding both means down keeps that order.
      const float variance = static_cast<float>(mean_square - mean * mean);
      // In flat areas the variance is near 0 and the pixel moves to the local mean; at strong
      // edges the gain nears 1 and the pixel is kept.
      const float gain = variance / (variance + 510.0f);
      const int y = i420[at];
      const int filtered = static_cast<int>(mean - gain * mean + gain * y);
      // Blends filtered and original luma by 200 to 55. With mean 100, variance 510 and y 120, the
      // gain is 0.5, filtered is 110 and the result is 112.
      const int value = (filtered * 200 + y * 55) / 255;
      i420[at] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
  }
  return true;
}

}  // namespace vel_comp
