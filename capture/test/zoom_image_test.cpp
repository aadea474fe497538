/*
 * Checks ZoomImage's size arithmetic on bare numbers, and its scaling, conversion, thumbnails and
 * type detection on picture files written by the tests themselves. The ZoomImageTest cases share
 * one temporary folder, made before the first of them and removed after the last, so a test that
 * expects a file to be absent needs a name no other test writes. The pictures are red on the left
 * and blue on the right, which lets two pixels prove a turn or a stretch. The other two suites
 * work on values in memory.
 */
#include "capture/zoom_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/file/file_util.h"
#include "base/log/log.h"
#include "capture/exif_orientation.h"
#include "capture/test/picture_files.h"

namespace {

using capture_test::PicturePixel;
using capture_test::PictureSize;
using capture_test::WriteJpegWithOrientation;
using capture_test::WriteTestPicture;

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The wide limits leave room for JPEG loss and resampling; green is not looked at.
bool IsReddish(DWORD argb) { return ((argb >> 16) & 0xFF) > 200 && (argb & 0xFF) < 60; }
bool IsBluish(DWORD argb) { return (argb & 0xFF) > 200 && ((argb >> 16) & 0xFF) < 60; }

class ZoomImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    capture_test::StartGdiplus();
    folder_ = new std::wstring(capture_test::MakeTempFolder(L"zoom_image_test"));
  }
  static void TearDownTestSuite() {
    capture_test::RemoveTempFolder(*folder_);
    delete folder_;
    folder_ = nullptr;
  }
  std::wstring Path(const std::wstring& name) const { return *folder_ + name; }

  static std::wstring* folder_;
};
std::wstring* ZoomImageTest::folder_ = nullptr;

TEST(ZoomImageSizeTest, NeedZoomAndTargetSizeFollowTheZoomType) {
  struct Case {
    int type;
    bool area;
    float scale;
    int width, height;
    bool need;
    int target_width, target_height;  // -1: left alone
  };
  // `need` and the target are checked apart, as CalcZoomSize computes a size even where NeedZoom
  // says no: 2000 x 800 holds 1,600,000 pixels, under 1,638,400, yet gets sqrt(1638400 * 2.5) =
  // 2023 wide. Fractions are cut off: 801 * 0.5 gives 400.
  const Case cases[] = {
      {ZoomImage::kZoomFitMax, false, 0, 2000, 1000, true, 1280, 640},
      {ZoomImage::kZoomFitMax, false, 0, 1000, 2560, true, 500, 1280},
      {ZoomImage::kZoomFitMax, false, 0, 1280, 1280, false, 1280, 1280},
      {ZoomImage::kZoomFitMax, true, 0, 3000, 4000, true, 1108, 1478},
      {ZoomImage::kZoomFitMax, true, 0, 2000, 800, false, 2023, 809},  // under 1280 x 1280 by area
      {ZoomImage::kZoomFitMax, true, 0, 100000, 100000, true, 1280, 1280},  // no 32-bit wrap
      {ZoomImage::kZoomScale, false, 0.5f, 801, 600, true, 400, 300},
      {ZoomImage::kZoomScale, false, 1.0f, 801, 600, false, 801, 600},
      {ZoomImage::kZoomScale, false, 2.0f, 10, 7, true, 20, 14},
      {ZoomImage::kZoomFixedSize, false, 0, 270, 180, false, -1, -1},
      {ZoomImage::kZoomFixedSize, false, 0, 400, 400, true, -1, -1},
      {ZoomImage::kZoomNone, false, 0, 5000, 5000, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " area " << c.area << " " << c.width << "x" << c.height);
    ZoomImage zoom;
    zoom.zoom_type_ = c.type;
    zoom.area_flag_ = c.area;
    zoom.scale_ = c.scale;
    if (c.type == ZoomImage::kZoomFixedSize) {
      zoom.target_width_ = 270;
      zoom.target_height_ = 180;
    }
    EXPECT_EQ(c.need, zoom.NeedZoom(c.width, c.height));
    zoom.CalcZoomSize(c.width, c.height);
    if (c.target_width >= 0) {
      EXPECT_EQ(c.target_width, zoom.target_width_);
      EXPECT_EQ(c.target_height, zoom.target_height_);
    } else {
      // Left alone means the preset 270 for a fixed size and the constructor's 0 without a zoom
      // type.
      EXPECT_EQ(c.type == ZoomImage::kZoomFixedSize ? 270 : 0, zoom.target_width_);
    }
  }
}

TEST_F(ZoomImageTest, RotatedJpegIsScaledUprightByArea) {
  const std::wstring source = Path(L"rotated.jpg");
  // Stored as 4000 x 3000, the picture is 3000 x 4000 upright under orientation 6. Sizing before
  // the turn would give 1478 x 1108 instead.
  ASSERT_TRUE(WriteJpegWithOrientation(source, 4000, 3000, 6));
  ZoomImage zoom;
  zoom.zoom_type_ = ZoomImage::kZoomFitMax;
  zoom.area_flag_ = true;
  zoom.output_path_ = Path(L"rotated_out.jpg");
  ASSERT_TRUE(zoom.Zoom(source, L"image/jpeg"));
  const SIZE size = PictureSize(zoom.output_path_);
  EXPECT_EQ(1108, size.cx);
  EXPECT_EQ(1478, size.cy);
  // Turned a quarter clockwise: the red left half is now on top.
  EXPECT_TRUE(IsReddish(PicturePixel(zoom.output_path_, 554, 100)));
  // Both probes use the middle column, 1108 / 2 = 554, and lie 100 rows from an end: 1478 - 100 =
  // 1378. The seam is at row 739.
  EXPECT_TRUE(IsBluish(PicturePixel(zoom.output_path_, 554, 1378)));
}

TEST_F(ZoomImageTest, EveryExifOrientationMapsToItsRotateFlip) {
  // The numbers are Gdiplus::RotateFlipType values: orientation 6 maps to 1, Rotate90FlipNone.
  // Orientation 1 is upright already, and 0 and 9 are outside the valid 1 to 8, so they give 0.
  const int expected[] = {0, 0, 4, 2, 6, 5, 1, 7, 3, 0};  // by orientation 0..9
  for (int orientation = 0; orientation <= 9; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::wstring path = Path(L"orientation" + std::to_wstring(orientation) + L".jpg");
    ASSERT_TRUE(WriteJpegWithOrientation(path, 16, 8, orientation));
    std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile(path.c_str()));
    ASSERT_EQ(Gdiplus::Ok, image->GetLastStatus());
    // The file's answer and the plain mapping must agree, whether GDI+ reports the tag or it is
    // read from the file's bytes.
    EXPECT_EQ(expected[orientation], ZoomImage::GetRotateFlipTypeOfFile(image.get(), path));
    EXPECT_EQ(expected[orientation], ZoomImage::OrientationToRotateFlip(orientation));
  }
  const std::wstring plain = Path(L"plain.png");
  ASSERT_TRUE(WriteTestPicture(plain, L"image/png", 16, 8));
  std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile(plain.c_str()));
  EXPECT_EQ(0, ZoomImage::GetRotateFlipType(image.get()));
  EXPECT_EQ(0, ZoomImage::GetRotateFlipTypeOfFile(image.get(), plain));
}

TEST(ExifOrientationTest, ReadsBothByteOrdersAndRefusesBrokenData) {
  // Offsets used below: the entry's type is at 24 and its value at 30. The segment length 0x0022
  // counts its own two bytes but not the marker, and is big-endian even though the block after II
  // is little-endian.
  const uint8_t intel_bytes[] = {0xff, 0xd8, 0xff, 0xe1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', '*', 0,
                                 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xda};
  const uint8_t motorola_bytes[] = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x04, 'a', 'b', 0xff, 0xe1, 0x00, 0x22,
                                    'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, '*', 0, 0, 0, 8, 0, 1, 0x01, 0x12,
                                    0, 3, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0xff, 0xd9};
  const std::string intel(reinterpret_cast<const char*>(intel_bytes), sizeof(intel_bytes));
  const std::string motorola(reinterpret_cast<const char*>(motorola_bytes), sizeof(motorola_bytes));
  auto read = [](const std::string& bytes) {
    return ReadJpegExifOrientation(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  EXPECT_EQ(6, read(intel));
  EXPECT_EQ(8, read(motorola));  // after another APP segment
  // The value fills bytes 30 and 31 of the 40, so each prefix up to 31 bytes lacks part of it.
  // Longer ones are not tried.
  for (size_t cut = 0; cut < intel.size() - 8; ++cut) EXPECT_EQ(0, read(intel.substr(0, cut))) << cut;
  std::string wrong_type = intel;
  wrong_type[24] = 4;  // LONG instead of SHORT
  EXPECT_EQ(0, read(wrong_type));
  std::string out_of_range = intel;
  out_of_range[30] = 9;
  EXPECT_EQ(0, read(out_of_range));
  EXPECT_EQ(0, read("not a jpeg at all"));
}

TEST_F(ZoomImageTest, ZoomWritesOnlyWhenThereIsSomethingToScale) {
  // Far over the limit, so that only its format can stop the GIF from being scaled.
  ASSERT_TRUE(WriteTestPicture(Path(L"still.gif"), L"image/gif", 3000, 3000));
  ASSERT_TRUE(WriteTestPicture(Path(L"wide.png"), L"image/png", 2000, 800));
  ASSERT_TRUE(WriteTestPicture(Path(L"big.png"), L"image/png", 2000, 1000));
  struct Case {
    const wchar_t* source;
    int type;
    bool area;
    float scale;
    bool written;
  };
  // Rows 6 and 7, counted from 0, are the ones written; the checks after the loop find their files
  // by these numbers, so a row added above them shifts the names.
  const Case cases[] = {
      {L"still.gif", ZoomImage::kZoomFitMax, false, 0, false},  // GIFs keep their frames
      {L"wide.png", ZoomImage::kZoomFitMax, true, 0, false},    // small enough by area
      {L"wide.png", ZoomImage::kZoomScale, false, 1.0f, false},
      {L"wide.png", ZoomImage::kZoomScale, false, 0.0f, false},
      {L"wide.png", ZoomImage::kZoomNone, false, 0, false},
      {L"missing.png", ZoomImage::kZoomScale, false, 0.5f, false},
      {L"big.png", ZoomImage::kZoomFitMax, false, 0, true},
      {L"big.png", ZoomImage::kZoomScale, false, 0.25f, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " type " << c.type << " scale " << c.scale);
    ZoomImage zoom;
    zoom.zoom_type_ = c.type;
    zoom.area_flag_ = c.area;
    zoom.scale_ = c.scale;
    zoom.output_path_ = Path(L"zoom_out" + std::to_wstring(n++) + L".png");
    EXPECT_EQ(c.written, zoom.Zoom(Path(c.source), L"image/png"));
    EXPECT_EQ(c.written, Exists(zoom.output_path_));
  }
  EXPECT_EQ(1280, PictureSize(Path(L"zoom_out6.png")).cx);
  EXPECT_EQ(640, PictureSize(Path(L"zoom_out6.png")).cy);
  EXPECT_EQ(500, PictureSize(Path(L"zoom_out7.png")).cx);
}

TEST_F(ZoomImageTest, ConvertFormatKeepsSizeAndStoredOrientation) {
  const std::wstring source = Path(L"convert_source.jpg");
  // Orientation 6 would make this 200 x 300 if it were applied; 300 x 200 in the result shows that
  // the pixels stay as stored.
  ASSERT_TRUE(WriteJpegWithOrientation(source, 300, 200, 6));
  ZoomImage zoom;
  zoom.output_path_ = Path(L"converted.png");
  ASSERT_TRUE(zoom.ConvertFormat(source, L"image/png"));
  EXPECT_EQ(L"image/png", ZoomImage::GetMimeType(zoom.output_path_));
  EXPECT_EQ(300, PictureSize(zoom.output_path_).cx);
  EXPECT_EQ(200, PictureSize(zoom.output_path_).cy);
  zoom.output_path_ = Path(L"never.png");
  EXPECT_FALSE(zoom.ConvertFormat(Path(L"missing.jpg"), L"image/png"));
  EXPECT_FALSE(zoom.ConvertFormat(source, L"image/x-unknown"));
  EXPECT_FALSE(Exists(zoom.output_path_));
}

TEST_F(ZoomImageTest, ThumbnailSizeFitsTheBubble) {
  struct Case {
    int width, height;
    int out_width, out_height;
    bool changed;
  };
  // The limits are 270 x 180, and the smaller factor wins: for 600 x 900 it is min(0.45, 0.2),
  // giving 120 x 180. A picture that fits exactly is unchanged.
  const Case cases[] = {
      {1000, 500, 270, 135, true},
      {600, 900, 120, 180, true},
      {200, 150, 200, 150, false},
      {270, 180, 270, 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const std::wstring path = Path(L"thumb_" + std::to_wstring(c.width) + L".png");
    ASSERT_TRUE(WriteTestPicture(path, L"image/png", c.width, c.height));
    int width = -1, height = -1;
    EXPECT_EQ(c.changed, ZoomImage::CalcThumbnailSize(path, width, height));
    EXPECT_EQ(c.out_width, width);
    EXPECT_EQ(c.out_height, height);
  }
  const std::wstring rotated = Path(L"thumb_rotated.jpg");
  // Orientation 8 turns 900 x 600 into 600 x 900, so this must match the second row above.
  ASSERT_TRUE(WriteJpegWithOrientation(rotated, 900, 600, 8));
  int width = 0, height = 0;
  EXPECT_TRUE(ZoomImage::CalcThumbnailSize(rotated, width, height));
  EXPECT_EQ(120, width);
  EXPECT_EQ(180, height);

  const std::wstring broken = Path(L"broken.png");
  // An existing file that is no picture gets the placeholder size; a missing one gets false and
  // leaves the outputs untouched, which the 7s below show.
  ASSERT_EQ(4, vbase::WriteFileData(broken, "text"));
  EXPECT_TRUE(ZoomImage::CalcThumbnailSize(broken, width, height));
  EXPECT_EQ(270, width);
  EXPECT_EQ(166, height);
  width = height = 7;
  EXPECT_FALSE(ZoomImage::CalcThumbnailSize(Path(L"missing.png"), width, height));
  EXPECT_FALSE(ZoomImage::CalcThumbnailSize(L"", width, height));
  EXPECT_EQ(7, width);
}

TEST_F(ZoomImageTest, ThumbnailIsAStretchedJpeg) {
  // A square source has to be stretched to fill 270 x 180. The seam falls at column 135, so the
  // probes at 30 and 240 lie clearly on either side.
  ASSERT_TRUE(WriteTestPicture(Path(L"square.png"), L"image/png", 400, 400));
  ZoomImage::MakeThumbnail(Path(L"square.png"), Path(L"square_thumb"));
  EXPECT_EQ(L"image/jpeg", ZoomImage::GetMimeType(Path(L"square_thumb")));
  const SIZE size = PictureSize(Path(L"square_thumb"));
  EXPECT_EQ(270, size.cx);
  EXPECT_EQ(180, size.cy);
  EXPECT_TRUE(IsReddish(PicturePixel(Path(L"square_thumb"), 30, 90)));
  EXPECT_TRUE(IsBluish(PicturePixel(Path(L"square_thumb"), 240, 90)));

  // A source already 270 x 180 needs no zoom and a GIF is not scaled, so neither leaves a file.
  ASSERT_TRUE(WriteTestPicture(Path(L"exact.png"), L"image/png", 270, 180));
  ZoomImage::MakeThumbnail(Path(L"exact.png"), Path(L"exact_thumb"));
  ASSERT_TRUE(WriteTestPicture(Path(L"anim.gif"), L"image/gif", 400, 400));
  ZoomImage::MakeThumbnail(Path(L"anim.gif"), Path(L"anim_thumb"));
  EXPECT_FALSE(Exists(Path(L"exact_thumb")));
  EXPECT_FALSE(Exists(Path(L"anim_thumb")));
}

TEST_F(ZoomImageTest, MimeTypesOfKnownUnknownAndBrokenFiles) {
  const std::wstring log = Path(L"zoom.log");
  LogFile::GetInstance()->SetLogFile(log);
  LogFile::GetInstance()->SetLogLevel(LV_PRO);
  struct Case {
    const wchar_t* mime;  // what the file is written as
    const wchar_t* expected;
  };
  // GDI+ writes and loads TIFF, but the type is not among the four that get a name.
  const Case cases[] = {{L"image/png", L"image/png"},
                        {L"image/jpeg", L"image/jpeg"},
                        {L"image/gif", L"image/gif"},
                        {L"image/bmp", L"image/bmp"},
                        {L"image/tiff", L""}};
  int n = 0;
  for (const Case& c : cases) {
    const std::wstring path = Path(L"mime" + std::to_wstring(n++));
    ASSERT_TRUE(WriteTestPicture(path, c.mime, 20, 10));
    EXPECT_EQ(c.expected, ZoomImage::GetMimeType(path)) << c.mime;
  }
  EXPECT_EQ(L"", ZoomImage::GetMimeType(L""));
  std::string text;
  // A log that cannot be read passes too. Neither the unnamed TIFF nor the empty path may have
  // logged an error by now.
  EXPECT_FALSE(vbase::ReadFileData(log, text) && text.find("error") != std::string::npos) << text;
  EXPECT_FALSE(ZoomImage::SaveImage(95, L"image/x-unknown", nullptr, Path(L"none.png")));

  const std::wstring fake = Path(L"fake.png");
  ASSERT_EQ(5, vbase::WriteFileData(fake, "hello"));
  EXPECT_EQ(L"", ZoomImage::GetMimeType(fake));
  ASSERT_TRUE(vbase::ReadFileData(log, text));
  // The message text comes from VLOG_ERR in GetMimeType; a change of wording there breaks these
  // two searches.
  EXPECT_NE(std::string::npos, text.find("LV_ERR] Image ")) << text;
  EXPECT_NE(std::string::npos, text.find("fake.png error ")) << text;
  LogFile::GetInstance()->SetLogFile(L"");
}

}  // namespace
