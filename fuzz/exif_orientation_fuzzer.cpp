// The JPEG EXIF orientation reader on arbitrary bytes: it must stay inside
// the buffer and answer 0 to 8; the same bytes behind a valid JPEG start
// must not change that.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "capture/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reads past the end are caught.
  std::vector<uint8_t> bytes(data, data + size);
  const int orientation = ReadJpegExifOrientation(bytes.data(), bytes.size());
  if (orientation < 0 || orientation > 8) {
    std::fprintf(stderr, "orientation %d out of range\n", orientation);
    std::abort();
  }
  std::vector<uint8_t> jpeg = {0xFF, 0xD8};
  jpeg.insert(jpeg.end(), data, data + size);
  const int again = ReadJpegExifOrientation(jpeg.data(), jpeg.size());
  if (again < 0 || again > 8)
    std::abort();
  return 0;
}
