/*
 * Writes pictures whose pixels are known in advance and reads sizes and colours back through GDI+.
 * The written pictures share one layout: columns left of (width + 1) / 2 are red, the rest blue.
 * GIFs are assembled by hand, other types go through a GDI+ encoder, and a JPEG with an
 * orientation is an ordinary one with an EXIF segment spliced in afterwards. Writers and readers
 * start GDI+ themselves, and a reader opens the file anew on each call.
 */
#include "capture/test/picture_files.h"

#include <gdiplus.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "base/file/file_util.h"
#include "capture/zoom_image.h"

namespace capture_test {

void StartGdiplus() {
  static std::once_flag once;
  std::call_once(once, []() {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  });
}

std::wstring MakeTempFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  // Wine reuses process ids and the prefix's temporary folder outlives a
  // run, so a folder named by the id alone can hold an earlier run's files.
  // Only a folder this call created is returned.
  for (unsigned attempt = 0;; ++attempt) {
    LARGE_INTEGER now = {};
    ::QueryPerformanceCounter(&now);
    // Adding the attempt keeps the names apart even when the counter has not ticked between two
    // rounds.
    const std::wstring folder = std::wstring(temp) + name + L"_" + std::to_wstring(::GetCurrentProcessId()) +
                                L"_" + std::to_wstring(now.QuadPart + attempt) + L"\\";
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    // A new name helps only when the old one was taken; after another error, or too many
    // collisions, the loop ends here.
    if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) {
      vbase::CreateDirectoryRecursively(folder.c_str());
      return folder;
    }
  }
}

void RemoveTempFolder(const std::wstring& folder) {
  // With an error code remove_all reports failure instead of throwing; TempPictureFolder calls
  // this from its destructor, where an exception would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(folder), ignored);
}

namespace {

// A GIF written byte by byte (the platform's GIF encoder may give files its
// own decoder refuses): palette red, blue; 9-bit LZW codes with a clear code
// often enough that the code width never grows.
bool WriteGif(const std::wstring& path, int width, int height) {
  std::string gif = "GIF89a";
  // GIF numbers are stored low byte first: 300, 0x012C, becomes 2C 01.
  auto put16 = [&gif](int v) {
    gif.push_back(static_cast<char>(v & 0xFF));
    gif.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  put16(width);
  put16(height);
  // The explicit length keeps the two zero bytes, which would otherwise end the literal.
  gif += std::string("\xF7\x00\x00", 3);  // global table of 256 colours
  for (int i = 0; i < 256; ++i) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(i == 0 ? 255 : 0), 0,
                                  static_cast<unsigned char>(i == 1 ? 255 : 0)};
    gif.append(reinterpret_cast<const char*>(rgb), 3);
  }
  gif.push_back(',');
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  gif.push_back(0);
  gif.push_back(8);  // minimum code size
  std::string data;
  unsigned bits = 0;
  int bit_count = 0;
  // Packs 9-bit codes from the low bit up: clear code 256 followed by index 0 gives the bytes 00
  // 01, with two bits left waiting.
  auto emit = [&](unsigned code) {
    bits |= code << bit_count;
    bit_count += 9;
    while (bit_count >= 8) {
      data.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      bit_count -= 8;
    }
  };
  int since_clear = 0;
  emit(256);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The decoder adds an entry, from 258 up, for each code after the first that follows a
      // clear. 250 codes reach entry 506, short of the 512 where codes would grow to 10 bits.
      if (since_clear == 250) {
        emit(256);
        since_clear = 0;
      }
      emit(x < (width + 1) / 2 ? 0 : 1);
      ++since_clear;
    }
  }
  emit(257);
  if (bit_count > 0)
    data.push_back(static_cast<char>(bits & 0xFF));
  // Image data travels in blocks of at most 255 bytes, each led by its length: 600 bytes become
  // 255, 255 and 90. The empty block below ends them.
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    gif.push_back(static_cast<char>(n));
    gif.append(data, i, n);
  }
  gif.push_back(0);
  gif.push_back(';');
  return vbase::WriteFileData(path, gif) == static_cast<int>(gif.size());
}

}  // namespace

bool WriteTestPicture(const std::wstring& path, const std::wstring& mime, int width, int height) {
  StartGdiplus();
  if (mime == L"image/gif")
    return WriteGif(path, width, height);
  Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
  {
    Gdiplus::Graphics graphics(&bitmap);
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
    Gdiplus::SolidBrush blue(Gdiplus::Color(255, 0, 0, 255));
    graphics.FillRectangle(&red, 0, 0, (width + 1) / 2, height);
    graphics.FillRectangle(&blue, (width + 1) / 2, 0, width - (width + 1) / 2, height);
  }
  CLSID encoder;
  if (!vel_comp::GetImageEncoderClsid(mime, &encoder))
    return false;
  return bitmap.Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
}

bool WriteJpegWithOrientation(const std::wstring& path, int width, int height, int orientation) {
  if (!WriteTestPicture(path, L"image/jpeg", width, height))
    return false;
  std::string jpeg;
  if (!vbase::ReadFileData(path, jpeg) || jpeg.size() < 2)
    return false;
  // APP1 "Exif": a little-endian TIFF header and one IFD with one SHORT entry.
  const unsigned char exif[] = {
      0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,             // marker, length 34
      'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                 // TIFF header, IFD at 8
      0x01, 0x00,                                                   // one entry
      0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,               // 0x0112, SHORT, count 1
      static_cast<unsigned char>(orientation), 0x00, 0x00, 0x00,   // the value
      0x00, 0x00, 0x00, 0x00};                                      // no next IFD
  // Offset 2 is just behind the start marker FF D8, so this segment precedes those the encoder
  // wrote. Its length of 34 leaves out the two marker bytes of the 36 inserted.
  jpeg.insert(2, reinterpret_cast<const char*>(exif), sizeof(exif));
  return vbase::WriteFileData(path, jpeg) == static_cast<int>(jpeg.size());
}

SIZE PictureSize(const std::wstring& path) {
  StartGdiplus();
  // GDI+ does not apply the EXIF orientation on loading, so this is the stored size.
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path.c_str()));
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok)
    return SIZE{0, 0};
  return SIZE{static_cast<LONG>(bitmap->GetWidth()), static_cast<LONG>(bitmap->GetHeight())};
}

DWORD PicturePixel(const std::wstring& path, int x, int y) {
  StartGdiplus();
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path.c_str()));
  Gdiplus::Color color;
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok || bitmap->GetPixel(x, y, &color) != Gdiplus::Ok)
    return 0;
  return color.GetValue();
}

// The right and bottom edges are exclusive. Points outside the picture fail GetPixel and are not
// counted; alpha is masked off, so `rgb` must have a zero top byte to match.
int CountPixels(const std::wstring& path, const RECT& area, DWORD rgb) {
  StartGdiplus();
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path.c_str()));
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok)
    return 0;
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      Gdiplus::Color color;
      if (bitmap->GetPixel(x, y, &color) == Gdiplus::Ok && (color.GetValue() & 0xFFFFFF) == rgb)
        ++count;
    }
  }
  return count;
}

}  // namespace capture_test
