/*
 * Intersects a device context's clip with a plain or rounded rectangle given in logical
 * coordinates, and later selects the earlier clip again. Both generators subtract the window
 * origin, since clip regions are in device units, and pass the shape to Apply, which keeps it and
 * the saved region until RestoreClip or the destructor deletes them.
 */
#include "ui/render/render_clip.h"

namespace ui {

RenderClip::~RenderClip() { RestoreClip(); }

void RenderClip::GenerateClip(HDC dc, bool enabled, const RECT& rc) {
  if (!enabled) return;
  POINT origin = {0, 0};
  ::GetWindowOrgEx(dc, &origin);
  RECT device = {rc.left - origin.x, rc.top - origin.y, rc.right - origin.x,
                 rc.bottom - origin.y};
  Apply(dc, enabled, device, ::CreateRectRgnIndirect(&device));
}

void RenderClip::GenerateRoundClip(HDC dc, int round_width, int round_height, bool enabled,
                                   const RECT& rc) {
  if (!enabled) return;
  POINT origin = {0, 0};
  ::GetWindowOrgEx(dc, &origin);
  RECT device = {rc.left - origin.x, rc.top - origin.y, rc.right - origin.x,
                 rc.bottom - origin.y};
  HRGN round = ::CreateRoundRectRgn(device.left, device.top, device.right + 1, device.bottom + 1,
                                    round_width, round_height);
  Apply(dc, enabled, device, round);
}

void RenderClip::Apply(HDC dc, bool enabled, const RECT& device, HRGN applied) {
  // One object holds one clip at a time: without this, a second call would leak the first call's
  // regions and save the already narrowed clip as the state to return to.
  RestoreClip();
  dc_ = dc;
  enabled_ = enabled;
  // A context without a clip region gets "no clip" back on restore rather
  // than being left clipped to the rectangle.
  saved_region_ = ::CreateRectRgnIndirect(&device);
  if (::GetClipRgn(dc, saved_region_) != 1) {
    ::DeleteObject(saved_region_);
    saved_region_ = nullptr;
  }
  applied_region_ = applied;
  ::ExtSelectClipRgn(dc, applied_region_, RGN_AND);
}

void RenderClip::RestoreClip() {
  if (!enabled_) return;
  ::SelectClipRgn(dc_, saved_region_);
  if (saved_region_) ::DeleteObject(saved_region_);
  ::DeleteObject(applied_region_);
  saved_region_ = nullptr;
  applied_region_ = nullptr;
  enabled_ = false;
}

}  // namespace ui
