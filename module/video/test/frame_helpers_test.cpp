// The pixel helpers: conversions keep rows aligned for odd sizes, the colour
// balance stretches one channel, the smoothing filter reads only the frame
// as it was before (whatever the scanning order), and bad buffers give a
// failure instead of ending the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "module/video/frame_helpers.h"

namespace vel_comp {
namespace {

// Luma takes the first width * height bytes and the rest is halved between U and V: 64 x 48 has
// 3072 bytes of luma and 768 for each chroma plane.
std::vector<uint8_t> I420Frame(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  std::vector<uint8_t> frame(I420FrameSize(width, height));
  const size_t luma = static_cast<size_t>(width) * height;
  std::fill(frame.begin(), frame.begin() + luma, y);
  const size_t chroma = (frame.size() - luma) / 2;
  std::fill(frame.begin() + luma, frame.begin() + luma + chroma, u);
  std::fill(frame.begin() + luma + chroma, frame.end(), v);
  return frame;
}

TEST(FrameHelpersTest, OddSizedArgbBecomesEvenI420WithRowsAligned) {
  // 641 x 481 with a bright column at x = 100 and a bright row at y = 200.
  const int w = 641, h = 481;
  // The conversion drops the last column and row, giving 640 x 480. Stepping through the source by
  // 640 instead of 641 pixels would shift the column by one more pixel on each row, which the
  // checks far down the picture catch.
  std::vector<uint8_t> argb(ArgbFrameSize(w, h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &argb[(static_cast<size_t>(y) * w + x) * 4];
      const uint8_t value = (x == 100 || y == 200) ? 235 : 16;
      // Equal blue, green and red give a grey pixel, so the picture's information lies in luma
      // alone.
      p[0] = p[1] = p[2] = value;
      p[3] = 255;
    }
  }
  std::vector<uint8_t> i420(I420FrameSize(640, 480), 0);
  ASSERT_TRUE(ConvertArgbToI420(argb.data(), argb.size(), i420.data(), i420.size(), w, h));
  // Row 200 is left out because it is bright throughout, so column 101 would not be dark there.
  for (int y : {0, 199, 201, 479}) {
    EXPECT_GT(i420[static_cast<size_t>(y) * 640 + 100], 180) << "row " << y;
    EXPECT_LT(i420[static_cast<size_t>(y) * 640 + 101], 60) << "row " << y;
  }
  // Column 300 lies away from the bright column, so only the bright row can explain this value.
  EXPECT_GT(i420[200 * 640 + 300], 180);

  // And back: grey stays grey.
  std::vector<uint8_t> back(ArgbFrameSize(640, 480));
  ASSERT_TRUE(ConvertI420ToArgb(i420.data(), i420.size(), back.data(), back.size(), 640, 480));
  // This pixel lies on the bright column. I420 carries no alpha, so the 255 checked below has to
  // be supplied by the conversion.
  const uint8_t* pixel = &back[(static_cast<size_t>(10) * 640 + 100) * 4];
  EXPECT_NEAR(pixel[0], 235, 3);
  EXPECT_NEAR(pixel[2], 235, 3);
  EXPECT_EQ(pixel[3], 255);
}

TEST(FrameHelpersTest, BadBuffersFailAndLeaveTheOutputAlone) {
  std::vector<uint8_t> i420 = I420Frame(64, 48, 100, 128, 128);
  // The marker bytes reveal a call that writes part of its output before it fails.
  std::vector<uint8_t> argb(ArgbFrameSize(64, 48), 0xAB);
  std::vector<uint8_t> out_i420(i420.size(), 0xAB);
  // The calls run while the array is being built and share the same buffers, so the checks after
  // the loop cover the effects of all of them together.
  struct Case {
    const char* name;
    bool result;
  } cases[] = {
      {"i420 null", ConvertI420ToArgb(nullptr, i420.size(), argb.data(), argb.size(), 64, 48)},
      {"i420 short", ConvertI420ToArgb(i420.data(), i420.size() - 1, argb.data(), argb.size(), 64, 48)},
      {"argb out short", ConvertI420ToArgb(i420.data(), i420.size(), argb.data(), argb.size() - 4, 64, 48)},
      {"zero size", ConvertI420ToArgb(i420.data(), i420.size(), argb.data(), argb.size(), 0, 48)},
      {"argb null", ConvertArgbToI420(nullptr, argb.size(), out_i420.data(), out_i420.size(), 64, 48)},
      {"argb short", ConvertArgbToI420(argb.data(), argb.size() - 1, out_i420.data(), out_i420.size(), 64, 48)},
      {"i420 out short", ConvertArgbToI420(argb.data(), argb.size(), out_i420.data(), out_i420.size() - 1, 64, 48)},
      {"negative size", ConvertArgbToI420(argb.data(), argb.size(), out_i420.data(), out_i420.size(), -64, 48)},
      {"balance null", ColorBalanceChannel(nullptr, 100, 2, 8, 0)},
      {"balance channel", ColorBalanceChannel(argb.data(), 64 * 48, 2, 8, 4)},
      {"smooth null", SmoothFrame(nullptr, i420.size(), 64, 48)},
      {"smooth short", SmoothFrame(i420.data(), i420.size() - 1, 64, 48)},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.result) << c.name;
  EXPECT_TRUE(std::all_of(argb.begin(), argb.end(), [](uint8_t b) { return b == 0xAB; }));
  EXPECT_TRUE(std::all_of(out_i420.begin(), out_i420.end(), [](uint8_t b) { return b == 0xAB; }));
  EXPECT_EQ(i420, I420Frame(64, 48, 100, 128, 128));
}

TEST(FrameHelpersTest, ColorBalanceStretchesOneChannel) {
  // 100 pixels whose red channel runs 0..99; blue and alpha hold markers.
  std::vector<uint8_t> pixels(100 * 4);
  for (int i = 0; i < 100; ++i) {
    pixels[i * 4 + 0] = 7;
    pixels[i * 4 + 2] = static_cast<uint8_t>(i);
    pixels[i * 4 + 3] = 9;
  }
  ASSERT_TRUE(ColorBalanceChannel(pixels.data(), 100, 2, 8, 2));
  // The expected values follow a straight line that maps 2..92 to 0..255. Input 47 gives 45 * 255
  // / 90 = 127.5, rounded to 128, and 91 gives 252.2, so 252; inputs outside that range end at 0
  // or 255.
  struct Expect {
    int input;
    int output;
  } expects[] = {{0, 0}, {1, 0}, {2, 0}, {47, 128}, {91, 252}, {92, 255}, {99, 255}};
  for (const Expect& e : expects) EXPECT_EQ(pixels[e.input * 4 + 2], e.output) << e.input;
  // A write at the wrong offset within the 4-byte pixel would overwrite one of these markers.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(pixels[i * 4 + 0], 7);
    ASSERT_EQ(pixels[i * 4 + 3], 9);
  }

  // One value everywhere becomes 127; too much to flatten is capped.
  std::vector<uint8_t> flat(50 * 4, 200);
  // A single value leaves no range to stretch, which is the case a plain division by the range
  // could not handle. The untouched blue byte shows that only channel 1 changed.
  ASSERT_TRUE(ColorBalanceChannel(flat.data(), 50, 0, 0, 1));
  EXPECT_EQ(flat[1], 127);
  EXPECT_EQ(flat[49 * 4 + 1], 127);
  EXPECT_EQ(flat[0], 200);
  std::vector<uint8_t> ramp(10 * 4);
  for (int i = 0; i < 10; ++i) ramp[i * 4] = static_cast<uint8_t>(i * 10);
  // Only success is required here; the resulting values are not checked.
  EXPECT_TRUE(ColorBalanceChannel(ramp.data(), 10, 8, 8, 0));
}

// The filter computed directly from an untouched copy of the frame.
std::vector<uint8_t> ReferenceSmooth(const std::vector<uint8_t>& frame, int w, int h) {
  // Results go to this copy while the window sums below read the original, so no smoothed pixel
  // feeds into a later one.
  std::vector<uint8_t> out = frame;
  // The radius is 2 percent of the longer side, cut to a whole number: 320 gives 6.4 and so 6.
  const int r = static_cast<int>(std::max(w, h) * 0.02);
  const uint8_t* u = frame.data() + w * h;
  const uint8_t* v = u + (w / 2) * (h / 2);
  for (int i = 1; i < h; ++i) {
    for (int j = 1; j < w; ++j) {
      // One chroma sample serves 2 x 2 luma pixels, hence the halved row and column. Pixels
      // outside the chroma ranges keep their copied value.
      const int cu = u[(i / 2) * (w / 2) + j / 2], cv = v[(i / 2) * (w / 2) + j / 2];
      if (!(cu >= 78 && cu <= 126 && cv >= 134 && cv <= 172)) continue;
      uint64_t sum = 0, square = 0, area = 0;
      // The window runs from i - r + 1 to i + r, so it is 2r wide and not quite centred: with r =
      // 6 it holds 144 pixels away from the borders. Row 0 and column 0 are never part of it, and
      // at i = 1 just rows 1 to 7 remain.
      for (int y = std::max(i - r + 1, 1); y <= std::min(i + r, h - 1); ++y) {
        for (int x = std::max(j - r + 1, 1); x <= std::min(j + r, w - 1); ++x) {
          const uint64_t value = frame[y * w + x];
          sum += value;
          square += value * value;
          ++area;
        }
      }
      // The divisions truncate, and the test compares for equality, so this rounding is part of
      // the expected result. The difference below cannot wrap, because the truncated mean square
      // is never less than the square of the truncated mean.
      const uint64_t mean = sum / area, mean_square = square / area;
      const float variance = static_cast<float>(mean_square - mean * mean);
      // An even neighbourhood has variance 0, so k is 0 and the pixel becomes the mean; a variance
      // of 510 gives 0.5, and strong detail brings k near 1, which keeps the pixel.
      const float k = variance / (variance + 510.0f);
      const int y0 = frame[i * w + j];
      const int f = static_cast<int>(mean - k * mean + k * y0);
      // The smoothed value and the original are mixed 200 to 55: f = 100 and y0 = 151 give 28305 /
      // 255 = 111.
      out[i * w + j] = static_cast<uint8_t>(std::min(255, (f * 200 + y0 * 55) / 255));
    }
  }
  return out;
}

TEST(FrameHelpersTest, SmoothingReadsTheFrameAsItWasBefore) {
  // 320 x 100 (radius 6): skin chroma on the left half only, a noisy luma.
  const int w = 320, h = 100;
  std::vector<uint8_t> frame = I420Frame(w, h, 0, 128, 128);
  // The noise is computed, so each run sees the same picture, with luma between 60 and 156.
  for (int i = 0; i < w * h; ++i) frame[i] = static_cast<uint8_t>((i * 7919) % 97 + 60);
  uint8_t* u = frame.data() + w * h;
  uint8_t* v = u + (w / 2) * (h / 2);
  for (int row = 0; row < h / 2; ++row) {
    // A chroma row has w / 2 = 160 samples, so the first 80 cover luma columns 0 to 159.
    for (int col = 0; col < w / 4; ++col) {
      u[row * (w / 2) + col] = 100;
      v[row * (w / 2) + col] = 150;
    }
  }
  const std::vector<uint8_t> expected = ReferenceSmooth(frame, w, h);
  // Without this check, a reference that changed nothing would let a filter that does nothing
  // pass.
  ASSERT_NE(expected, frame) << "the fixture must contain pixels to smooth";
  std::vector<uint8_t> smoothed = frame;
  ASSERT_TRUE(SmoothFrame(smoothed.data(), smoothed.size(), w, h));
  // SmoothFrame works in place, so reading pixels it had already changed would make it differ from
  // the reference.
  EXPECT_EQ(smoothed, expected);
  // Row 0, column 0 and the right half (no skin) stay as they were.
  EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + w, smoothed.begin()));
  EXPECT_EQ(smoothed[50 * w + 200], frame[50 * w + 200]);
}

TEST(FrameHelpersTest, FramesWithoutSkinStayUnchanged) {
  std::vector<uint8_t> frame = I420Frame(640, 480, 0, 128, 128);
  // Chroma of 128 lies outside both skin ranges, while the luma ramp from 0 to 250 has steps that
  // smoothing would visibly alter.
  for (size_t i = 0; i < 640 * 480; ++i) frame[i] = static_cast<uint8_t>(i % 251);
  const std::vector<uint8_t> before = frame;
  ASSERT_TRUE(SmoothFrame(frame.data(), frame.size(), 640, 480));
  EXPECT_EQ(frame, before);
}

}  // namespace
}  // namespace vel_comp
