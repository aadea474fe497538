#include "capture/jpeg_decoder.h"

#include <setjmp.h>
#include <stdio.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

// libjpeg's default error handler ends the process: errors jump back here.
struct ErrorTrap {
  jpeg_error_mgr manager;
  jmp_buf back;
};

void JumpBack(j_common_ptr info) { longjmp(reinterpret_cast<ErrorTrap*>(info->err)->back, 1); }

void Silent(j_common_ptr, int) {}

// Opens |data| and reads its header into |info|; false on bad data. On true
// the caller owns the decompressor and destroys it.
bool OpenHeader(jpeg_decompress_struct* info, ErrorTrap* trap, const uint8_t* data, size_t size) {
  if (!data || size < 4 || size > 0xFFFFFFFFu || data[0] != 0xFF || data[1] != 0xD8)
    return false;
  info->err = jpeg_std_error(&trap->manager);
  trap->manager.error_exit = JumpBack;
  trap->manager.emit_message = Silent;
  jpeg_create_decompress(info);
  if (setjmp(trap->back)) {
    jpeg_destroy_decompress(info);
    return false;
  }
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);
  const int64_t pixels = static_cast<int64_t>(info->image_width) * info->image_height;
  if (pixels <= 0 || pixels > kMaxJpegPixels) {
    jpeg_destroy_decompress(info);
    return false;
  }
  return true;
}

}  // namespace

bool ReadJpegSize(const uint8_t* data, size_t size, int* width, int* height) {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  if (!OpenHeader(&info, &trap, data, size))
    return false;
  *width = static_cast<int>(info.image_width);
  *height = static_cast<int>(info.image_height);
  jpeg_destroy_decompress(&info);
  return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, int min_width, int min_height, std::vector<uint32_t>* pixels,
                int* width, int* height) {
  pixels->clear();
  jpeg_decompress_struct info;
  ErrorTrap trap;
  if (!OpenHeader(&info, &trap, data, size))
    return false;
  if (setjmp(trap.back)) {
    jpeg_destroy_decompress(&info);
    pixels->clear();
    return false;
  }
  unsigned denominator = 8;
  while (denominator > 1 && (static_cast<int64_t>(info.image_width) < static_cast<int64_t>(min_width) * denominator ||
                             static_cast<int64_t>(info.image_height) < static_cast<int64_t>(min_height) * denominator))
    denominator /= 2;
  info.scale_num = 1;
  info.scale_denom = denominator;
  info.out_color_space = JCS_EXT_BGRX;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  pixels->resize(static_cast<size_t>(w) * h);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&(*pixels)[static_cast<size_t>(info.output_scanline) * w]);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // BGRX leaves the fourth byte at 0xFF: the pixels are opaque already.
  *width = w;
  *height = h;
  return true;
}
