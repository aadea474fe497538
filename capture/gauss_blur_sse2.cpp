// The blur's SSE2 path: the four channels of a pixel in one register. Built
// with SSE2 enabled (the 32-bit build too); called only when the processor
// has it.
#include <emmintrin.h>

#include "capture/gauss_line_pass.h"

namespace gauss_internal {

namespace {

// Each coefficient is repeated across the four lanes once, here, so that Mul in the inner loops is
// a single lane-wise multiplication.
struct Sse2Ops {
  typedef __m128 Vec;
  explicit Sse2Ops(const GaussCoefficients& c)
      : a0(_mm_set1_ps(c.a0)),
        a1(_mm_set1_ps(c.a1)),
        a2(_mm_set1_ps(c.a2)),
        a3(_mm_set1_ps(c.a3)),
        b1(_mm_set1_ps(c.b1)),
        b2(_mm_set1_ps(c.b2)),
        coefp(_mm_set1_ps(c.coefp)),
        coefn(_mm_set1_ps(c.coefn)) {}
  static Vec Mul(Vec k, Vec x) { return _mm_mul_ps(k, x); }
  static Vec Add(Vec x, Vec y) { return _mm_add_ps(x, y); }
  static Vec Sub(Vec x, Vec y) { return _mm_sub_ps(x, y); }
  Vec a0, a1, a2, a3, b1, b2, coefp, coefn;
};

// Widens four bytes to four floats by interleaving zeros twice, 8 to 16 to 32 bits: a first byte
// of 200 becomes 200.0 in the lowest lane. The copy into an int lets p have any alignment.
inline __m128 LoadPixel(const uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  int value;
  __builtin_memcpy(&value, p, 4);
  const __m128i bytes = _mm_cvtsi32_si128(value);
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

}  // namespace

// `line` needs four vectors for each position of the longer side, since GaussLines4 keeps four
// lines there, and `image` must be 16-byte aligned for the aligned loads and stores. The row
// passes finish before the columns are written, so source and destination may be one buffer.
bool GaussBlurSse2(int width, int height, int stride, const GaussCoefficients& c, const uint8_t* source,
                   uint8_t* destination, float* image, void* line) {
  const Sse2Ops ops(c);
  __m128* causal = static_cast<__m128*>(line);
  // Rows, four at a time while there are four left.
  int y = 0;
  for (; y + 4 <= height; y += 4) {
    const uint8_t* rows = source + static_cast<ptrdiff_t>(y) * stride;
    float* out = image + static_cast<ptrdiff_t>(y) * width * 4;
    GaussLines4(
        ops, width, causal, [rows, stride](int k, int i) { return LoadPixel(rows + k * stride + i * 4); },
        [out, width](int k, int i, __m128 v) { _mm_store_ps(out + (static_cast<ptrdiff_t>(k) * width + i) * 4, v); });
  }
  // Takes the rows left over: of 10, the loop above does 0 to 7 and this one 8 and 9.
  for (; y < height; ++y) {
    const uint8_t* row = source + static_cast<ptrdiff_t>(y) * stride;
    float* out = image + static_cast<ptrdiff_t>(y) * width * 4;
    GaussLine(
        ops, width, causal, [row](int i) { return LoadPixel(row + i * 4); },
        [out](int i, __m128 v) { _mm_store_ps(out + i * 4, v); });
  }
  // Columns, four neighbours at a time (one cache line of the float image).
  const ptrdiff_t column_step = static_cast<ptrdiff_t>(width) * 4;
  auto store_pixel = [](uint8_t* p, __m128 v) {
    // Truncate, then saturate to 0..255 through the packs.
    const __m128i words = _mm_packs_epi32(_mm_cvttps_epi32(v), _mm_setzero_si128());
    // The first pack saturates to signed 16 bits and the second to 0..255, so 300.9 goes to 300
    // and then 255, and -3.2 to -3 and then 0.
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    // Three single-byte writes leave the alpha byte of the destination as it was.
    p[0] = static_cast<uint8_t>(bytes);
    p[1] = static_cast<uint8_t>(bytes >> 8);
    p[2] = static_cast<uint8_t>(bytes >> 16);
  };
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const float* columns = image + x * 4;
    uint8_t* out = destination + x * 4;
    GaussLines4(
        ops, height, causal,
        [columns, column_step](int k, int i) { return _mm_load_ps(columns + i * column_step + k * 4); },
        [out, stride, store_pixel](int k, int i, __m128 v) {
          store_pixel(out + static_cast<ptrdiff_t>(i) * stride + k * 4, v);
        });
  }
  for (; x < width; ++x) {
    const float* column = image + x * 4;
    uint8_t* out = destination + x * 4;
    GaussLine(
        ops, height, causal, [column, column_step](int i) { return _mm_load_ps(column + i * column_step); },
        [out, stride, store_pixel](int i, __m128 v) { store_pixel(out + static_cast<ptrdiff_t>(i) * stride, v); });
  }
  return true;
}

}  // namespace gauss_internal
