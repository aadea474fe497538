/*
 * Walks a JPEG's marker segments from the start until it meets the EXIF block, then searches the
 * first directory of the TIFF structure inside it for the orientation. Lengths and offsets come
 * from the file, so they are checked against the bytes at hand before they are followed, and 0
 * stands for no usable answer.
 */
#include "capture/exif_orientation.h"

#include <string.h>

namespace {

unsigned Read16(const uint8_t* p, bool little) { return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }

uint32_t Read32(const uint8_t* p, bool little) {
  return little ? p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24)
                : (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The orientation in a TIFF structure (the APP1 payload after "Exif\0\0").
int ReadTiffOrientation(const uint8_t* tiff, size_t size) {
  if (size < 8)
    return 0;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    little = false;
  else
    return 0;
  if (Read16(tiff + 2, little) != 42)
    return 0;
  const uint32_t ifd = Read32(tiff + 4, little);
  // The size test above keeps size - 2 from wrapping, and this one leaves room for the two count
  // bytes.
  if (ifd > size - 2 || ifd < 8)
    return 0;
  const unsigned count = Read16(tiff + ifd, little);
  for (unsigned i = 0; i < count; ++i) {
    const size_t entry = static_cast<size_t>(ifd) + 2 + static_cast<size_t>(i) * 12;
    if (entry + 12 > size)
      return 0;
    if (Read16(tiff + entry, little) != 0x0112)
      continue;
    // SHORT, at least one value, stored in the entry itself.
    if (Read16(tiff + entry + 2, little) != 3 || Read32(tiff + entry + 4, little) < 1)
      return 0;
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, so the
    // other two are not read.
    const unsigned value = Read16(tiff + entry + 8, little);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
  }
  return 0;
}

}  // namespace

int ReadJpegExifOrientation(const uint8_t* data, size_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
    return 0;
  size_t pos = 2;
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF)
      return 0;
    const uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA)  // end of image, start of scan: no EXIF before it
      return 0;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      pos += 2;
      continue;
    }
    // The length counts its own two bytes: a stored 34 means 32 bytes of payload and a next marker
    // 36 bytes after this one.
    const size_t length = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
    if (length < 2 || pos + 2 + length > size)
      return 0;
    const uint8_t* payload = data + pos + 4;
    const size_t payload_size = length - 2;
    if (marker == 0xE1 && payload_size >= 6 && memcmp(payload, "Exif\0\0", 6) == 0)
      return ReadTiffOrientation(payload + 6, payload_size - 6);
    pos += 2 + length;
  }
  return 0;
}
