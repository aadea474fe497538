/*
 * Shows content larger than the box with the help of up to two scroll bars. Layout places the
 * children in content coordinates and compares the size they need with the view; the excess
 * becomes a bar's scroll range, and a range of 0 means that the bar is not in use. Line and page
 * steps, keys and the wheel end in SetScrollPos, which limits the vertical position, moves the
 * bars, refreshes the pictures and repaints. Painting and hit tests add the scroll position to get
 * from the view to the content. The box owns its bars, which are not among items_.
 */
#include "ui/box/scrollable_box.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "ui/control/scroll_bar.h"
#include "ui/core/window.h"
#include "ui/utils/attribute_parse.h"

namespace ui {

namespace {

// Children this far above or below the view keep their background images.
const int kImageCacheMargin = 730;
// Every this many passes all rows far from the view release their pictures,
// also those that something other than painting decoded (a size measured
// from its picture, say).
const int kImageCacheFullPass = 32;
const int kDefaultLineUnit = 20;
const int kHorizontalLineStep = 8;

// Cleared by the first paint of any scrollable box of the process.
bool g_first_paint_pending = true;

}  // namespace

ScrollableBox::ScrollableBox(Layout* layout) : Box(layout) {}

ScrollableBox::~ScrollableBox() {
  // The line animation scrolls through the vertical bar, so it ends before that bar is deleted.
  StopLineScroll();
  end_player_.Finish();
  delete horizontal_bar_;
  horizontal_bar_ = nullptr;
  delete vertical_bar_;
  vertical_bar_ = nullptr;
}

void ScrollableBox::SetWindowAndParent(Window* window, Box* parent, bool init) {
  if (vertical_bar_) vertical_bar_->SetWindowAndParent(window, this, init);
  if (horizontal_bar_) horizontal_bar_->SetWindowAndParent(window, this, init);
  Box::SetWindowAndParent(window, parent, init);
}

void ScrollableBox::SetPos(RECT rc) {
  if (IsPlacedAt(rc)) return;
  // Read before the layout changes the range. With hold_end_ set, a box at 300 of 300 whose
  // content grows by 50 goes to 350, while one at 299 is not taken to the end.
  bool at_end = false;
  if (hold_end_ && vertical_bar_ && vertical_bar_->GetScrollRange() > 0) {
    at_end = vertical_bar_->GetScrollPos() == vertical_bar_->GetScrollRange();
  }
  SetPosInternally(rc);
  if (at_end && vertical_bar_ && vertical_bar_->GetScrollRange() > 0) {
    ScrollToBottom(false, false);
  }
}

void ScrollableBox::SetPosInternally(RECT rc) {
  // Laid out again where it stands: the row at the top of the view is
  // found now, before its rows move.
  int anchor_top = 0;
  const int scroll_before = GetScrollPos().cy;
  Control* anchor = keep_view_ && ::EqualRect(&rc, &rect_) ? FindViewAnchor(&anchor_top) : nullptr;
  // Control's version, not Box's: the children are arranged below, with room left for the bars.
  Control::SetPos(rc);
  layout_dirty_ = false;
  RECT area = GetPaddingPos();
  if (!items_.empty() && !scroll_bar_float_) {
    // The room for the bars follows from the ranges of the last layout. If the need for a bar has
    // changed, ProcessScrollBar has the box placed again.
    if (vertical_bar_ && vertical_bar_->GetScrollRange() > 0) {
      area.right -= vertical_bar_->GetFixedWidth();
    }
    if (horizontal_bar_ && horizontal_bar_->GetScrollRange() > 0) {
      area.bottom -= horizontal_bar_->GetFixedHeight();
    }
  }
  SIZE required = {0, 0};
  if (!items_.empty()) required = layout_->ArrangeChild(items_, area);
  ProcessVScrollBar(rc, required.cy);
  ProcessHScrollBar(rc, required.cx);
  // Comes last because the new position is limited by the range the bar has just been given.
  if (anchor) KeepViewAnchor(anchor, anchor_top, scroll_before);
}

// Gives null at scroll position 0, so rows added at the very top come into view there. A row
// partly scrolled out counts, as only its bottom edge has to lie below the view's top. The out
// value is written only when a row is found.
Control* ScrollableBox::FindViewAnchor(int* top) const {
  if (!vertical_bar_ || GetScrollPos().cy <= 0) return nullptr;
  const int view_top = rect_.top + layout_->GetPadding().top + GetScrollPos().cy;
  for (Control* child : items_) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT placed = child->GetPos(true);
    // A row added since the last layout has not been placed yet.
    if (::IsRectEmpty(&placed)) continue;
    if (placed.bottom > view_top) {
      *top = placed.top;
      return child;
    }
  }
  return nullptr;
}

void ScrollableBox::KeepViewAnchor(Control* anchor, int top, int scroll_before) {
  if (!vertical_bar_ || vertical_bar_->GetScrollRange() == 0) return;
  // A handler of the layout's resize events may have taken the row away.
  if (std::find(items_.begin(), items_.end(), anchor) == items_.end()) return;
  // If 40 pixels of new rows went in above the anchor, moved is 40 and a scroll position of 60
  // becomes 100, so the anchor keeps its place on screen.
  const int moved = anchor->GetPos(true).top - top;
  // Set from the position before the layout: a layout nested in this one
  // (a bar that came or went) may have moved it already.
  const int wanted = std::min(std::max(scroll_before + moved, 0), vertical_bar_->GetScrollRange());
  const int shift = wanted - vertical_bar_->GetScrollPos();
  if (shift == 0) return;
  // Set on the bar itself: the box's SetScrollPos would also raise the scroll event and let the
  // window shift what it has painted.
  vertical_bar_->SetScrollPos(wanted);
  // A wheel's scrolling under way goes on from where the view now is.
  if (line_player_.IsPlaying()) {
    line_player_.SetStartValue(line_player_.GetStartValue() + shift);
    line_player_.SetEndValue(line_player_.GetEndValue() + shift);
  }
  // What is in view stays, but every row moved within the content.
  Invalidate();
  LoadImageCache();
}

void ScrollableBox::ProcessVScrollBar(RECT rc, int content_height) {
  if (!vertical_bar_) return;
  RECT padding = layout_->GetPadding();
  RECT bar_rect = {rc.right - scroll_bar_padding_.right - vertical_bar_->GetFixedWidth(),
                   rc.top + scroll_bar_padding_.top, rc.right - scroll_bar_padding_.right,
                   rc.bottom - scroll_bar_padding_.bottom};
  ProcessScrollBar(vertical_bar_, bar_rect, rc.bottom - rc.top - padding.top - padding.bottom,
                   content_height);
}

void ScrollableBox::ProcessHScrollBar(RECT rc, int content_width) {
  if (!horizontal_bar_) return;
  RECT padding = layout_->GetPadding();
  RECT bar_rect = {rc.left + scroll_bar_padding_.left,
                   rc.bottom - scroll_bar_padding_.bottom - horizontal_bar_->GetFixedHeight(),
                   rc.right - scroll_bar_padding_.right, rc.bottom - scroll_bar_padding_.bottom};
  ProcessScrollBar(horizontal_bar_, bar_rect, rc.right - rc.left - padding.left - padding.right,
                   content_width);
}

// The range is the part of the content that does not fit: content of 260 in a view of 200 gives
// 60, and positions run from 0 to 60. With no overflow and a range already 0 there is nothing to
// do.
void ScrollableBox::ProcessScrollBar(ScrollBar* bar, const RECT& bar_rect, int view, int content) {
  // A bar that shows or goes, or a scroll position that moves with the
  // range, changes the whole view; a range grown or shrunk past the view
  // changes only the bar's thumb (the rows repaint where they change).
  const int overflow = content - view;
  if (overflow > 0 && bar->GetScrollRange() == 0) {
    // Set before the box is placed again, so that this pass sees a range above 0 and leaves room
    // for the bar.
    bar->SetScrollRange(overflow);
    if (bar->GetScrollPos() != 0) bar->SetScrollPos(0);
    Invalidate();
    // Keeps the nested pass from dropping the bar again. Content that overflows without the bar
    // but fits beside it would otherwise make the bar come and go without end.
    relayout_ = true;
    PlaceAgain();
    relayout_ = false;
    return;
  }
  if (bar->GetScrollRange() == 0) return;
  if (overflow > 0 || relayout_) {
    bar->SetPos(bar_rect);
    if (bar->GetScrollRange() == overflow) return;
    int old_pos = bar->GetScrollPos();
    bar->SetScrollRange(std::abs(overflow));
    bar->Invalidate();
    if (bar->GetScrollRange() == 0) bar->SetScrollPos(0);
    if (bar->GetScrollPos() != old_pos) {
      Invalidate();
      PlaceAgain();
    }
    return;
  }
  // The content fits again: the children get the bar's room back.
  if (bar->GetScrollPos() != 0) bar->SetScrollPos(0);
  bar->SetScrollRange(0);
  Invalidate();
  PlaceAgain();
}

void ScrollableBox::SetMouseEnabled(bool enabled) {
  if (vertical_bar_) vertical_bar_->SetMouseEnabled(enabled);
  if (horizontal_bar_) horizontal_bar_->SetMouseEnabled(enabled);
  Box::SetMouseEnabled(enabled);
}

// The bars are asked first, with the point as it is, because they are painted over the children.
// The children lie in content coordinates, so Box gets this box's scroll position and not the
// offset passed in. In a hit test data points to a POINT, and without mouse_child_ only the bars
// and the box itself can be found.
Control* ScrollableBox::FindControl(FindControlProc proc, LPVOID data, UINT flags, POINT offset) {
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  if (flags & kFindHitTest) {
    if (!::PtInRect(&rect_, *static_cast<POINT*>(data))) return nullptr;
    if (!mouse_child_) {
      Control* found = nullptr;
      if (vertical_bar_) found = vertical_bar_->FindControl(proc, data, flags);
      if (!found && horizontal_bar_) found = horizontal_bar_->FindControl(proc, data, flags);
      if (!found) found = Control::FindControl(proc, data, flags);
      return found;
    }
  }
  if (vertical_bar_) {
    if (Control* found = vertical_bar_->FindControl(proc, data, flags)) return found;
  }
  if (horizontal_bar_) {
    if (Control* found = horizontal_bar_->FindControl(proc, data, flags)) return found;
  }
  SIZE pos = GetScrollPos();
  return Box::FindControl(proc, data, flags, POINT{pos.cx, pos.cy});
}

SIZE ScrollableBox::GetScrollPos() const {
  SIZE pos = {0, 0};
  if (vertical_bar_ && vertical_bar_->GetScrollRange() != 0) {
    pos.cy = vertical_bar_->GetScrollPos();
  }
  if (horizontal_bar_ && horizontal_bar_->GetScrollRange() != 0) {
    pos.cx = horizontal_bar_->GetScrollPos();
  }
  return pos;
}

SIZE ScrollableBox::GetScrollRange() const {
  SIZE range = {0, 0};
  if (vertical_bar_) range.cy = vertical_bar_->GetScrollRange();
  if (horizontal_bar_) range.cx = horizontal_bar_->GetScrollRange();
  return range;
}

void ScrollableBox::StopLineScroll() {
  // Finish is needed to stop the timer, which ResetValues alone would leave running.
  line_player_.Finish();
  line_player_.ResetValues();
}

// The vertical position is cut to the range here, and a request past either end also stops the
// line animation, whose further ticks would only meet the same limit. The horizontal position goes
// to its bar as it is.
void ScrollableBox::SetScrollPos(SIZE pos) {
  const SIZE before = GetScrollPos();
  const SIZE range = GetScrollRange();
  if (pos.cy < 0) {
    pos.cy = 0;
    StopLineScroll();
  } else if (pos.cy > range.cy) {
    pos.cy = range.cy;
    StopLineScroll();
  }
  bool changed = false;
  if (vertical_bar_ && vertical_bar_->GetScrollRange() > 0) {
    int old = vertical_bar_->GetScrollPos();
    vertical_bar_->SetScrollPos(pos.cy);
    // Compares what the bar now holds, not what was asked for: without a real change there is no
    // repaint and no event.
    changed = changed || vertical_bar_->GetScrollPos() != old;
  }
  if (horizontal_bar_ && horizontal_bar_->GetScrollRange() > 0) {
    int old = horizontal_bar_->GetScrollPos();
    horizontal_bar_->SetScrollPos(pos.cx);
    changed = changed || horizontal_bar_->GetScrollPos() != old;
  }
  if (!changed) return;
  LoadImageCache();
  // The window moves what it has painted of the content where it can.
  const SIZE after = GetScrollPos();
  if (!window_ || !window_->ScrollPainted(this, SIZE{after.cx - before.cx, after.cy - before.cy})) {
    Invalidate();
  }
  if (window_) SendEvent(kEventScrollChange);
}

void ScrollableBox::SetScrollPosY(int y) {
  SetScrollPos(SIZE{GetScrollPos().cx, y});
}

void ScrollableBox::LineUp(int step) { LineScroll(step, -1); }

void ScrollableBox::LineDown(int step) { LineScroll(step, 1); }

// A step of -1 means a whole unit, and larger steps are cut to the unit, so a wheel delta of 120
// moves 20 with the default unit.
void ScrollableBox::LineScroll(int step, int direction) {
  const int unit = vertical_scroll_unit_ == 0 ? kDefaultLineUnit : vertical_scroll_unit_;
  if (step == -1 || step > unit) step = unit;
  const int current = GetScrollPos().cy;
  if (direction < 0 ? current < 1 : current >= GetScrollRange().cy) return;
  // Steps during a running animation add to where it was going.
  const int previous_end = line_player_.GetEndValue();
  const bool ahead = direction < 0 ? current >= previous_end : previous_end >= current;
  // On the way from 40 to 60 and now at 50, a step of 20 down aims at 80. A step up finds the old
  // target on the wrong side, counts from 50 and aims at 30.
  const int from = line_player_.IsPlaying() && ahead ? previous_end : current;
  // Clears the old target, so previous_end has to be read before this.
  line_player_.ResetValues();
  line_player_.SetStartValue(current);
  line_player_.SetEndValue(from + direction * step);
  line_player_.SetSpeedUpRatio(0);
  // With no speed-up the motion starts at full speed and slows down in the second half of its
  // time. That time is computed from the factor and grows with the square root of the distance: 20
  // pixels take 47 ms, 80 take 94.
  line_player_.SetSlowDownRatio(0.5);
  line_player_.SetSlowDownFactor(-0.012);
  line_player_.SetTotalMillSeconds(-1);
  line_player_.SetCallback(
      vbase::BindWeakMember(&ScrollableBox::SetScrollPosY, this, std::placeholders::_1));
  line_player_.StartFromBeginning();
}

// A box 200 high with padding of 10 above and below and a horizontal bar of 12 in use has a page
// of 168.
int ScrollableBox::PageHeight() const {
  RECT padding = layout_->GetPadding();
  int page = rect_.bottom - rect_.top - padding.top - padding.bottom;
  if (horizontal_bar_ && horizontal_bar_->GetScrollRange() > 0) {
    page -= horizontal_bar_->GetFixedHeight();
  }
  return page;
}

int ScrollableBox::PageWidth() const {
  RECT padding = layout_->GetPadding();
  return rect_.right - rect_.left - padding.left - padding.right;
}

void ScrollableBox::PageUp() {
  SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx, pos.cy - PageHeight()});
}

void ScrollableBox::PageDown() {
  SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx, pos.cy + PageHeight()});
}

void ScrollableBox::ScrollToTop() { SetScrollPos(SIZE{GetScrollPos().cx, 0}); }

void ScrollableBox::ScrollToBottom(bool rearrange, bool animate) {
  // Brings the range up to date first, so that the end includes rows added since the last layout.
  if (rearrange) SetPosInternally(rect_);
  SIZE range = GetScrollRange();
  SIZE pos = GetScrollPos();
  if (animate && vertical_bar_ && range.cy > 0) {
    // How far the picture on screen is from the end. At position 300 of 500 with no offset it is
    // 200; the offset then starts at -200, so the view still looks like 300 after the jump to 500
    // and glides from there. During such a glide, position 500 with offset -50 gives 50, and the
    // new run goes on from what is shown.
    int distance = end_player_.GetEndValue() + range.cy - pos.cy - render_offset_.y;
    if (distance > 0) PlayRenderOffsetAnimation(-distance);
  }
  SetScrollPos(SIZE{pos.cx, range.cy});
}

void ScrollableBox::PlayRenderOffsetAnimation(int start) {
  end_player_.ResetValues();
  end_player_.SetStartValue(start);
  end_player_.SetEndValue(0);
  // The two ratios add up to 1, so there is no phase of uniform speed.
  end_player_.SetSpeedUpRatio(0.3);
  end_player_.SetSlowDownRatio(0.7);
  end_player_.SetSpeedUpFactor(0.003);
  end_player_.SetTotalMillSeconds(-1);
  // By the factor above, a distance of 100 takes 333 ms. One of 400 would take 666, so its time is
  // cut to 650 and the factor is fitted to that.
  end_player_.SetMaxTotalMillSeconds(650);
  end_player_.SetCallback(
      vbase::BindWeakMember(&Control::SetRenderOffsetY, this, std::placeholders::_1));
  end_player_.StartFromBeginning();
}

void ScrollableBox::LineLeft() {
  SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx - kHorizontalLineStep, pos.cy});
}

void ScrollableBox::LineRight() {
  SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx + kHorizontalLineStep, pos.cy});
}

void ScrollableBox::PageLeft() {
  SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx - PageWidth(), pos.cy});
}

void ScrollableBox::PageRight() {
  SIZE pos = GetScrollPos();
  SetScrollPos(SIZE{pos.cx + PageWidth(), pos.cy});
}

void ScrollableBox::ScrollToLeft() { SetScrollPos(SIZE{0, GetScrollPos().cy}); }

void ScrollableBox::ScrollToRight() {
  SetScrollPos(SIZE{GetScrollRange().cx, GetScrollPos().cy});
}

// Also true when nothing overflows, as position and range are then both 0.
bool ScrollableBox::IsAtEnd() const { return GetScrollPos().cy >= GetScrollRange().cy; }

// Both arguments give the wanted state, so a caller that means one bar has to pass the present
// state of the other, as SetAttribute does. A new bar starts with range 0 and stays out of use
// until a layout finds overflow.
void ScrollableBox::EnableScrollBar(bool vertical, bool horizontal) {
  if (!vertical && vertical_bar_) {
    delete vertical_bar_;
    vertical_bar_ = nullptr;
  } else if (vertical && !vertical_bar_) {
    vertical_bar_ = new ScrollBar();
    vertical_bar_->SetScrollRange(0);
    vertical_bar_->SetOwner(this);
    vertical_bar_->SetWindowAndParent(window_, nullptr, false);
    vertical_bar_->SetClass(L"vscrollbar");
  }
  if (!horizontal && horizontal_bar_) {
    delete horizontal_bar_;
    horizontal_bar_ = nullptr;
  } else if (horizontal && !horizontal_bar_) {
    horizontal_bar_ = new ScrollBar();
    horizontal_bar_->SetHorizontal(true);
    horizontal_bar_->SetScrollRange(0);
    horizontal_bar_->SetOwner(this);
    horizontal_bar_->SetWindowAndParent(window_, nullptr, false);
    horizontal_bar_->SetClass(L"hscrollbar");
  }
  Arrange();
}

void ScrollableBox::HandleEvent(EventArgs& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.type)) {
    if (parent_) {
      parent_->DispatchEvent(event);
    } else {
      Control::HandleEvent(event);
    }
    return;
  }
  auto usable = [](ScrollBar* bar) {
    return bar && bar->GetScrollRange() > 0 && bar->IsEnabled();
  };
  // The vertical bar goes first; keys and the wheel move the view sideways only while it is not
  // usable.
  if (usable(vertical_bar_)) {
    if (event.type == kEventKeyDown) {
      switch (event.key_char) {
        case VK_PRIOR: PageUp(); return;
        case VK_NEXT: PageDown(); return;
        case VK_END: ScrollToBottom(true, true); return;
        case VK_HOME: ScrollToTop(); return;
        case VK_UP: LineUp(-1); return;
        case VK_DOWN: LineDown(-1); return;
        default: break;
      }
    } else if (event.type == kEventMouseScrollWheel) {
      int delta = static_cast<int>(event.wparam);
      if (delta > 0) {
        LineUp(std::abs(delta));
      } else {
        LineDown(std::abs(delta));
      }
      return;
    }
  } else if (usable(horizontal_bar_)) {
    if (event.type == kEventKeyDown) {
      switch (event.key_char) {
        case VK_PRIOR: PageLeft(); return;
        case VK_NEXT: PageRight(); return;
        case VK_END: ScrollToRight(); return;
        case VK_HOME: ScrollToLeft(); return;
        case VK_UP: LineLeft(); return;
        case VK_DOWN: LineRight(); return;
        default: break;
      }
    } else if (event.type == kEventMouseScrollWheel) {
      if (static_cast<int>(event.wparam) > 0) {
        LineLeft();
      } else {
        LineRight();
      }
      return;
    }
  }
  Control::HandleEvent(event);
}

bool ScrollableBox::MouseEnter(EventArgs& event) {
  if (!Control::MouseEnter(event)) return false;
  for (ScrollBar* bar : {vertical_bar_, horizontal_bar_}) {
    if (bar && bar->GetScrollRange() > 0 && bar->IsEnabled() && bar->IsAutoHideScroll()) {
      bar->SetFadeVisible(true);
    }
  }
  return true;
}

bool ScrollableBox::MouseLeave(EventArgs& event) {
  if (!Control::MouseLeave(event)) return false;
  for (ScrollBar* bar : {vertical_bar_, horizontal_bar_}) {
    // Only a thumb in its normal state lets the bar fade out; in another state, such as pressed,
    // the bar stays although the mouse has left the box.
    if (bar && bar->GetScrollRange() > 0 && bar->IsEnabled() && bar->IsAutoHideScroll() &&
        bar->GetThumbState() == kControlStateNormal) {
      bar->SetFadeVisible(false);
    }
  }
  return true;
}

void ScrollableBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"vscrollbar") {
    EnableScrollBar(value == L"true", horizontal_bar_ != nullptr);
  } else if (name == L"vscrollbarstyle") {
    EnableScrollBar(true, horizontal_bar_ != nullptr);
    vertical_bar_->ApplyAttributeList(value);
  } else if (name == L"hscrollbar") {
    EnableScrollBar(vertical_bar_ != nullptr, value == L"true");
  } else if (name == L"hscrollbarstyle") {
    EnableScrollBar(vertical_bar_ != nullptr, true);
    horizontal_bar_->ApplyAttributeList(value);
  } else if (name == L"scrollbarpadding") {
    scroll_bar_padding_ = ParseRectAttribute(value);
  } else if (name == L"vscrollunit") {
    // Text that is no number gives 0, which LineScroll takes as the default unit.
    vertical_scroll_unit_ = static_cast<int>(wcstol(value.c_str(), nullptr, 10));
  } else if (name == L"scrollbarfloat") {
    scroll_bar_float_ = value == L"true";
  } else if (name == L"holdend") {
    hold_end_ = value == L"true";
  } else if (name == L"keepview") {
    keep_view_ = value == L"true";
  } else {
    Box::SetAttribute(name, value);
  }
}

void ScrollableBox::LoadImageCache() {
  SIZE pos = GetScrollPos();
  RECT reference = rect_;
  ::OffsetRect(&reference, pos.cx + render_offset_.x, pos.cy + render_offset_.y);
  // The rectangle is in content coordinates by now: a view from 0 to 400 scrolled to 1000 reaches
  // from 270 to 2130 with the margin.
  reference.top -= kImageCacheMargin;
  reference.bottom += kImageCacheMargin;
  // Releasing walks a row's every control; a long list walks only the rows
  // that may hold pictures again.
  const bool full_pass = ++image_cache_passes_ % kImageCacheFullPass == 0;
  for (Control* child : items_) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    RECT child_rect = child->GetPos(true);
    RECT overlap;
    if (::IntersectRect(&overlap, &reference, &child_rect)) {
      child->LoadBkImageAsync();
      // Marked so that the next pass that finds the row too far away releases its pictures; after
      // that, only full passes visit it until it is marked again.
      child->SetMayHoldImages(true);
    } else if (full_pass || child->MayHoldImages()) {
      child->UnloadBkImage();
      child->SetMayHoldImages(false);
    }
  }
}

void ScrollableBox::Paint(HDC dc, const RECT& update_rect) {
  RECT overlap;
  if (!::IntersectRect(&overlap, &update_rect, &rect_)) return;
  Control::Paint(dc, update_rect);
  const SIZE pos = GetScrollPos();
  RECT shifted_update = update_rect;
  ::OffsetRect(&shifted_update, pos.cx + render_offset_.x, pos.cy + render_offset_.y);
  for (Control* child : items_) {
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      child->PaintWithAlpha(dc, update_rect);
      continue;
    }
    // Skip children wholly outside the view without touching the DC.
    RECT child_rect = child->GetPos(true);
    if (!::IntersectRect(&overlap, &shifted_update, &child_rect)) continue;
    // Children draw in content coordinates, so the DC's origin moves by the scroll position: at
    // scroll 100 a row at 150 comes out at 50. It is put back after each child because floating
    // children and the bars draw unshifted.
    POINT origin;
    ::GetWindowOrgEx(dc, &origin);
    ::SetWindowOrgEx(dc, origin.x + pos.cx, origin.y + pos.cy, nullptr);
    // Painting may decode the row's pictures, so LoadImageCache has to consider the row again once
    // it is far from the view.
    child->SetMayHoldImages(true);
    child->PaintWithAlpha(dc, shifted_update);
    ::SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
  }
  // The bars are painted after the children so that they lie on top of them.
  if (horizontal_bar_ && horizontal_bar_->IsVisible()) {
    horizontal_bar_->PaintWithAlpha(dc, update_rect);
  }
  if (vertical_bar_ && vertical_bar_->IsVisible()) {
    vertical_bar_->PaintWithAlpha(dc, update_rect);
  }
  if (g_first_paint_pending) {
    g_first_paint_pending = false;
    LoadImageCache();
  }
}

}  // namespace ui
