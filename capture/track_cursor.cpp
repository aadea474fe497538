/*
 * Picks the system cursor whose arrows run the way the hit part of a selection frame can be
 * dragged; opposite edges and opposite corners share one.
 */
#include "capture/track_cursor.h"

#include <windows.h>

namespace vel_comp {

void SetTrackCursor(int hit_code) {
  const wchar_t* cursor = IDC_ARROW;
  switch (hit_code) {
    case kTrackMove: cursor = IDC_SIZEALL; break;
    case kTrackLeft:
    case kTrackRight: cursor = IDC_SIZEWE; break;
    case kTrackTop:
    case kTrackBottom: cursor = IDC_SIZENS; break;
    case kTrackTopRight:
    case kTrackBottomLeft: cursor = IDC_SIZENESW; break;
    case kTrackTopLeft:
    case kTrackBottomRight: cursor = IDC_SIZENWSE; break;
    default: break;
  }
  ::SetCursor(::LoadCursorW(nullptr, cursor));
}

}  // namespace vel_comp
