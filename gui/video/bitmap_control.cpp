/*
 * Pulls scaled 32-bit frames from a store and copies them into the bitmap the window is painting
 * into. Refresh puts pixels, size and time stamp into the control's fields and invalidates it; a
 * later Paint reads those fields through PaintFrame and draws the children on top. No picture is
 * painted until a Refresh has succeeded, because a new control and a blanked one both have a frame
 * size of zero.
 */
#include "gui/video/bitmap_control.h"

#include <algorithm>
#include <cstring>

#include "module/video/video_frame_store.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// The 32-bit device-independent bitmap selected into |dc|, if any.
bool SelectedDib32(HDC dc, DIBSECTION* section) {
  HGDIOBJ selected = ::GetCurrentObject(dc, OBJ_BITMAP);
  // GetObjectW returns the full DIBSECTION size only for a DIB section. A device-dependent bitmap
  // yields the smaller BITMAP size and is refused, since it has no pixel address to write to.
  if (!selected || ::GetObjectW(selected, sizeof(*section), section) != sizeof(*section))
    return false;
  return section->dsBm.bmBitsPixel == 32 && section->dsBm.bmBits && section->dsBm.bmWidth > 0 &&
         section->dsBm.bmHeight > 0;
}

}  // namespace

BitmapControl::BitmapControl(vel_comp::VideoFrameStore* store) : frame_store(store) {}

BitmapControl::~BitmapControl() = default;

bool BitmapControl::Refresh(Window* window, bool local, bool mirror) {
  if (!frame_store || (!local && account.empty())) return false;
  int width = fit_to_frame ? GetMaxWidth() : rect_.right - rect_.left;
  int height = fit_to_frame ? GetMaxHeight() : rect_.bottom - rect_.top;
  // The cap applies to both ways of choosing the size and bounds the buffer at 4096 x 4096 x 4
  // bytes, which is 64 MiB.
  width = std::min(width, kMaxPictureSide);
  height = std::min(height, kMaxPictureSide);
  if (width < 1 || height < 1) return false;

  paint_window = window;
  // The buffer only grows, so a failed fetch leaves the shown frame whole.
  const size_t needed = static_cast<size_t>(width) * height * 4;
  if (frame_pixels.size() < needed) frame_pixels.resize(needed);
  // A copy of the last stamp goes in, so frame_time moves only on success. Width and height are
  // passed by pointer too, and the values that come back, not the requested ones, become the frame
  // size.
  int64_t stamp = frame_time;
  if (!frame_store->GetVideoFrame(&stamp, reinterpret_cast<uint8_t*>(&frame_pixels[0]),
                                  frame_pixels.size(), &width, &height, mirror, true,
                                  local ? std::string() : account)) {
    return false;
  }
  frame_time = stamp;
  frame_width = width;
  frame_height = height;
  if (fit_to_frame) {
    if (GetFixedWidth() != frame_width) SetFixedWidth(frame_width);
    if (GetFixedHeight() != frame_height) SetFixedHeight(frame_height);
  }
  Invalidate();
  return true;
}

bool BitmapControl::IsRefreshTimeout(int64_t frame_time_ms, int64_t now_ms) {
  // The limit itself still counts as current: a frame stamped 1000 is fine at 2500 and late at
  // 2501.
  return now_ms > frame_time_ms + kRefreshTimeoutMs;
}

bool BitmapControl::IsRefreshTimeout() const {
  return IsRefreshTimeout(frame_time, vel_comp::CurrentTimeMs());
}

void BitmapControl::Blank() {
  // The zero size is what stops PaintFrame; the pixel buffer is kept for the next Refresh to
  // reuse.
  frame_time = 0;
  frame_width = 0;
  frame_height = 0;
  Invalidate();
}

void BitmapControl::Paint(HDC dc, const RECT& update_rect) {
  RECT overlap;
  if (!::IntersectRect(&overlap, &update_rect, &rect_)) return;
  Control::Paint(dc, update_rect);
  // Passing the overlap instead of the update rectangle keeps a frame larger than the control from
  // spilling over its edges.
  PaintFrame(dc, overlap);
  for (Control* child : items_) {
    if (child->IsVisible()) child->PaintWithAlpha(dc, update_rect);
  }
}

void BitmapControl::PaintFrame(HDC dc, const RECT& area) {
  if (frame_width <= 0 || frame_height <= 0 || !paint_window) return;
  const size_t row_bytes = static_cast<size_t>(frame_width) * 4;
  // Never read past the pixels actually held.
  if (frame_pixels.size() / row_bytes < static_cast<size_t>(frame_height)) return;

  // A frame larger than the control gets a negative offset and is cropped on both sides: 300
  // pixels in a control 200 wide start 50 pixels left of it.
  const int left = rect_.left + (rect_.right - rect_.left - frame_width) / 2;
  const int top = rect_.top + (rect_.bottom - rect_.top - frame_height) / 2;
  const RECT frame_rect = {left, top, left + frame_width, top + frame_height};
  RECT copy;
  if (!::IntersectRect(&copy, &frame_rect, &area)) return;

  DIBSECTION section = {};
  // The toolkit paints into a 32-bit bitmap; other targets get no picture.
  if (!SelectedDib32(dc, &section)) return;

  // Logical to device coordinates of the paint bitmap (the window's render
  // offset moves the window origin).
  POINT window_origin = {0, 0}, viewport_origin = {0, 0};
  ::GetWindowOrgEx(dc, &window_origin);
  ::GetViewportOrgEx(dc, &viewport_origin);
  const int dx = viewport_origin.x - window_origin.x;
  const int dy = viewport_origin.y - window_origin.y;
  const int target_width = section.dsBm.bmWidth;
  const int target_height = section.dsBm.bmHeight;
  const bool bottom_up = section.dsBmih.biHeight > 0;
  const size_t stride = static_cast<size_t>(section.dsBm.bmWidthBytes);
  uint8_t* bits = static_cast<uint8_t*>(section.dsBm.bmBits);

  // GDI does not clip direct memory writes, so the span is cut to the bitmap here. With dx = -10,
  // logical column 10 is the first one that exists.
  const int first_x = std::max<int>(copy.left, -dx);
  const int last_x = std::min<int>(copy.right, target_width - dx);
  if (first_x >= last_x) return;
  for (int y = copy.top; y < copy.bottom; ++y) {
    const int device_y = y + dy;
    if (device_y < 0 || device_y >= target_height) continue;
    const int row = bottom_up ? target_height - device_y - 1 : device_y;
    uint8_t* destination = bits + stride * row + static_cast<size_t>(first_x + dx) * 4;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(frame_pixels.data()) +
                            row_bytes * (y - top) + static_cast<size_t>(first_x - left) * 4;
    memcpy(destination, source, static_cast<size_t>(last_x - first_x) * 4);
  }
}

}  // namespace ui
