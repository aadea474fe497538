/*
 * Runs a camera frame through colour balancing and skin smoothing and keeps the result in i420_.
 * Both entry points first fill i420_, from the store or from the caller's bytes, and then share
 * FilterInPlace, which goes through argb_ and back into the same buffer. The size fields are set
 * last, once every step has succeeded.
 */
#include "module/video/beauty_filter.h"

#include <cstring>

#include "module/video/frame_helpers.h"
#include "module/video/video_frame_store.h"

namespace vel_comp {

namespace {

// Both buffers hold a frame of kMaxPixels: the 32-bit one 3,686,400 bytes.
const size_t kMaxI420 = static_cast<size_t>(BeautyFilter::kMaxPixels) * 3 / 2;
const size_t kMaxArgb = static_cast<size_t>(BeautyFilter::kMaxPixels) * 4;

}  // namespace

bool BeautyFilter::FilterNewestFrame(VideoFrameStore* source) {
  if (!source) return false;
  i420_.resize(kMaxI420);
  argb_.resize(kMaxArgb);
  int width = 0, height = 0;
  // The store refuses a frame whose I420 bytes exceed the buffer.
  if (!source->GetVideoFrame(&time_stamp_, i420_.data(), i420_.size(), &width, &height, false,
                             false, std::string()))
    return false;
  return FilterInPlace(width, height);
}

bool BeautyFilter::FilterFrame(const uint8_t* i420, size_t size, int width, int height) {
  const size_t needed = I420FrameSize(width, height);
  // Odd sides are refused because the way back from ARGB rounds them down, which would change the
  // plane layout.
  if (!i420 || needed == 0 || size < needed || (width | height) & 1 || static_cast<int64_t>(width) * height > kMaxPixels)
    return false;
  i420_.resize(kMaxI420);
  argb_.resize(kMaxArgb);
  memcpy(i420_.data(), i420, needed);
  return FilterInPlace(width, height);
}

bool BeautyFilter::FilterInPlace(int width, int height) {
  const size_t pixels = static_cast<size_t>(width) * height;
  const size_t size = I420FrameSize(width, height);
  if (size == 0 || size > i420_.size() ||
      !ConvertI420ToArgb(i420_.data(), size, argb_.data(), argb_.size(), width, height))
    return false;
  // Only blue, green and red are stretched; alpha is left alone. At 1280 x 720 the darkest 18,432
  // and brightest 73,728 values of each channel saturate.
  for (int channel = 0; channel < 3; ++channel)
    ColorBalanceChannel(argb_.data(), pixels, pixels / 50, pixels * 8 / 100, channel);
  if (!ConvertArgbToI420(argb_.data(), argb_.size(), i420_.data(), size, width, height)) return false;
  SmoothFrame(i420_.data(), size, width, height);
  frame_size_ = size;
  width_ = width;
  height_ = height;
  return true;
}

}  // namespace vel_comp
