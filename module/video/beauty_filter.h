// The call's beauty filter: takes the newest local camera frame from a frame
// store, stretches its colours channel by channel, smooths the skin and
// keeps the result for sending as custom video. Its buffers are sized for
// frames of at most 1280 x 720 pixels; a larger camera frame is refused and
// the buffers are left as they were.
#ifndef MODULE_VIDEO_BEAUTY_FILTER_H_
#define MODULE_VIDEO_BEAUTY_FILTER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel_comp {

class VideoFrameStore;

class BeautyFilter {
 public:
  // The largest frame the filter takes, in pixels.
  static const int kMaxPixels = 1280 * 720;

  // Filters the local frame of |source| when one newer than the last taken
  // has arrived; false when there is none or it is larger than kMaxPixels.
  bool FilterNewestFrame(VideoFrameStore* source);
  // Filters one I420 frame of |size| bytes; false for a frame that does not
  // fit the buffers or does not cover its size.
  bool FilterFrame(const uint8_t* i420, size_t size, int width, int height);

  // The last filtered frame (I420).
  const uint8_t* frame() const { return i420_.data(); }
  size_t frame_size() const { return frame_size_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool FilterInPlace(int width, int height);

  int64_t time_stamp_ = 0;
  std::vector<uint8_t> i420_;
  std::vector<uint8_t> argb_;
  size_t frame_size_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace vel_comp

#endif  // MODULE_VIDEO_BEAUTY_FILTER_H_
