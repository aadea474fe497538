// VP8 decoding (libvpx) into one I420 buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "localcloud/libs/media/i420_frame.h"

namespace localcloud::media {

class Vp8Decoder {
 public:
  Vp8Decoder();
  ~Vp8Decoder();
  Vp8Decoder(const Vp8Decoder&) = delete;
  Vp8Decoder& operator=(const Vp8Decoder&) = delete;

  // Decodes one frame of a width x height stream into |out|; false when the
  // bytes are not a whole, sound frame of that size (the decoder then needs
  // a key frame to go on). A key frame names its own size, up to 16383 on a
  // side: it is checked before decoding, so that a lying sender cannot make
  // the decoder set up huge pictures.
  bool Decode(const uint8_t* bytes, size_t size, int width, int height, I420Frame* out);

  // Whether the bytes begin a VP8 key frame, and its size.
  static bool ReadKeyFrameSize(const uint8_t* bytes, size_t size, int* width, int* height);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace localcloud::media
