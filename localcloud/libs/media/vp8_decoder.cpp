/*
 * Turns one VP8 frame into an I420 picture without row padding, of the size the caller expects.
 * Decode checks a key frame's own size first, lets libvpx decode, asks whether the result is
 * corrupt and then copies the planes out. The codec context keeps reference pictures between
 * calls, so frames have to come in stream order. When Decode returns false, |out| is unchanged.
 */
#include "localcloud/libs/media/vp8_decoder.h"

#include <cstring>

#include <vpx/vp8.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

namespace localcloud::media {

struct Vp8Decoder::Context {
  vpx_codec_ctx_t codec{};
  // A constructor cannot return a failure, so it is kept here: Decode then refuses every frame,
  // and the destructor leaves the codec alone.
  bool open = false;
};

Vp8Decoder::Vp8Decoder() : context_(std::make_unique<Context>()) {
  vpx_codec_dec_cfg_t cfg{};
  cfg.threads = 1;
  context_->open = vpx_codec_dec_init(&context_->codec, vpx_codec_vp8_dx(), &cfg, 0) == VPX_CODEC_OK;
}

Vp8Decoder::~Vp8Decoder() {
  if (context_->open) vpx_codec_destroy(&context_->codec);
}

bool Vp8Decoder::ReadKeyFrameSize(const uint8_t* bytes, size_t size, int* width, int* height) {
  // A 3-byte frame tag whose lowest bit is 0 for key frames, the start code
  // 9d 01 2a, then width and height, 14 bits each (the top two scale).
  if (size < 10 || (bytes[0] & 1) != 0) return false;
  // The size follows in little-endian order: bytes 80 02 give 0x0280, a width of 640. Byte 9 is
  // the last one read, hence the minimum of 10.
  if (bytes[3] != 0x9d || bytes[4] != 0x01 || bytes[5] != 0x2a) return false;
  *width = (bytes[6] | bytes[7] << 8) & 0x3fff;
  *height = (bytes[8] | bytes[9] << 8) & 0x3fff;
  return true;
}

bool Vp8Decoder::Decode(const uint8_t* bytes, size_t size, int width, int height, I420Frame* out) {
  if (!context_->open || !bytes || size == 0) return false;
  int key_width = 0, key_height = 0;
  if ((bytes[0] & 1) == 0 &&
      (!ReadKeyFrameSize(bytes, size, &key_width, &key_height) || key_width != width || key_height != height)) {
    return false;
  }
  if (vpx_codec_decode(&context_->codec, bytes, static_cast<unsigned>(size), nullptr, 0) != VPX_CODEC_OK) {
    return false;
  }
  int corrupted = 0;
  if (vpx_codec_control(&context_->codec, VP8D_GET_FRAME_CORRUPTED, &corrupted) == VPX_CODEC_OK && corrupted) {
    return false;
  }
  vpx_codec_iter_t iter = nullptr;
  const vpx_image_t* image = vpx_codec_get_frame(&context_->codec, &iter);
  // Frames other than key frames carry no size, so this is where a wrong one shows. A frame that
  // yields no picture also ends here.
  if (!image || image->fmt != VPX_IMG_FMT_I420 || static_cast<int>(image->d_w) != width ||
      static_cast<int>(image->d_h) != height) {
    return false;
  }
  out->width = width;
  out->height = height;
  out->data.resize(I420Frame::SizeOf(width, height));
  uint8_t* dst = out->data.data();
  const int plane_width[3] = {width, width / 2, width / 2};
  const int plane_height[3] = {height, height / 2, height / 2};
  for (int plane = 0; plane < 3; ++plane) {
    const uint8_t* src = image->planes[plane];
    for (int y = 0; y < plane_height[plane]; ++y) {
      // A row in libvpx's buffer may be longer than the picture is wide, so the source moves by
      // stride and the target by width. A 640 x 480 picture copies 307200 + 2 * 76800 = 460800
      // bytes.
      std::memcpy(dst, src + static_cast<ptrdiff_t>(y) * image->stride[plane], static_cast<size_t>(plane_width[plane]));
      dst += plane_width[plane];
    }
  }
  return true;
}

}  // namespace localcloud::media
