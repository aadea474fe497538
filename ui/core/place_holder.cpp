/*
 * Carries the layout and repaint requests of a control tree node. A size change sets dirty marks
 * on the node and its ancestors, then ArrangeAncestor climbs to the box that has to place its
 * children again, and ArrangeSelf queues that box with the window. IsPlacedAt reads the marks, so
 * that placing an unchanged node at the same rectangle can be skipped.
 */
#include "ui/core/place_holder.h"

#include "ui/core/box.h"
#include "ui/core/window.h"
#include "ui/utils/string_util.h"

namespace ui {

void PlaceHolder::SetWindowAndParent(Window* window, Box* parent, bool init) {
  // Moved into another window or box: placed anew there.
  if (window != window_ || parent != parent_) layout_dirty_ = true;
  window_ = window;
  parent_ = parent;
  // Init runs last so that DoInit finds window_ and parent_ already set.
  if (init && parent) Init();
}

SIZE PlaceHolder::GetFixedSize(SIZE available) { return SIZE{fixed_width_, fixed_height_}; }

RECT PlaceHolder::GetPos(bool include_shadow) const {
  RECT rc = rect_;
  if (!include_shadow && window_) {
    RECT margin = window_->GetShadowMargin();
    ::OffsetRect(&rc, -margin.left, -margin.top);
  }
  return rc;
}

std::string PlaceHolder::GetUTF8Name() const {
  std::string name;
  StringUtil::UTF16ToUTF8(name_, name);
  return name;
}

void PlaceHolder::SetUTF8Name(const std::string& name) {
  std::wstring wide;
  StringUtil::UTF8ToUTF16(name.c_str(), wide);
  name_ = wide;
}

void PlaceHolder::SetMinWidth(int width) {
  if (width < 0 || width == min_width_) return;
  min_width_ = width;
  // A floating node takes no room from its siblings, so it is enough to arrange it alone unless
  // its size is auto.
  if (float_) {
    Arrange();
  } else {
    ArrangeAncestor();
  }
}

void PlaceHolder::SetMinHeight(int height) {
  if (height < 0 || height == min_height_) return;
  min_height_ = height;
  if (float_) {
    Arrange();
  } else {
    ArrangeAncestor();
  }
}

void PlaceHolder::SetFloat(bool value) {
  if (float_ == value) return;
  float_ = value;
  ArrangeAncestor();
}

void PlaceHolder::Arrange() {
  if (fixed_width_ == kSizeAuto || fixed_height_ == kSizeAuto) {
    ArrangeAncestor();
  } else {
    ArrangeSelf();
  }
}

void PlaceHolder::MarkLayoutDirty() {
  layout_dirty_ = true;
  for (PlaceHolder* ancestor = parent_; ancestor; ancestor = ancestor->parent_) {
    ancestor->layout_dirty_ = true;
  }
}

bool PlaceHolder::IsPlacedAt(const RECT& rc) const {
  return window_ && !layout_dirty_ && !needs_arrange_ && ::EqualRect(&rc, &rect_);
}

void PlaceHolder::ArrangeAncestor() {
  re_estimate_size_ = true;
  MarkLayoutDirty();
  if (!window_ || !window_->GetRoot()) {
    if (parent_) {
      parent_->ArrangeSelf();
    } else {
      ArrangeSelf();
    }
    return;
  }
  // Auto-sized ancestors only re-measure; the first fixed one re-arranges.
  Box* ancestor = parent_;
  // For a node in an auto-sized box inside a panel of 300 by 200, the box is marked and the panel
  // arranged. One auto side is enough to climb on.
  while (ancestor && (ancestor->GetFixedWidth() == kSizeAuto ||
                      ancestor->GetFixedHeight() == kSizeAuto)) {
    ancestor->SetReEstimateSize(true);
    ancestor = ancestor->GetParent();
  }
  if (ancestor) {
    ancestor->ArrangeSelf();
  } else {
    window_->GetRoot()->ArrangeSelf();
  }
}

void PlaceHolder::ArrangeSelf() {
  re_estimate_size_ = true;
  MarkLayoutDirty();
  // A hidden node is laid out when it shows, through the marks just set.
  if (!IsVisible()) return;
  needs_arrange_ = true;
  if (RepaintsWholeWhenArranged()) Invalidate();
  if (window_) {
    window_->QueueArrange(this);
    window_->SetArrange(true);
  }
}

void PlaceHolder::Invalidate() {
  if (!IsVisible() || !window_) return;
  // A node at top 500 in a list scrolled by 120 is invalidated at 380, where it appears.
  RECT rc = GetPos(true);
  POINT offset = GetScrollOffset();
  ::OffsetRect(&rc, -offset.x, -offset.y);
  window_->Invalidate(rc);
}

POINT PlaceHolder::GetScrollOffset() const {
  POINT none = {0, 0};
  POINT offset = none;
  // A floating child of the list itself does not scroll with it, so its offset is zero, whatever
  // lists lie further out.
  if (parent_ && float_ && parent_->GetVerticalListScrollPos(&offset)) return none;
  for (Box* ancestor = parent_; ancestor; ancestor = ancestor->GetParent()) {
    if (ancestor->GetVerticalListScrollPos(&offset)) return offset;
  }
  return none;
}

}  // namespace ui
