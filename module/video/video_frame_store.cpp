/*
 * Keeps the latest frame of the local capture and of each remote account, and produces scaled,
 * mirrored or converted copies on request. A writer's frame is checked, converted to I420 if
 * needed, stamped and copied into its source's buffer under lock_; the listeners are then told
 * once that lock is released. A reader passes the time stamp of the last frame it got and receives
 * a copy only if a newer, still fresh one is there. The listeners have a lock of their own, so
 * registering one does not wait for a frame copy.
 */
#include "module/video/video_frame_store.h"

#include <cstring>

#include <json/reader.h>
#include <json/value.h>

#include "base/time/time.h"
#include "libyuv/convert_argb.h"
#include "libyuv/planar_functions.h"
#include "libyuv/scale.h"
#include "module/video/frame_helpers.h"

namespace vel_comp {

namespace {

// The JSON of a frame only names its sender; anything longer is not ours.
const size_t kMaxFrameJsonSize = 4096;

// An empty result means no usable sender: empty or oversized text, broken JSON, or an "account"
// that is missing or not a string.
std::string AccountOf(const std::string& json) {
  if (json.empty() || json.size() > kMaxFrameJsonSize) return std::string();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  if (!reader->parse(json.data(), json.data() + json.size(), &value, nullptr) || !value.isObject())
    return std::string();
  const Json::Value& account = value["account"];
  return account.isString() ? account.asString() : std::string();
}

// The three planes of an I420 frame in one buffer.
struct I420Planes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int chroma_stride;

  // The chroma sides round up, so odd sizes keep their last column and row. A 5 x 3 frame has 15
  // luma bytes, a chroma stride of 3 and two chroma rows: u starts at byte 15 and v at byte 21.
  I420Planes(const uint8_t* data, int width, int height)
      : y(data), chroma_stride((width + 1) / 2) {
    u = data + static_cast<size_t>(width) * height;
    v = u + static_cast<size_t>(chroma_stride) * ((height + 1) / 2);
  }
};

// The writable twin of I420Planes, for the destination of a scaling or mirroring step.
struct MutableI420Planes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int chroma_stride;

  MutableI420Planes(uint8_t* data, int width, int height)
      : y(data), chroma_stride((width + 1) / 2) {
    u = data + static_cast<size_t>(width) * height;
    v = u + static_cast<size_t>(chroma_stride) * ((height + 1) / 2);
  }
};

// The largest size of the frame's aspect ratio inside the request, or the
// frame's own size when the request is empty; rounded down to even.
void FitSize(int frame_width, int frame_height, int* width, int* height) {
  // The products below are taken in 64 bits so that large sides cannot overflow an int.
  int64_t w = frame_width, h = frame_height;
  if (*width >= 1 && *height >= 1) {
    const int64_t rw = *width, rh = *height;
    // Compares the two aspect ratios by cross-multiplying, without fractions. A 640 x 480 frame
    // asked for at 300 x 300 gives 192000 against 144000, so the width decides: 300 x 225, then
    // 300 x 224 after rounding to even.
    if (frame_width * rh < rw * frame_height) {
      w = frame_width * rh / frame_height;
      h = rh;
    } else {
      w = rw;
      h = rw * frame_height / frame_width;
    }
  }
  *width = static_cast<int>(w) & ~1;
  *height = static_cast<int>(h) & ~1;
}

}  // namespace

int64_t CurrentTimeMs() {
  return (vbase::Time::Now().ToInternalValue() - vbase::Time::kTimeTToMicrosecondsOffset) / 1000;
}

// Width, height and time stay as they were; readers go by data and size to see that there is no
// frame.
void VideoFrameBuffer::Clear() {
  data.reset();
  capacity = 0;
  size = 0;
}

void VideoFrameBuffer::Set(int64_t time, const uint8_t* bytes, uint32_t count, uint32_t frame_width,
                           uint32_t frame_height) {
  if (capacity < count) {
    data.reset(new uint8_t[count]);
    capacity = count;
  }
  width = frame_width;
  height = frame_height;
  time_ms = time;
  size = count;
  memcpy(data.get(), bytes, count);
}

VideoFrameStore::VideoFrameStore() : clock_(&CurrentTimeMs) {}

VideoFrameStore::~VideoFrameStore() { Clear(); }

// Call this with lock_ held, as both users do, since SetClockForTesting replaces the clock under
// that lock.
int64_t VideoFrameStore::NowMs() const { return clock_(); }

void VideoFrameStore::SetClockForTesting(std::function<int64_t()> clock) {
  vbase::ScopedLock guard(lock_);
  clock_ = clock ? std::move(clock) : std::function<int64_t()>(&CurrentTimeMs);
}

bool VideoFrameStore::AddVideoFrame(bool capture, const uint8_t* data, size_t size, int width,
                                    int height, const std::string& json, int frame_type) {
  if (!data) return false;
  std::string account;
  // The empty account stands for the local frame in listeners and GetVideoFrame, so a remote frame
  // without a name must not get through.
  if (!capture) {
    account = AccountOf(json);
    if (account.empty()) return false;
  }
  // StoreFrame has released lock_ by the time it returns, so a listener may fetch the new frame
  // with GetVideoFrame.
  if (!StoreFrame(capture, account, data, size, width, height, frame_type)) return false;
  NotifyListeners(account);
  return true;
}

bool VideoFrameStore::StoreFrame(bool capture, const std::string& account, const uint8_t* data,
                                 size_t size, int width, int height, int frame_type) {
  const bool argb = frame_type == kFrameArgb || frame_type == kFrameArgbBottomUp;
  if (!argb && frame_type != kFrameI420) return false;
  const size_t needed = argb ? ArgbFrameSize(width, height) : I420FrameSize(width, height);
  if (needed == 0 || size < needed) return false;

  vbase::ScopedLock guard(lock_);
  const int64_t now = NowMs();
  const uint8_t* frame = data;
  size_t frame_size = needed;
  if (argb) {
    const int stride = width * 4;
    // An odd last column or row is cut off, while the stride still steps over the full source row:
    // width 5 keeps 4 pixels of each 20-byte row.
    const int even_width = width & ~1, even_height = height & ~1;
    frame_size = I420FrameSize(even_width, even_height);
    if (frame_size == 0) return false;
    convert_buffer_.resize(frame_size);
    // A bottom-up bitmap is read from its last row backwards, so the picture
    // comes out upright.
    const uint8_t* first_row =
        frame_type == kFrameArgbBottomUp ? data + static_cast<size_t>(height - 1) * stride : data;
    if (!ConvertArgbRowsToI420(first_row, frame_type == kFrameArgbBottomUp ? -stride : stride,
                               convert_buffer_.data(), even_width, even_height))
      return false;
    frame = convert_buffer_.data();
    width = even_width;
    height = even_height;
  }
  VideoFrameBuffer* target = &capture_;
  if (!capture) {
    // A remote account gets its buffer with its first frame and keeps it until Clear.
    std::unique_ptr<VideoFrameBuffer>& slot = frames_[account];
    if (!slot) slot.reset(new VideoFrameBuffer);
    target = slot.get();
  }
  target->Set(now, frame, static_cast<uint32_t>(frame_size), width, height);
  return true;
}

int VideoFrameStore::AddFrameListener(FrameListener listener) {
  vbase::ScopedLock guard(listeners_lock_);
  const int id = ++next_listener_id_;
  listeners_[id] = std::move(listener);
  return id;
}

// A notification already under way works on its own copy of the list, so a removed listener can
// still be called once after this returns.
void VideoFrameStore::RemoveFrameListener(int id) {
  vbase::ScopedLock guard(listeners_lock_);
  listeners_.erase(id);
}

// Calls copies of the listeners outside listeners_lock_, so a listener may add or remove listeners
// itself.
void VideoFrameStore::NotifyListeners(const std::string& account) {
  std::vector<FrameListener> listeners;
  {
    vbase::ScopedLock guard(listeners_lock_);
    if (listeners_.empty()) return;
    for (const auto& entry : listeners_) listeners.push_back(entry.second);
  }
  for (const FrameListener& listener : listeners) listener(account);
}

bool VideoFrameStore::GetVideoFrame(int64_t* time_stamp, uint8_t* out, size_t out_size, int* width,
                                    int* height, bool mirror, bool argb,
                                    const std::string& account) {
  if (!time_stamp || !out || !width || !height) return false;
  vbase::ScopedLock guard(lock_);
  const int64_t now = NowMs();
  const VideoFrameBuffer* source = &capture_;
  if (!account.empty()) {
    auto found = frames_.find(account);
    if (found == frames_.end()) return false;
    source = found->second.get();
  }
  if (!source->data || source->size == 0) return false;
  // Both limits are strict: at time 5000 a frame stamped 4000 is too old and one stamped 4001
  // still passes, provided the caller has not seen it.
  if (source->time_ms <= *time_stamp || source->time_ms <= now - kFrameLifetimeMs) return false;

  const int frame_width = static_cast<int>(source->width);
  const int frame_height = static_cast<int>(source->height);
  int out_width = *width, out_height = *height;
  FitSize(frame_width, frame_height, &out_width, &out_height);
  const size_t needed =
      argb ? ArgbFrameSize(out_width, out_height) : I420FrameSize(out_width, out_height);
  // The caller's time stamp and sizes are written only after this last check, so a refused request
  // leaves them untouched.
  if (needed == 0 || out_size < needed) return false;
  *time_stamp = source->time_ms;
  *width = out_width;
  *height = out_height;

  const uint8_t* picture = source->data.get();
  // Each step leaves picture pointing at an I420 image of the output size for the next one. A
  // frame with an odd side passes through the scaler even without a requested size, because
  // FitSize has made that side even.
  if (out_width != frame_width || out_height != frame_height) {
    scale_buffer_.resize(I420FrameSize(out_width, out_height));
    const I420Planes from(picture, frame_width, frame_height);
    MutableI420Planes to(scale_buffer_.data(), out_width, out_height);
    libyuv::I420Scale(from.y, frame_width, from.u, from.chroma_stride, from.v, from.chroma_stride,
                      frame_width, frame_height, to.y, out_width, to.u, to.chroma_stride, to.v,
                      to.chroma_stride, out_width, out_height, libyuv::kFilterBox);
    picture = scale_buffer_.data();
  }
  if (mirror) {
    // The source may be the stored frame itself, which has to stay unchanged for other readers, so
    // the mirrored picture goes into its own buffer.
    mirror_buffer_.resize(I420FrameSize(out_width, out_height));
    const I420Planes from(picture, out_width, out_height);
    MutableI420Planes to(mirror_buffer_.data(), out_width, out_height);
    libyuv::I420Mirror(from.y, out_width, from.u, from.chroma_stride, from.v, from.chroma_stride,
                       to.y, out_width, to.u, to.chroma_stride, to.v, to.chroma_stride, out_width,
                       out_height);
    picture = mirror_buffer_.data();
  }
  if (argb) {
    const I420Planes from(picture, out_width, out_height);
    libyuv::I420ToARGB(from.y, out_width, from.u, from.chroma_stride, from.v, from.chroma_stride,
                       out, out_width * 4, out_width, out_height);
  } else {
    memcpy(out, picture, needed);
  }
  return true;
}

// Forgets the frames only; the listeners stay registered.
void VideoFrameStore::Clear() {
  vbase::ScopedLock guard(lock_);
  capture_.Clear();
  frames_.clear();
}

}  // namespace vel_comp
