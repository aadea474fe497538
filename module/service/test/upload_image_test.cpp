// The copy of a picture that is uploaded: shrunk by area to 1280 x 1280,
// PNG kept, others as JPEG, GIF byte for byte, non-pictures not at all.
#include <gtest/gtest.h>

#include <string>

#include "base/file/file_util.h"
#include "capture/test/picture_files.h"
#include "capture/zoom_image.h"
#include "module/service/session_util.h"

namespace {

using capture_test::PictureSize;
using capture_test::WriteTestPicture;

TEST(GenerateUploadImageTest, ShrinksConvertsOrCopies) {
  capture_test::StartGdiplus();
  const capture_test::TempPictureFolder temp(L"upload_image_test");
  const std::wstring& folder = temp.path();
  struct Case {
    const wchar_t* name;
    const wchar_t* mime;  // written as
    int width, height;
    const wchar_t* expected_mime;
    int out_width, out_height;
  };
  const Case cases[] = {
      {L"big.png", L"image/png", 2000, 1500, L"image/png", 1478, 1108},
      {L"small.png", L"image/png", 300, 200, L"image/png", 300, 200},
      {L"picture.bmp", L"image/bmp", 300, 200, L"image/jpeg", 300, 200},
      {L"photo.jpg", L"image/jpeg", 1600, 1200, L"image/jpeg", 1478, 1108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring source = folder + c.name;
    const std::wstring target = source + L".upload";
    ASSERT_TRUE(WriteTestPicture(source, c.mime, c.width, c.height));
    vel_comp::GenerateUploadImage(source, target);
    EXPECT_EQ(c.expected_mime, ZoomImage::GetMimeType(target));
    EXPECT_EQ(c.out_width, PictureSize(target).cx);
    EXPECT_EQ(c.out_height, PictureSize(target).cy);
  }
  // A GIF is copied byte for byte, however large.
  ASSERT_TRUE(WriteTestPicture(folder + L"anim.gif", L"image/gif", 2000, 1500));
  vel_comp::GenerateUploadImage(folder + L"anim.gif", folder + L"anim.upload");
  std::string original, copy;
  ASSERT_TRUE(vbase::ReadFileData(folder + L"anim.gif", original));
  ASSERT_TRUE(vbase::ReadFileData(folder + L"anim.upload", copy));
  EXPECT_TRUE(original == copy);
  // Text is not a picture: nothing is written.
  ASSERT_EQ(4, vbase::WriteFileData(folder + L"note.png", "note"));
  vel_comp::GenerateUploadImage(folder + L"note.png", folder + L"note.upload");
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((folder + L"note.upload").c_str()));
}

}  // namespace
