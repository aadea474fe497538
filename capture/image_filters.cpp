/*
 * Blurs and pixelates 32-bit picture buffers in memory. The blur turns sigma into filter
 * coefficients, takes two work buffers that stay with the thread and grow on demand, and hands
 * everything to the plain or the SSE2 pass. The mosaic works in place: it walks a grid of blocks
 * and fills each with either its own average or a seeded variation of the whole rectangle's
 * average. The random generator is also kept per thread, and it is seeded anew for each frosted
 * block.
 */
#include "capture/image_filters.h"

#include <cpuid.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "capture/gauss_line_pass.h"

GaussCoefficients CalcGaussCoefficients(float sigma) {
  const float s = std::max(sigma, 0.5f);
  const float alpha = static_cast<float>(std::exp(0.527076)) / s;
  const float ema = std::exp(-alpha);
  const float ema2 = std::exp(-2 * alpha);
  // This factor makes a0 + a1 + a2 + a3 equal 1 + b1 + b2, so coefp and coefn add up to 1 and an
  // evenly coloured area keeps its colour.
  const float k = (1 - ema) * (1 - ema) / (2 * alpha * ema + 1 - ema2);
  GaussCoefficients c;
  c.a0 = k;
  c.a1 = (alpha - 1) * k * ema;
  c.a2 = (alpha + 1) * k * ema;
  c.a3 = -(ema2 * k);
  c.b1 = -2 * ema;
  c.b2 = ema2;
  // The value each pass settles at for a constant input of 1; GaussLine starts from it as if the
  // edge pixel had gone on for ever.
  c.coefp = (c.a0 + c.a1) / (1 + c.b1 + c.b2);
  c.coefn = (c.a2 + c.a3) / (1 + c.b1 + c.b2);
  return c;
}

namespace {

// The blur's working memory, kept for the thread between calls: fresh
// pages of the float image cost more under Wine than the blur itself.
// Trivially destructible on purpose: a thread-local object with a destructor
// registers an exit-time call that can hang the program's end with the
// mingw runtime. The editor frees the memory when it closes.
struct BlurScratch {
  void Release() {
    _aligned_free(line);
    _aligned_free(image);
    line = nullptr;
    image = nullptr;
    line_bytes = image_bytes = 0;
  }
  void* line = nullptr;
  size_t line_bytes = 0;
  float* image = nullptr;
  size_t image_bytes = 0;
};

thread_local BlurScratch blur_scratch;

}  // namespace

bool GaussBlur(int width, int height, int stride, float sigma, const uint8_t* source, uint8_t* destination,
               bool vectorised) {
  if (width * height < 16 || width <= 1 || height <= 1)
    return true;
  BlurScratch& scratch = blur_scratch;
  // Four lines of 16-byte vectors make 64 bytes for each position: a 1920 x 1080 picture asks for
  // (1920 + 16) * 64 = 123904 bytes.
  const size_t line_bytes = (static_cast<size_t>(std::max(width, height)) + 16) * 64;
  if (scratch.line_bytes < line_bytes) {
    _aligned_free(scratch.line);
    scratch.line = _aligned_malloc(line_bytes, 16);
    scratch.line_bytes = scratch.line ? line_bytes : 0;
    if (scratch.line == nullptr)
      return false;
  }
  const size_t image_bytes = (static_cast<size_t>(width) * height + 4) * 16;
  if (scratch.image_bytes < image_bytes) {
    _aligned_free(scratch.image);
    scratch.image = static_cast<float*>(_aligned_malloc(image_bytes, 16));
    scratch.image_bytes = scratch.image ? image_bytes : 0;
    if (scratch.image == nullptr) {
      std::fputs("memory alloc error\r\n", stdout);
      scratch.Release();
      return false;
    }
  }
  const GaussCoefficients c = CalcGaussCoefficients(sigma);
  // Nothing here asks the processor, so the caller must pass `vectorised` only where GetCpuLevel
  // gives 2 or more.
  if (vectorised)
    gauss_internal::GaussBlurSse2(width, height, stride, c, source, destination, scratch.image, scratch.line);
  else
    gauss_internal::GaussBlurPlain(width, height, stride, c, source, destination, scratch.image, scratch.line);
  return true;
}

void ReleaseGaussBlurMemory() { blur_scratch.Release(); }

int GetCpuLevel() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    return 0;
  const unsigned int ecx_bits[] = {1u << 0, 1u << 9, 1u << 19, 1u << 20};  // SSE3, SSSE3, 4.1, 4.2
  if (!(edx & (1u << 25)))
    return 0;
  if (!(edx & (1u << 26)))
    return 1;
  // Counting stops at the first missing bit: with SSE3 and SSSE3 but no SSE4.1 the result is 4,
  // whatever the last bit says.
  int level = 2;
  for (unsigned int bit : ecx_bits) {
    if (!(ecx & bit))
      break;
    ++level;
  }
  return level;
}

void BlockAverage(FilterColor& color, int image_width, int block_width, int block_height, const uint8_t* first,
                  int step) {
  unsigned int blue = 0, green = 0, red = 0, count = 0;
  const ptrdiff_t row_step = static_cast<ptrdiff_t>(image_width) * 4 * step;
  const uint8_t* row = first;
  for (int y = 0; y < block_height; y += step, row += row_step) {
    for (int x = 0; x < block_width; x += step) {
      const uint8_t* p = row + x * 4;
      blue += p[0];
      green += p[1];
      red += p[2];
      ++count;
    }
  }
  if (count == 0)
    return;
  color.blue = static_cast<uint8_t>(blue / count);
  color.green = static_cast<uint8_t>(green / count);
  color.red = static_cast<uint8_t>(red / count);
}

namespace {

// The C runtime's linear congruential generator, one state per thread, so
// the frosted shades are the same on every machine.
thread_local unsigned int jitter_state = 1;

void SeedJitter(unsigned int seed) { jitter_state = seed; }

int NextJitter() {
  jitter_state = jitter_state * 214013u + 2531011u;
  return static_cast<int>((jitter_state >> 16) & 0x7FFF);
}

uint8_t Jitter(uint8_t channel, int random) {
  // A channel of 200 lands between 150 and 171, and even 255 with the largest draw gives 212, so
  // the result fits a byte.
  return static_cast<uint8_t>(static_cast<int>((random * 85.0 / 32767.0 + 3 * channel) * 0.25));
}

}  // namespace

FilterColor JitterColor(FilterColor color, int seed) {
  SeedJitter(static_cast<unsigned int>(seed));
  const int r = NextJitter();
  if (r % 256 > 127)
    SeedJitter(static_cast<unsigned int>(NextJitter()));
  // Drawn in separate statements because the order decides which channel gets which number.
  const int r0 = NextJitter();
  const int r1 = NextJitter();
  const int r2 = NextJitter();
  color.blue = Jitter(color.blue, r0);
  color.green = Jitter(color.green, r1);
  color.red = Jitter(color.red, r2);
  return color;
}

void Mosaic(int width, int height, int left, int top, int right, int bottom, uint8_t* pixels, int block_width,
            int block_height, bool frosted) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  if (right >= width)
    right = width - 1;
  if (bottom >= height)
    bottom = height - 1;
  if (left > right || top > bottom || block_width <= 0 || block_height <= 0 || pixels == nullptr)
    return;
  const int step = block_width + block_height > 20 ? 2 : 1;
  FilterColor average = {0, 0, 0};
  if (frosted) {
    const uint8_t* first = pixels + (static_cast<ptrdiff_t>(height - bottom - 1) * width + left) * 4;
    BlockAverage(average, width, right - left + 1, bottom - top + 1, first, step);
  }
  for (int y = top; y <= bottom;) {
    // The grid is anchored at the picture's corner, not the rectangle's: with blocks of 10 and y
    // at 13 the first is 7 high, so neighbouring rectangles share the same block edges.
    const int bh = std::min(block_height - y % block_height, bottom + 1 - y);
    for (int x = left; x <= right;) {
      const int bw = std::min(block_width - x % block_width, right + 1 - x);
      // Index of the block's first pixel in memory, which lies in its lowest row on screen: for
      // height 100, y 20 and bh 10 that is memory row 70. Used as the seed, it gives a block the
      // same random numbers at every call.
      const ptrdiff_t o = static_cast<ptrdiff_t>(height - y - bh) * width + x;
      FilterColor c = {0, 0, 0};
      if (frosted)
        c = JitterColor(average, static_cast<int>(o));
      else
        BlockAverage(c, width, bw, bh, pixels + o * 4, step);
      for (int row = 0; row < bh; ++row) {
        uint8_t* p = pixels + (o + static_cast<ptrdiff_t>(row) * width) * 4;
        for (int col = 0; col < bw; ++col, p += 4) {
          p[0] = c.blue;
          p[1] = c.green;
          p[2] = c.red;
          p[3] = 0;
        }
      }
      x += bw;
    }
    y += bh;
  }
}
