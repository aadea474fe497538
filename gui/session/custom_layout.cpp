/*
 * Gives each child the same rectangle and reports the largest width and height found, or zero for
 * an empty list.
 */
#include "gui/session/custom_layout.h"

#include <algorithm>

#include "ui/core/control.h"

namespace vel_comp {

SIZE CustomLayout::ArrangeChild(const std::vector<ui::Control*>& items, RECT rc) {
  SIZE used = {0, 0};
  for (ui::Control* child : items) {
    // Shown only while being placed; the old state returns right after.
    const bool was_visible = child->SetVisibleQuietly(true);
    const SIZE size = PlaceFreely(child, rc);
    child->SetVisibleQuietly(was_visible);
    used.cx = std::max(used.cx, size.cx);
    used.cy = std::max(used.cy, size.cy);
  }
  return used;
}

}  // namespace vel_comp
