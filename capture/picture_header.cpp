#include "capture/picture_header.h"

#include <string.h>

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint32_t LittleEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

uint16_t LittleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsPng(const uint8_t* data, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= sizeof(kPng) && memcmp(data, kPng, sizeof(kPng)) == 0;
}

bool IsGif(const uint8_t* data, size_t size) {
  return size >= 6 && (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0);
}

bool IsBmp(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

bool IsJpeg(const uint8_t* data, size_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

}  // namespace

const char* PictureHeaderMimeType(const uint8_t* data, size_t size) {
  if (IsPng(data, size)) return "image/png";
  if (IsGif(data, size)) return "image/gif";
  if (IsBmp(data, size)) return "image/bmp";
  if (IsJpeg(data, size)) return "image/jpeg";
  return nullptr;
}

bool ReadPictureHeaderSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  // PNG: the signature, then the IHDR chunk (length, name, width, height).
  if (size >= 24 && IsPng(data, size) && memcmp(data + 12, "IHDR", 4) == 0) {
    *width = BigEndian32(data + 16);
    *height = BigEndian32(data + 20);
    return true;
  }
  // GIF: the logical screen's size follows "GIF87a" or "GIF89a".
  if (size >= 10 && IsGif(data, size)) {
    *width = LittleEndian16(data + 6);
    *height = LittleEndian16(data + 8);
    return true;
  }
  // BMP: the file header, then the bitmap header whose size tells its kind:
  // 12 bytes (16-bit sizes), or 40 and more (32-bit signed sizes; a
  // negative height runs top-down).
  if (size >= 18 && IsBmp(data, size)) {
    const uint32_t header = LittleEndian32(data + 14);
    if (header == 12 && size >= 22) {
      *width = LittleEndian16(data + 18);
      *height = LittleEndian16(data + 20);
      return true;
    }
    if (header >= 40 && size >= 26) {
      const int64_t w = static_cast<int32_t>(LittleEndian32(data + 18));
      const int64_t h = static_cast<int32_t>(LittleEndian32(data + 22));
      *width = w < 0 ? -w : w;
      *height = h < 0 ? -h : h;
      return true;
    }
  }
  return false;
}
