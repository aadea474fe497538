/*
 * Checks ReadJpegSize and DecodeJpeg on a JPEG made afresh by TestJpeg, and on damaged or foreign
 * data derived from it or written by hand. The caller asks for a minimum size, and the tests fix
 * which reduced size comes back, that the pixels are opaque with the right colours, and that a
 * refused decode leaves the vector empty.
 */
#include "capture/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/test/picture_files.h"

namespace {

// A 800 x 600 JPEG, left half red and right half blue, as bytes.
std::vector<uint8_t> TestJpeg() {
  capture_test::StartGdiplus();
  const capture_test::TempPictureFolder folder(L"jpeg_decoder_test");
  const std::wstring path = folder.path() + L"test.jpg";
  // EXPECT is used because ASSERT returns without a value, which a function returning a vector
  // cannot do.
  EXPECT_TRUE(capture_test::WriteTestPicture(path, L"image/jpeg", 800, 600));
  // Declared after folder, the stream is destroyed first, so the file is closed before the folder
  // object goes away.
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(JpegDecoderTest, DecodesAtTheSmallestScaleThatCoversTheAskedSize) {
  const std::vector<uint8_t> jpeg = TestJpeg();
  int width = 0, height = 0;
  ASSERT_TRUE(ReadJpegSize(jpeg.data(), jpeg.size(), &width, &height));
  EXPECT_EQ(800, width);
  EXPECT_EQ(600, height);
  // The sizes seen are an eighth, a quarter, a half and the whole of 800x600. Both minimums must
  // be met: 101x75 already needs 200x150, and 401x10 needs full size. A request beyond the
  // original, such as 5000x5000, is not enlarged.
  struct Case {
    int min_width, min_height, width, height;
  } cases[] = {
      {1, 1, 100, 75},      {100, 75, 100, 75},   {101, 75, 200, 150},  {100, 76, 200, 150},
      {300, 200, 400, 300}, {401, 10, 800, 600},  {800, 600, 800, 600}, {5000, 5000, 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min_width) + "x" + std::to_string(c.min_height));
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), c.min_width, c.min_height, &pixels, &width, &height));
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(c.height, height);
    ASSERT_EQ(static_cast<size_t>(width) * height, pixels.size());
    // Opaque BGRA: red on the left, blue on the right.
    const uint32_t left = pixels[static_cast<size_t>(height / 2) * width + width / 4];
    const uint32_t right = pixels[static_cast<size_t>(height / 2) * width + width * 3 / 4];
    EXPECT_EQ(0xFFu, left >> 24);
    EXPECT_GT((left >> 16) & 0xFF, 200u);
    EXPECT_LT(left & 0xFF, 60u);
    EXPECT_GT(right & 0xFF, 200u);
    EXPECT_LT((right >> 16) & 0xFF, 60u);
  }
}

TEST(JpegDecoderTest, BrokenDataIsRefusedWithoutPixels) {
  const std::vector<uint8_t> jpeg = TestJpeg();
  std::vector<uint8_t> garbled = jpeg;  // scrambled after the start marker
  // The first 20 bytes stay intact, so the data still begins like a JPEG and the damage comes
  // later.
  for (size_t i = 20; i < garbled.size(); i += 7) garbled[i] = static_cast<uint8_t>(garbled[i] * 31 + 7);
  const std::vector<uint8_t> header_only(jpeg.begin(), jpeg.begin() + 2);
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const std::vector<uint8_t>* data : std::vector<const std::vector<uint8_t>*>{&header_only, &png, &garbled}) {
    // The vector starts with three values so that a refusal has to clear it, not merely leave it
    // alone.
    std::vector<uint32_t> pixels = {1, 2, 3};
    int width = 0, height = 0;
    // Garbled data may still decode (libjpeg fills what it cannot read);
    // it never crashes, and a refusal leaves no pixels.
    if (!DecodeJpeg(data->data(), data->size(), 1, 1, &pixels, &width, &height))
      EXPECT_TRUE(pixels.empty());
    else
      EXPECT_EQ(static_cast<size_t>(width) * height, pixels.size());
  }
  int width = 0, height = 0;
  EXPECT_FALSE(ReadJpegSize(png.data(), png.size(), &width, &height));
  EXPECT_FALSE(ReadJpegSize(nullptr, 0, &width, &height));
  // A truncated file: what is there decodes, the rest is filled.
  const std::vector<uint8_t> half(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(DecodeJpeg(half.data(), half.size(), 800, 600, &pixels, &width, &height));
  EXPECT_EQ(800u * 600u, pixels.size());
}

}  // namespace
