// The latest video frame of each source, for painting: the local capture
// (camera, screen capture or the filtered local frame) and one frame per
// remote member, each in I420 and stamped with its arrival time. Frames are
// written from the SDK's media threads and the capture threads and read from
// the UI thread; every access goes through the store's lock, and readers get
// copies scaled to the size they ask for, never pointers into the store.
#ifndef MODULE_VIDEO_VIDEO_FRAME_STORE_H_
#define MODULE_VIDEO_VIDEO_FRAME_STORE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/synchronization/lock.h"

namespace vel_comp {

// One stored frame. The buffer is reused for the next frame of the source
// and grows only when a larger frame arrives.
struct VideoFrameBuffer {
  std::unique_ptr<uint8_t[]> data;
  uint32_t capacity = 0;
  uint32_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int64_t time_ms = 0;  // arrival, milliseconds since 1970-01-01 UTC

  void Clear();
  void Set(int64_t time, const uint8_t* bytes, uint32_t count, uint32_t frame_width,
           uint32_t frame_height);
};

class VideoFrameStore {
 public:
  // Pixel formats of AddVideoFrame.
  enum FrameType {
    kFrameI420 = 0,
    kFrameArgb = 1,          // 32-bit, top row first
    kFrameArgbBottomUp = 2,  // 32-bit, last row first (a device-independent bitmap)
  };
  // A frame is handed out only within this time of its arrival.
  static const int64_t kFrameLifetimeMs = 1000;

  VideoFrameStore();
  ~VideoFrameStore();
  VideoFrameStore(const VideoFrameStore&) = delete;
  VideoFrameStore& operator=(const VideoFrameStore&) = delete;

  // Stores a frame: the local one with |capture|, otherwise the frame of the
  // member named by "account" in |json| (dropped when there is none). 32-bit
  // frames are made even-sized and converted to upright I420. A frame whose
  // byte count does not cover its size is dropped; false when nothing was
  // stored.
  bool AddVideoFrame(bool capture, const uint8_t* data, size_t size, int width, int height,
                     const std::string& json, int frame_type);

  // Copies out the newest frame of |account| (the local frame for an empty
  // one) when it is newer than |*time_stamp| and younger than the frame
  // lifetime; |*time_stamp| then becomes the frame's. With a requested size
  // of at least 1 x 1 the frame is scaled to the largest size of its own
  // aspect ratio inside it, otherwise it keeps its size; the size, rounded
  // down to even numbers, is written back. The result is mirrored left to
  // right on request and written as 32-bit ARGB (width x 4 per row) or as
  // I420. False, changing nothing, when there is no such frame or the output
  // does not fit in |out_size| bytes.
  bool GetVideoFrame(int64_t* time_stamp, uint8_t* out, size_t out_size, int* width, int* height,
                     bool mirror, bool argb, const std::string& account);

  // Forgets every frame.
  void Clear();

  // Told on the writer's thread, after each frame stored, whose frame it
  // was (empty for the local one): a picture can take the frame as it
  // arrives instead of polling for it. Listeners are called outside the
  // store's lock and should only hand the news on. AddFrameListener
  // answers the id that RemoveFrameListener takes.
  using FrameListener = std::function<void(const std::string& account)>;
  int AddFrameListener(FrameListener listener);
  void RemoveFrameListener(int id);

  // The clock that stamps and ages frames (milliseconds since 1970).
  void SetClockForTesting(std::function<int64_t()> clock);

 private:
  int64_t NowMs() const;
  bool StoreFrame(bool capture, const std::string& account, const uint8_t* data, size_t size,
                  int width, int height, int frame_type);
  void NotifyListeners(const std::string& account);

  vbase::Lock lock_;
  VideoFrameBuffer capture_;
  std::map<std::string, std::unique_ptr<VideoFrameBuffer>> frames_;
  // Working buffers of conversions and scaling, reused under the lock.
  std::vector<uint8_t> convert_buffer_;
  std::vector<uint8_t> scale_buffer_;
  std::vector<uint8_t> mirror_buffer_;
  std::function<int64_t()> clock_;
  vbase::Lock listeners_lock_;
  std::map<int, FrameListener> listeners_;
  int next_listener_id_ = 0;
};

// Milliseconds since 1970-01-01 UTC of the system clock.
int64_t CurrentTimeMs();

}  // namespace vel_comp

#endif  // MODULE_VIDEO_VIDEO_FRAME_STORE_H_
