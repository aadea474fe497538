/*
 * Checks GaussBlur and Mosaic against slow, plain reimplementations run on the same pseudo-random
 * pictures. Picture supplies the pixels, ReferenceBlur runs ReferenceLine over the rows and then
 * the columns, and ReferenceMosaic averages a block afresh for each pixel. The blur may differ by
 * 1 per colour byte, while the mosaic has to match byte for byte. ReferenceBlur takes its
 * coefficients from CalcGaussCoefficients, so that comparison covers the filtering; separate tests
 * look at the coefficients and at flat and hard-edged pictures.
 */
#include "capture/image_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A bottom-up 32-bit picture with a stride that may exceed its width.
struct Picture {
  // The size of bytes is computed from the member stride, so stride has to stay declared before
  // bytes: members are initialised in declaration order. Equal seeds and sizes give equal
  // contents.
  Picture(int w, int h, int pad, unsigned seed) : width(w), height(h), stride(w * 4 + pad), bytes(stride * h) {
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
  }
  // Memory row 0 is the bottom line of the picture, so a top-down y is passed as height - 1 - y.
  uint8_t* At(int x, int memory_row) { return &bytes[memory_row * stride + x * 4]; }
  int width, height, stride;
  std::vector<uint8_t> bytes;
};

// Deriche's recursive Gaussian in double precision, written out for one
// channel of one line with explicit edge conditions.
std::vector<double> ReferenceLine(const std::vector<double>& x, const GaussCoefficients& c) {
  const int n = static_cast<int>(x.size());
  std::vector<double> causal(n), anti(n);
  for (int i = 0; i < n; ++i) {
    const double x1 = i >= 1 ? x[i - 1] : x[0];
    // The line is treated as if x[0] had gone on forever before it, where the recursion would have
    // settled at coefp * x[0]. Starting from zero would darken the edge.
    const double y1 = i >= 1 ? causal[i - 1] : c.coefp * x[0];
    const double y2 = i >= 2 ? causal[i - 2] : c.coefp * x[0];
    causal[i] = c.a0 * x[i] + c.a1 * x1 - c.b1 * y1 - c.b2 * y2;
  }
  // The backward pass uses only samples to the right of i, so x[i] itself is weighted once, by a0
  // in the forward pass. Beyond the end, x[n - 1] repeats.
  for (int i = n - 1; i >= 0; --i) {
    const double x1 = i + 1 < n ? x[i + 1] : x[n - 1];
    const double x2 = i + 2 < n ? x[i + 2] : x[n - 1];
    const double y1 = i + 1 < n ? anti[i + 1] : c.coefn * x[n - 1];
    const double y2 = i + 2 < n ? anti[i + 2] : c.coefn * x[n - 1];
    anti[i] = c.a2 * x1 + c.a3 * x2 - c.b1 * y1 - c.b2 * y2;
  }
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) out[i] = causal[i] + anti[i];
  return out;
}

Picture ReferenceBlur(Picture p, float sigma) {
  const GaussCoefficients c = CalcGaussCoefficients(sigma);
  // Byte 3 is left out, so alpha passes through unchanged.
  for (int channel = 0; channel < 3; ++channel) {
    std::vector<std::vector<double>> rows(p.height);
    for (int y = 0; y < p.height; ++y) {
      std::vector<double> line(p.width);
      for (int x = 0; x < p.width; ++x) line[x] = p.At(x, y)[channel];
      // Row results stay doubles until the column pass has used them; cutting them to bytes here
      // would add a second truncation error.
      rows[y] = ReferenceLine(line, c);
    }
    for (int x = 0; x < p.width; ++x) {
      std::vector<double> line(p.height);
      for (int y = 0; y < p.height; ++y) line[y] = rows[y][x];
      const std::vector<double> out = ReferenceLine(line, c);
      // The value is truncated, not rounded (199.9 gives 199), and clamped first because casting
      // an out-of-range double to uint8_t is undefined.
      for (int y = 0; y < p.height; ++y)
        p.At(x, y)[channel] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::trunc(out[y]))));
    }
  }
  return p;
}

TEST(GaussBlurTest, MatchesTheReferenceOnRandomPictures) {
  struct Case {
    int width, height, pad;
    float sigma;
    bool changed;
  };
  // Where changed is false the input itself is the expected result: 3x5 stays as it is, while 2x8
  // and 4096x3 are blurred.
  const Case cases[] = {
      {1, 1, 0, 5, false},   {3, 5, 0, 5, false},   {1, 100, 0, 5, false}, {100, 1, 8, 5, false},
      {4, 4, 0, 5, true},    {2, 8, 4, 1, true},    {17, 9, 0, 3, true},   {333, 77, 12, 10, true},
      {4096, 3, 0, 20, true}, {4096, 40, 0, 2, true}, {31, 257, 4, 0.3f, true},
  };
  for (const Case& c : cases) {
    for (bool vectorised : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pad " << c.pad << " sigma " << c.sigma
                                      << (vectorised ? " sse2" : " plain"));
      // The seed depends on the size alone, so the plain and the vectorised run start from
      // identical pixels.
      Picture picture(c.width, c.height, c.pad, c.width * 131 + c.height);
      const Picture original = picture;
      const Picture expected = c.changed ? ReferenceBlur(picture, c.sigma) : picture;
      // Source and destination are the same buffer, so this also covers blurring in place.
      ASSERT_TRUE(GaussBlur(c.width, c.height, picture.stride, c.sigma, picture.bytes.data(), picture.bytes.data(),
                            vectorised));
      int worst = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(picture.At(x, y)[k] - const_cast<Picture&>(expected).At(x, y)[k]));
          ASSERT_EQ(const_cast<Picture&>(original).At(x, y)[3], picture.At(x, y)[3]) << "alpha kept";
        }
      }
      EXPECT_LE(worst, 1);
      // Padding bytes beyond each row are never touched.
      for (int y = 0; y < c.height; ++y)
        for (int b = c.width * 4; b < picture.stride; ++b)
          ASSERT_EQ(original.bytes[y * picture.stride + b], picture.bytes[y * picture.stride + b]);
    }
  }
}

TEST(GaussBlurTest, UniformStaysUniformAndEdgesSoften) {
  Picture flat(64, 48, 0, 1);
  // Alpha keeps its random bytes. Stepping by 4 over the whole buffer works because the picture
  // has no padding.
  for (size_t i = 0; i < flat.bytes.size(); i += 4) {
    flat.bytes[i] = 200;
    flat.bytes[i + 1] = 100;
    flat.bytes[i + 2] = 7;
  }
  ASSERT_TRUE(GaussBlur(64, 48, flat.stride, 8, flat.bytes.data(), flat.bytes.data(), GetCpuLevel() >= 2));
  for (size_t i = 0; i < flat.bytes.size(); i += 4) {
    ASSERT_NEAR(200, flat.bytes[i], 1);
    ASSERT_NEAR(100, flat.bytes[i + 1], 1);
    ASSERT_NEAR(7, flat.bytes[i + 2], 1);
  }
  // A hard black/white edge becomes a ramp, and nothing overshoots.
  Picture edge(64, 8, 0, 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x)
      for (int k = 0; k < 3; ++k) edge.At(x, y)[k] = x < 32 ? 0 : 255;
  ASSERT_TRUE(GaussBlur(64, 8, edge.stride, 4, edge.bytes.data(), edge.bytes.data(), true));
  // Columns 31 and 32 lie on either side of the edge and must move towards the middle, while the
  // outer columns, about eight sigmas away, must stay nearly pure.
  EXPECT_GT(edge.At(31, 4)[0], 60);
  EXPECT_LT(edge.At(32, 4)[0], 195);
  EXPECT_LE(edge.At(0, 4)[0], 1);
  EXPECT_GE(edge.At(63, 4)[0], 254);
}

TEST(GaussBlurTest, SmallSigmaBlursAsHalf) {
  const GaussCoefficients a = CalcGaussCoefficients(0.3f);
  const GaussCoefficients b = CalcGaussCoefficients(0.5f);
  EXPECT_EQ(0, memcmp(&a, &b, sizeof(a)));
  const GaussCoefficients c = CalcGaussCoefficients(5);
  // The sum is the gain on a constant line, so a value other than 1 would brighten or darken flat
  // areas.
  EXPECT_NEAR(1.0, c.coefp + c.coefn, 1e-5);
}

TEST(GaussBlurTest, CpuLevelOfAnX64ProcessorHasSse2) { EXPECT_GE(GetCpuLevel(), 2); }

// The mosaic written out per pixel in top-down coordinates.
Picture ReferenceMosaic(Picture p, int left, int top, int right, int bottom, int block) {
  // Averages are read from an untouched copy, because p already holds mosaic pixels after the
  // first write.
  const Picture source = p;
  left = std::max(left, 0);
  top = std::max(top, 0);
  // Right and bottom are inclusive, hence the - 1 when clipping to the picture.
  right = std::min(right, p.width - 1);
  bottom = std::min(bottom, p.height - 1);
  // Blocks above 10 pixels are sampled at every second column and row: 10 gives step 1, 12 gives
  // step 2.
  const int step = block * 2 > 20 ? 2 : 1;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      // The block of (x, y), cut to the rectangle.
      const int bx0 = std::max(left, x / block * block), bx1 = std::min(right, x / block * block + block - 1);
      const int by0 = std::max(top, y / block * block), by1 = std::min(bottom, y / block * block + block - 1);
      unsigned sum[3] = {0, 0, 0}, count = 0;
      // Sampling starts at the block's lowest row (first in memory).
      for (int sy = by1; sy >= by0; sy -= step) {
        for (int sx = bx0; sx <= bx1; sx += step) {
          const uint8_t* s = const_cast<Picture&>(source).At(sx, p.height - 1 - sy);
          for (int k = 0; k < 3; ++k) sum[k] += s[k];
          ++count;
        }
      }
      uint8_t* d = p.At(x, p.height - 1 - y);
      for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(sum[k] / count);
      // The fourth byte is cleared inside the rectangle, unlike in the blur, which keeps it.
      d[3] = 0;
    }
  }
  return p;
}

TEST(MosaicTest, MatchesTheReferenceAndStaysInsideTheRectangle) {
  struct Case {
    int width, height;
    int left, top, right, bottom;
    int block;
  };
  // The rectangle from -5 to 40 is clipped to the 17x9 picture, and 13,13,13,13 is a single pixel
  // that keeps its colour.
  const Case cases[] = {
      {1, 1, 0, 0, 0, 0, 3},          {17, 9, 2, 1, 15, 7, 3},      {17, 9, -5, -5, 40, 40, 6},
      {333, 77, 10, 5, 300, 70, 30},  {4096, 20, 0, 0, 4095, 19, 9}, {64, 64, 13, 13, 13, 13, 15},
      {50, 40, 7, 3, 42, 38, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " block " << c.block);
    Picture picture(c.width, c.height, 0, c.width + c.block);
    const Picture expected = ReferenceMosaic(picture, c.left, c.top, c.right, c.bottom, c.block);
    Mosaic(c.width, c.height, c.left, c.top, c.right, c.bottom, picture.bytes.data(), c.block, c.block, false);
    // Comparing the whole buffer also proves that pixels outside the rectangle kept all four
    // bytes.
    EXPECT_TRUE(picture.bytes == expected.bytes);
  }
}

TEST(MosaicTest, FrostedBlocksDependOnlyOnTheAverageAndPlace) {
  Picture a(90, 60, 0, 3);
  Picture b = a;
  // Same region average in b, but shuffled contents: swap two pixels.
  std::swap_ranges(b.At(10, 10), b.At(10, 10) + 3, b.At(20, 30));
  Mosaic(90, 60, 0, 0, 89, 59, a.bytes.data(), 30, 30, true);
  Mosaic(90, 60, 0, 0, 89, 59, b.bytes.data(), 30, 30, true);
  EXPECT_TRUE(a.bytes == b.bytes);
  // Each block is one colour, three quarters of the average plus up to 21.
  FilterColor first = {a.At(0, 0)[0], a.At(0, 0)[1], a.At(0, 0)[2]};
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(first.blue, a.At(x, y)[0]);
  // Equal colour and seed must give an equal result. For 100 the range is 75 (three quarters) to
  // 75 + 21 = 96.
  const FilterColor again = JitterColor(FilterColor{100, 100, 100}, 12345);
  const FilterColor same = JitterColor(FilterColor{100, 100, 100}, 12345);
  EXPECT_EQ(again.red, same.red);
  EXPECT_GE(again.red, 75);
  EXPECT_LE(again.red, 96);
}

}  // namespace
