// The picture header reader on arbitrary bytes: it must stay inside the
// buffer, and any size it reports fits the 32 bits of the headers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "capture/picture_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reads past the end are caught.
  std::vector<uint8_t> bytes(data, data + size);
  int64_t width = -1, height = -1;
  if (ReadPictureHeaderSize(bytes.data(), bytes.size(), &width, &height)) {
    if (width < 0 || height < 0 || width > 0xFFFFFFFFLL || height > 0xFFFFFFFFLL) std::abort();
  }
  // A size is read only from a picture whose signature names its type.
  if (ReadPictureHeaderSize(bytes.data(), bytes.size(), &width, &height) &&
      !PictureHeaderMimeType(bytes.data(), bytes.size())) {
    std::abort();
  }
  return 0;
}
