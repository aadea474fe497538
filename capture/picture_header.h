// The size a PNG, BMP or GIF picture declares in its first bytes, read
// without decoding anything: a picture too large to decode is refused
// before the decoder allocates its pixels.
#ifndef CAPTURE_PICTURE_HEADER_H_
#define CAPTURE_PICTURE_HEADER_H_

#include <stddef.h>
#include <stdint.h>

// Bytes enough for every header read here.
const size_t kPictureHeaderBytes = 32;

// The width and height |data| declares when it starts like a PNG, BMP or
// GIF picture (a BMP's height without its sign); false for anything else
// or too few bytes.
bool ReadPictureHeaderSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height);

// "image/png", "image/gif", "image/bmp" or "image/jpeg" by the signature
// |data| starts with; null for anything else.
const char* PictureHeaderMimeType(const uint8_t* data, size_t size);

#endif  // CAPTURE_PICTURE_HEADER_H_
