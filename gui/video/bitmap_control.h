// One video picture: the newest frame of one account (or of the local
// capture) taken from a video frame store. Each refresh asks the store for
// the frame already scaled to the control and converted to 32-bit ARGB;
// painting copies those pixels straight into the window's paint bitmap,
// centred in the control, and then paints the children (a name label, a
// tip) over the picture. The owner drives it with a timer and blanks it by
// zeroing the frame size and time. Skins create it with the tag
// "BitmapControl".
#ifndef GUI_VIDEO_BITMAP_CONTROL_H_
#define GUI_VIDEO_BITMAP_CONTROL_H_

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/core/box.h"

namespace vel_comp {
class VideoFrameStore;
}

namespace ui {

class BitmapControl : public Box {
 public:
  // A frame older than this is reported by IsRefreshTimeout.
  static const int64_t kRefreshTimeoutMs = 1500;
  // The largest picture side asked of the store when the control sizes
  // itself to the frame (an unbounded maximum would ask for a giant buffer).
  static const int kMaxPictureSide = 4096;

  explicit BitmapControl(vel_comp::VideoFrameStore* store);
  ~BitmapControl() override;

  void Paint(HDC dc, const RECT& update_rect) override;

  // Takes the newest frame: the local capture frame with |local|, else the
  // frame of |account|. False (the picture unchanged) without a store, an
  // account, a size, or a new frame.
  bool Refresh(Window* window, bool local, bool mirror);
  // True when the shown frame is more than 1500 ms old; a blank control
  // always is.
  bool IsRefreshTimeout() const;
  static bool IsRefreshTimeout(int64_t frame_time_ms, int64_t now_ms);
  // Forgets the picture: the next frame is taken whatever its time.
  void Blank();

  std::string account;                        // whose frames; UTF-8
  bool fit_to_frame = false;                  // take the frame's size
  int64_t frame_time = 0;                     // ms, as the store stamps frames
  std::string frame_pixels;                   // ARGB rows, frame_width x 4 bytes each
  int frame_width = 0;
  int frame_height = 0;
  Window* paint_window = nullptr;
  vel_comp::VideoFrameStore* frame_store = nullptr;

 private:
  void PaintFrame(HDC dc, const RECT& update_rect);
};

}  // namespace ui

#endif  // GUI_VIDEO_BITMAP_CONTROL_H_
