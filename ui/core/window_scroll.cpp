// Scrolling by moving pixels: when a scrollable box scrolls, what the
// offscreen bitmap already shows of its content moves with the content, and
// only the strip coming into view, and whatever stays put on top of the box
// (its scroll bar, floating controls), is painted again. A scroll step of a
// long chat list then paints a row or two instead of every row in view.
//
// The picture may only move where moving it gives what a fresh paint would:
// behind the content lie plain fills, nothing clips, shifts, fades or
// animates the box or its ancestors, and they are laid out (rows added at
// the end of a list and laid out at once scroll it by moving; a layout
// still to come inside it repaints what it moves, where it shows then).
// Anywhere else the box is painted whole, as before.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ui/box/scrollable_box.h"
#include "ui/control/label.h"
#include "ui/control/scroll_bar.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// More areas than this left to repaint are merged into their bounding one.
const size_t kMaxScrollRepaints = 8;

const AnimationType kAnimationTypes[] = {
    kAnimationAlpha,          kAnimationHeight,         kAnimationWidth,
    kAnimationHot,            kAnimationInoutXFromLeft, kAnimationInoutXFromRight,
    kAnimationInoutYFromTop,  kAnimationInoutYFromBottom,
};
const ControlStateType kStates[] = {kControlStateNormal, kControlStateHot, kControlStatePushed,
                                    kControlStateDisabled};

RECT Shifted(RECT rc, SIZE delta) {
  ::OffsetRect(&rc, -delta.cx, -delta.cy);
  return rc;
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool IsAnimating(Control* control) {
  AnimationManager& animations = control->GetAnimationManager();
  for (AnimationType type : kAnimationTypes) {
    AnimationPlayer* player = animations.GetAnimationPlayer(type);
    if (player && player->IsPlaying()) return true;
  }
  return false;
}

// Faded, shifted or animated: its picture changes apart from the scroll.
bool ChangesOnItsOwn(Control* control) {
  const POINT offset = control->GetRenderOffset();
  return control->GetAlpha() != 255 || offset.x != 0 || offset.y != 0 || IsAnimating(control);
}

bool HasRoundCorners(Control* control) {
  const SIZE round = control->GetBorderRound();
  return round.cx > 0 || round.cy > 0;
}

// The part of |control| inside its border; the whole control without one.
RECT InsideBorder(Control* control) {
  RECT inner = control->GetPos(true);
  if (control->GetBorderColor().empty()) return inner;
  RECT sizes = control->GetBorderSizes();
  if (sizes.left <= 0 && sizes.top <= 0 && sizes.right <= 0 && sizes.bottom <= 0) {
    const int size = std::max(control->GetBorderSize(), 0);
    sizes = RECT{size, size, size, size};
  }
  inner.left += std::max<LONG>(sizes.left, 0);
  inner.top += std::max<LONG>(sizes.top, 0);
  inner.right -= std::max<LONG>(sizes.right, 0);
  inner.bottom -= std::max<LONG>(sizes.bottom, 0);
  return inner;
}

// Paints anything but plain colour fills of its own: pictures, or a text
// (labels, buttons and options made as boxes).
bool PaintsPictures(Control* control) {
  if (!control->GetBkImage().empty()) return true;
  for (ControlStateType state : kStates) {
    if (!control->GetStateImage(state).empty() || !control->GetForeStateImage(state).empty()) {
      return true;
    }
  }
  return dynamic_cast<LabelTemplate<Box>*>(control) != nullptr;
}

bool FillsOpaque(Control* control) {
  const std::wstring color = control->GetBkColor();
  return !color.empty() && (GlobalResources::GetTextColorValue(color) >> 24) == 255;
}

// Whether the rounded corners of |control| cut into |area|.
bool CornersCut(Control* control, const RECT& area) {
  if (!HasRoundCorners(control)) return false;
  const RECT rc = control->GetPos(true);
  const SIZE round = control->GetBorderRound();
  const RECT inner_x = {rc.left + round.cx, rc.top, rc.right - round.cx, rc.bottom};
  const RECT inner_y = {rc.left, rc.top + round.cy, rc.right, rc.bottom - round.cy};
  return !Contains(inner_x, area) && !Contains(inner_y, area);
}

// The pixels of |area| in a bottom-up 32-bit bitmap moved by -|delta|,
// inside |area|: what would leave it is dropped, what comes in is left as
// it was for the caller to paint.
void MovePixels(DWORD* pixels, int width, int height, const RECT& area, SIZE delta) {
  RECT target;
  const RECT from = Shifted(area, delta);
  if (!::IntersectRect(&target, &area, &from)) return;
  const size_t bytes = static_cast<size_t>(target.right - target.left) * sizeof(DWORD);
  auto row = [&](int y) { return pixels + static_cast<size_t>(height - 1 - y) * width; };
  // Rows are read before they are written over: from below when the content
  // moves up, from above when it moves down.
  const bool upward = delta.cy >= 0;
  for (int i = 0; i < target.bottom - target.top; ++i) {
    const int y = upward ? target.top + i : target.bottom - 1 - i;
    std::memmove(row(y) + target.left, row(y + delta.cy) + target.left + delta.cx, bytes);
  }
}

LONGLONG Area(const RECT& rc) {
  return static_cast<LONGLONG>(rc.right - rc.left) * (rc.bottom - rc.top);
}

// Adds |area| to the areas left to repaint, leaving out what one of them
// already holds; past the limit, the two whose bounds add the least area
// become one.
void AddScrollRepaint(std::vector<RECT>* areas, const RECT& area) {
  if (::IsRectEmpty(&area)) return;
  for (const RECT& held : *areas) {
    if (Contains(held, area)) return;
  }
  areas->erase(std::remove_if(areas->begin(), areas->end(),
                              [&](const RECT& held) { return ::IsRectEmpty(&held) || Contains(area, held); }),
               areas->end());
  areas->push_back(area);
  while (areas->size() > kMaxScrollRepaints) {
    size_t first = 0, second = 1;
    LONGLONG least = -1;
    for (size_t i = 0; i < areas->size(); ++i) {
      for (size_t j = i + 1; j < areas->size(); ++j) {
        RECT bounds;
        ::UnionRect(&bounds, &(*areas)[i], &(*areas)[j]);
        const LONGLONG added = Area(bounds) - Area((*areas)[i]) - Area((*areas)[j]);
        if (least < 0 || added < least) {
          least = added;
          first = i;
          second = j;
        }
      }
    }
    ::UnionRect(&(*areas)[first], &(*areas)[first], &(*areas)[second]);
    areas->erase(areas->begin() + second);
  }
}

}  // namespace

bool Window::ScrollPainted(ScrollableBox* box, SIZE delta) {
  if (!box || !PaintsAreasApart() || !root_ || !offscreen_bitmap_ || !offscreen_bits_) return false;
  if (building_while_painting_ > 0) return false;
  for (Control* laid_out = box; laid_out; laid_out = laid_out->GetParent()) {
    if (laid_out->NeedsArrange()) return false;
  }
  if (render_offset_.x != 0 || render_offset_.y != 0 || !box->IsVisible()) return false;
  DIBSECTION dib = {};
  if (::GetObjectW(offscreen_bitmap_, sizeof(dib), &dib) != sizeof(dib)) return false;
  const int width = dib.dsBm.bmWidth;
  const int height = std::abs(dib.dsBm.bmHeight);
  const RECT client = {0, 0, width, height};

  // The box in the window, clipped as its ancestors clip it; none of them
  // may move, fade or round off what it shows.
  RECT view = box->GetPos(true);
  if (ChangesOnItsOwn(box)) return false;
  // The root is painted as it is: its own alpha, offset and corners belong
  // to the window's fade and shadow, not to what it shows.
  for (Box* ancestor = box->GetParent(); ancestor; ancestor = ancestor->GetParent()) {
    const RECT rc = ancestor->GetPos(true);
    if (!ancestor->IsVisible() || (ancestor != root_ && ChangesOnItsOwn(ancestor)) ||
        !::IntersectRect(&view, &view, &rc)) {
      return false;
    }
    auto* scrolled = dynamic_cast<ScrollableBox*>(ancestor);
    if (scrolled && (scrolled->GetScrollPos().cx != 0 || scrolled->GetScrollPos().cy != 0)) return false;
  }
  if (!::IntersectRect(&view, &view, &client)) return false;
  for (Control* layer = box; layer && layer != root_; layer = layer->GetParent()) {
    if (CornersCut(layer, view)) return false;
  }
  if (std::abs(delta.cx) >= view.right - view.left || std::abs(delta.cy) >= view.bottom - view.top) {
    return false;
  }

  // What shows behind the content must look alike all over the view: plain
  // fills down to the first opaque one, with nothing else painted before the
  // box inside the view.
  for (Control* layer = box; layer; layer = layer->GetParent()) {
    if (PaintsPictures(layer) || !Contains(InsideBorder(layer), view)) return false;
    if (FillsOpaque(layer)) break;
    Box* parent = layer->GetParent();
    if (!parent) break;
    for (int i = 0, index = parent->GetItemIndex(layer); i < index; ++i) {
      Control* sibling = parent->GetItemAt(i);
      RECT overlap, rc = sibling->GetPos(true);
      if (sibling->IsVisible() && ::IntersectRect(&overlap, &rc, &view)) return false;
    }
  }

  std::vector<RECT> repaint;
  // What stays put on top of the content: the box's floating children and
  // scroll bars, and whatever its ancestors paint after it. Their pixels
  // moved with the content, so both places are painted again.
  auto stays_on_top = [&](Control* control) {
    if (!control || !control->IsVisible()) return;
    const RECT rc = control->GetPos(true);
    RECT both;
    if (!::IntersectRect(&both, &rc, &view)) return;
    const RECT moved = Shifted(rc, delta);
    ::UnionRect(&both, &rc, &moved);
    if (::IntersectRect(&both, &both, &view)) repaint.push_back(both);
  };
  auto bars_of = [&](ScrollableBox* scrolled) {
    stays_on_top(scrolled->GetVerticalScrollBar());
    stays_on_top(scrolled->GetHorizontalScrollBar());
  };
  for (int i = 0; i < box->GetCount(); ++i) {
    Control* child = box->GetItemAt(i);
    if (child->IsFloat()) stays_on_top(child);
  }
  bars_of(box);
  for (Control* layer = box; Box* parent = layer->GetParent(); layer = parent) {
    for (int i = parent->GetItemIndex(layer) + 1; i < parent->GetCount(); ++i) {
      stays_on_top(parent->GetItemAt(i));
    }
    if (auto* scrolled = dynamic_cast<ScrollableBox*>(parent)) bars_of(scrolled);
  }

  // Stale pixels not painted yet move with the content.
  RECT stale;
  if (::IntersectRect(&stale, &pending_invalid_, &view)) {
    const RECT moved = Shifted(stale, delta);
    if (::IntersectRect(&stale, &moved, &view)) repaint.push_back(stale);
  }
  for (size_t i = 0; i < scroll_repaint_.size(); ++i) {
    RECT& area = scroll_repaint_[i];
    if (!::IntersectRect(&stale, &area, &view)) continue;
    RECT moved = Shifted(stale, delta);
    if (!::IntersectRect(&moved, &moved, &view)) moved = RECT{0, 0, 0, 0};
    if (Contains(view, area)) {
      area = moved;
    } else if (!::IsRectEmpty(&moved)) {
      repaint.push_back(moved);
    }
  }
  // The strips coming into view.
  if (delta.cy > 0) repaint.push_back(RECT{view.left, view.bottom - delta.cy, view.right, view.bottom});
  if (delta.cy < 0) repaint.push_back(RECT{view.left, view.top, view.right, view.top - delta.cy});
  if (delta.cx > 0) repaint.push_back(RECT{view.right - delta.cx, view.top, view.right, view.bottom});
  if (delta.cx < 0) repaint.push_back(RECT{view.left, view.top, view.left - delta.cx, view.bottom});

  MovePixels(static_cast<DWORD*>(offscreen_bits_), width, height, view, delta);
  ::UnionRect(&scroll_moved_, &scroll_moved_, &view);
  for (const RECT& area : repaint) AddScrollRepaint(&scroll_repaint_, area);
  RequestPaint();
  return true;
}

void Window::AddRepaintArea(const RECT& area) { AddScrollRepaint(&scroll_repaint_, area); }

void Window::PaintScrolledAreas(const RECT& update, RECT* presented, std::vector<RECT>* painted) {
  std::vector<RECT> areas;
  areas.swap(scroll_repaint_);
  const RECT moved = scroll_moved_;
  scroll_moved_ = RECT{0, 0, 0, 0};
  if (areas.empty() && ::IsRectEmpty(&moved)) return;
  RECT client;
  ::GetClientRect(hwnd_, &client);
  RECT shown;
  if (::IntersectRect(&shown, &moved, &client)) {
    ::UnionRect(presented, presented, &shown);
    painted->push_back(shown);
  }
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  DWORD* pixels = static_cast<DWORD*>(offscreen_bits_);
  POINT origin;
  ::GetWindowOrgEx(offscreen_dc_, &origin);
  for (RECT area : areas) {
    if (!::IntersectRect(&area, &area, &client) || Contains(update, area)) continue;
    for (int y = area.top; y < area.bottom; ++y) {
      DWORD* row = pixels + static_cast<size_t>(height - 1 - y) * width;
      std::fill(row + area.left, row + area.right, 0u);
    }
    RECT device_area = area;
    ::OffsetRect(&device_area, -origin.x, -origin.y);
    HRGN region = ::CreateRectRgnIndirect(&device_area);
    ::SelectClipRgn(offscreen_dc_, region);
    ::DeleteObject(region);
    ::SetWindowOrgEx(offscreen_dc_, origin.x + render_offset_.x, origin.y + render_offset_.y, nullptr);
    root_->Paint(offscreen_dc_, area);
    ::SetWindowOrgEx(offscreen_dc_, origin.x, origin.y, nullptr);
    RepairAlpha(area);
    ::UnionRect(presented, presented, &area);
    if (!Contains(shown, area)) painted->push_back(area);
  }
}

}  // namespace ui
