// Pixel helpers around the video frames: I420 <-> 32-bit ARGB over libyuv,
// a per-channel colour balance and a smoothing filter for skin-coloured
// parts of an I420 frame. The call window runs all four on each local camera
// frame. ARGB means 32-bit pixels stored as blue, green, red, alpha; I420 a
// full-size Y plane followed by U and V planes of half width and height.
//
// Every helper checks its buffers and answers false, leaving the output
// untouched, for a null or too short buffer or an impossible size: a bad
// frame is dropped, never a reason to end the program.
#ifndef MODULE_VIDEO_FRAME_HELPERS_H_
#define MODULE_VIDEO_FRAME_HELPERS_H_

#include <cstddef>
#include <cstdint>

namespace vel_comp {

// The largest side of a frame that the helpers and the frame store accept.
const int kMaxFrameSide = 8192;

// Bytes of an I420 frame of width x height (chroma planes round up, which
// for even sizes is width x height x 3 / 2); 0 for an impossible size.
size_t I420FrameSize(int width, int height);
// Bytes of a 32-bit frame; 0 for an impossible size.
size_t ArgbFrameSize(int width, int height);

bool ConvertI420ToArgb(const uint8_t* i420, size_t i420_size, uint8_t* argb, size_t argb_size,
                       int width, int height);

// Width and height are first rounded down to even numbers; the source rows
// keep the stride of the width before rounding.
bool ConvertArgbToI420(const uint8_t* argb, size_t argb_size, uint8_t* i420, size_t i420_size,
                       int width, int height);

// The same with the source's first row and stride given, so that a
// bottom-up bitmap (last row first, negative stride) comes out upright.
// |width| and |height| must already be even; |i420| holds I420FrameSize.
bool ConvertArgbRowsToI420(const uint8_t* first_row, int stride, uint8_t* i420, int width,
                           int height);

// Simplest colour balance of one channel (byte offset 0-3 in each pixel) of
// |count| pixels: the darkest |low| and brightest |high| values saturate and
// the rest is stretched over 0-255. When low + high is not below the count
// both become (count - 1) / 2. A channel holding one value becomes 127.
bool ColorBalanceChannel(uint8_t* pixels, size_t count, size_t low, size_t high, int channel);

// Smooths the luma of skin-coloured pixels by local mean and variance in a
// window of radius max(width, height) x 0.02. The integral images are taken
// from the frame before any pixel changes, so the result does not depend on
// the scanning order. A frame without skin-coloured pixels stays as it is.
bool SmoothFrame(uint8_t* i420, size_t i420_size, int width, int height);

}  // namespace vel_comp

#endif  // MODULE_VIDEO_FRAME_HELPERS_H_
