// JPEG pictures decoded with libjpeg-turbo, whole or reduced by the
// decoder's own scaling (to 1/2, 1/4 or 1/8 of each side, far cheaper than
// decoding everything and scaling afterwards), straight into opaque BGRA.
#ifndef CAPTURE_JPEG_DECODER_H_
#define CAPTURE_JPEG_DECODER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

// The largest picture decoded, in pixels (a 400 MB picture at full size).
const int64_t kMaxJpegPixels = 100 * 1000 * 1000;

// The size of a JPEG picture from its header; false when the data is not a
// JPEG libjpeg can read, or the picture is empty or larger than the cap.
bool ReadJpegSize(const uint8_t* data, size_t size, int* width, int* height);

// Decodes the picture at the smallest of the sizes 1/8, 1/4, 1/2 and 1/1
// whose sides are at least |min_width| x |min_height| (the whole picture
// when none is), into top-down rows of opaque BGRA pixels. False, with
// |pixels| empty, on any error in the data.
bool DecodeJpeg(const uint8_t* data, size_t size, int min_width, int min_height, std::vector<uint32_t>* pixels,
                int* width, int* height);

#endif  // CAPTURE_JPEG_DECODER_H_
