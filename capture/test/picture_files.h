// Picture files written for tests: solid or patterned bitmaps encoded by
// GDI+, and JPEGs carrying an EXIF orientation.
#ifndef CAPTURE_TEST_PICTURE_FILES_H_
#define CAPTURE_TEST_PICTURE_FILES_H_

#include <windows.h>

#include <string>

namespace capture_test {

// Starts GDI+ once for the test program.
void StartGdiplus();

// A fresh empty folder under the temporary folder (ends in a backslash).
std::wstring MakeTempFolder(const std::wstring& name);

// Removes a folder MakeTempFolder made, with all it holds.
void RemoveTempFolder(const std::wstring& folder);

// A fresh folder for one test's pictures, removed when the test ends.
class TempPictureFolder {
 public:
  explicit TempPictureFolder(const std::wstring& name) : path_(MakeTempFolder(name)) {}
  ~TempPictureFolder() { RemoveTempFolder(path_); }
  TempPictureFolder(const TempPictureFolder&) = delete;
  TempPictureFolder& operator=(const TempPictureFolder&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// Writes a width x height picture as `mime`: the left half red, the right
// half blue, so orientation and stretching show in the pixels.
bool WriteTestPicture(const std::wstring& path, const std::wstring& mime, int width, int height);

// Writes a JPEG whose EXIF orientation tag (0x0112) is `orientation`.
bool WriteJpegWithOrientation(const std::wstring& path, int width, int height, int orientation);

// The size of a picture file after GDI+ loads it (0 x 0 when it cannot).
SIZE PictureSize(const std::wstring& path);

// The colour of one pixel of a picture file, as 0xAARRGGBB.
DWORD PicturePixel(const std::wstring& path, int x, int y);

// How many pixels of a picture file inside `area` have the colour 0xRRGGBB.
int CountPixels(const std::wstring& path, const RECT& area, DWORD rgb);

}  // namespace capture_test

#endif  // CAPTURE_TEST_PICTURE_FILES_H_
