/*
 * Lays out, paints and operates a scroll bar. Changes of range, position or bounds go through
 * LayoutParts, which computes the rectangles that hit testing and painting share. A mouse press
 * marks a part as pushed, acts once and starts a timer; ScrollTimeHandle then reads the part
 * states to decide whether to drag, step or page, until ReleaseButton cancels the timer. With an
 * owner, steps, pages and drags are sent to the scrollable box; without one they change the bar's
 * own position through SetScrollPos.
 */
#include "ui/control/scroll_bar.h"

#include <algorithm>
#include <cwchar>

#include "ui/animation/timer_manager.h"
#include "ui/box/scrollable_box.h"
#include "ui/core/window.h"

namespace ui {

namespace {

const UINT kRepeatIntervalMs = 50;
// Ticks of the repeat timer before a held button or track starts repeating.
const int kRepeatDelayTicks = 5;

bool IsEmptyRect(const RECT& rc) {
  return rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0;
}

// An entry whose image string is empty counts as having no image.
bool HasImage(StateImage& images, ControlStateType state) {
  return !images[state].image_attribute.image_string.empty();
}

// The image a part shows in |state|, with the fallbacks of the bar's parts.
Image& PickPartImage(StateImage& images, ControlStateType state, bool hot_look) {
  if (state == kControlStateDisabled) {
    return HasImage(images, kControlStateDisabled) ? images[kControlStateDisabled]
                                                   : images[kControlStateNormal];
  }
  // A missing pushed image falls back to the hot one and then to the normal one.
  if (state == kControlStatePushed) {
    if (HasImage(images, kControlStatePushed)) return images[kControlStatePushed];
    if (HasImage(images, kControlStateHot)) return images[kControlStateHot];
    return images[kControlStateNormal];
  }
  // Tested after disabled and pushed, so the hot look can only replace the normal state.
  if (state == kControlStateHot || hot_look) {
    return HasImage(images, kControlStateHot) ? images[kControlStateHot]
                                              : images[kControlStateNormal];
  }
  return images[kControlStateNormal];
}

}  // namespace

ScrollBar::ScrollBar() {
  // A zero thickness for the other direction tells SetHorizontal that nobody has chosen one yet.
  fixed_width_ = 16;
  fixed_height_ = 0;
  float_ = true;
  for (StateImage* images :
       {&bk_images_, &button1_images_, &button2_images_, &thumb_images_, &rail_images_}) {
    images->SetControl(this);
  }
}

// The timer's callback captures this, so a bar destroyed during a press must end its timer.
ScrollBar::~ScrollBar() { repeat_flag_.Cancel(); }

void ScrollBar::SetPos(RECT rc) {
  Control::SetPos(rc);
  // The part rectangles are in window coordinates, so they have to be redone whenever the bar
  // moves, even if its size stays the same.
  LayoutParts();
}

void ScrollBar::LayoutParts() {
  // Worked out along the bar: |a0| and |a1| are the bar's ends, |c0| its
  // cross-axis start, |w| its thickness.
  const RECT& rc = rect_;
  const int w = horizontal_ ? fixed_height_ : fixed_width_;
  const int a0 = horizontal_ ? rc.left : rc.top;
  const int a1 = horizontal_ ? rc.right : rc.bottom;
  const int c0 = horizontal_ ? rc.top : rc.left;
  const int length = a1 - a0;
  // Each visible button takes a square of the bar's thickness off the track.
  const int track = length - (show_button1_ ? w : 0) - (show_button2_ ? w : 0);

  // Along-axis spans of the three parts.
  int b1_start = a0, b1_end = a0, b2_start = a1, b2_end = a1;
  int thumb_start = 0, thumb_end = 0;
  bool has_thumb = false;
  // The thumb needs a track longer than the bar is thick. A bar 16 thick with both buttons
  // therefore shows one only when it is longer than 48.
  if (w < track) {
    if (show_button1_) b1_end = a0 + w;
    if (show_button2_) b2_start = a1 - w;
    has_thumb = true;
    // With no range the thumb fills the whole track, and the division by the range below is
    // avoided.
    if (range_ < 1) {
      thumb_start = b1_end;
      thumb_end = b2_start;
    } else {
      // The thumb's share of the track is the bar's length over range plus length. For a length of
      // 200, a track of 168 and a range of 100 it is 200 * 168 / 300 = 112. The products are taken
      // in 64 bits because they can exceed an int.
      int thumb_length = static_cast<int>(static_cast<long long>(length) * track /
                                          (static_cast<long long>(range_) + length));
      thumb_length = std::max(thumb_length, thumb_min_length_);
      // The thumb travels over what it leaves free of the track. Continuing with a thumb of 112
      // and buttons of 16, position 50 gives 56 * 50 / 100 + 16 = 44, and position 100 gives 72,
      // where the thumb ends at the second button.
      thumb_start = static_cast<int>(static_cast<long long>(track - thumb_length) * scroll_pos_ /
                                     range_) +
                    b1_end;
      // A minimum length greater than the track would push the thumb over the second button, so it
      // is pulled back to end there.
      if (thumb_start + thumb_length > b2_start) thumb_start = b2_start - thumb_length;
      thumb_end = thumb_start + thumb_length;
    }
  } else {
    // Without room for a thumb the buttons shrink to at most half the bar each: a bar 20 long
    // gives them 10 apiece.
    const int half = std::min(w, length / 2);
    if (show_button1_) b1_end = a0 + half;
    if (show_button2_) b2_start = a1 - half;
  }

  // Turns a span along the bar into a rectangle. A hidden part gets no thickness, so PtInRect
  // cannot hit it.
  auto make = [&](int start, int end, bool shown) -> RECT {
    int cross_end = shown ? c0 + w : c0;
    return horizontal_ ? RECT{start, c0, end, cross_end} : RECT{c0, start, cross_end, end};
  };
  button1_rect_ = make(b1_start, b1_end, show_button1_);
  button2_rect_ = make(b2_start, b2_end, show_button2_);
  // An all-zero rectangle is the sign for "no thumb" that Paint looks for.
  thumb_rect_ = has_thumb ? make(thumb_start, thumb_end, true) : RECT{0, 0, 0, 0};
}

void ScrollBar::SetScrollRange(int range) {
  if (range == range_) return;
  // A negative range is stored as 0, and a position beyond the new range is pulled back to its
  // end.
  range_ = std::max(range, 0);
  if (scroll_pos_ > range_) scroll_pos_ = range_;
  // Nothing is left to scroll, so the bar hides. A growing range brings it back only if the bar
  // does not hide automatically.
  if (range <= 0) {
    SetVisible(false);
  } else if (!auto_hide_ && !IsVisible()) {
    SetFadeVisible(true);
  }
  LayoutParts();
}

void ScrollBar::SetScrollPos(int pos) {
  if (pos == scroll_pos_) return;
  // Keeps the position between 0 and the range. This moves only the bar; a drag that should scroll
  // the owner goes through ApplyPosition.
  scroll_pos_ = std::min(std::max(pos, 0), range_);
  LayoutParts();
}

void ScrollBar::SetHorizontal(bool horizontal) {
  if (horizontal == horizontal_) return;
  horizontal_ = horizontal;
  if (horizontal_) {
    // The default thickness is moved to the new direction only if none was set for it; a height
    // given beforehand is kept.
    if (fixed_height_ == 0) {
      fixed_width_ = 0;
      fixed_height_ = 16;
    }
  } else if (fixed_width_ == 0) {
    fixed_width_ = 16;
    fixed_height_ = 0;
  }
  // An owned bar is placed by its box, so the box has to lay itself out again.
  if (owner_) {
    owner_->Arrange();
  } else {
    ArrangeAncestor();
  }
}

void ScrollBar::SetShowButton1(bool show) {
  show_button1_ = show;
  LayoutParts();
}

void ScrollBar::SetShowButton2(bool show) {
  show_button2_ = show;
  LayoutParts();
}

void ScrollBar::SetEnabled(bool enabled) {
  if (enabled != enabled_) {
    enabled_ = enabled;
    if (enabled) {
      state_ = kControlStateNormal;
      hot_alpha_ = 0;
    } else {
      state_ = kControlStateDisabled;
    }
    Invalidate();
  }
  // Done even when the flag has not changed, so a call also clears a hot or pushed look of the
  // parts.
  ControlStateType part = enabled ? kControlStateNormal : kControlStateDisabled;
  button1_state_ = button2_state_ = thumb_state_ = part;
}

Box* ScrollBar::GetHolder() const {
  if (parent_) return parent_;
  return owner_;
}

void ScrollBar::SetVisible(bool visible) {
  if (visible == visible_) return;
  // The effective visibility may depend on more than the flag, so it is compared before and after,
  // and the layout is redone only if it really changed.
  bool was_visible = IsVisible();
  focused_ = false;
  visible_ = visible;
  // A hidden bar must not keep the window's keyboard focus.
  if (!visible && window_ && window_->GetFocus() == this) window_->SetFocus(nullptr);
  if (was_visible != IsVisible()) ArrangeSelf();
}

void ScrollBar::SetFocus() {
  // Focus meant for an owned bar goes to its box.
  if (owner_) {
    static_cast<Control*>(owner_)->SetFocus();
    return;
  }
  Control::SetFocus();
}

bool ScrollBar::MouseEnter(EventArgs& event) {
  if (!Control::MouseEnter(event)) return false;
  // The three parts light up together, whichever one is under the pointer. If the base class
  // refuses the event they stay as they are.
  button1_state_ = button2_state_ = thumb_state_ = kControlStateHot;
  return true;
}

bool ScrollBar::MouseLeave(EventArgs& event) {
  if (!Control::MouseLeave(event)) return false;
  button1_state_ = button2_state_ = thumb_state_ = kControlStateNormal;
  return true;
}

void ScrollBar::PassToOwner(EventArgs& event) {
  if (owner_) static_cast<Control*>(owner_)->DispatchEvent(event);
}

void ScrollBar::StepBack() {
  // The line size counts only for a stand-alone bar; an owner decides for itself how far a line
  // goes.
  if (!owner_) {
    SetScrollPos(scroll_pos_ - line_size_);
  } else if (horizontal_) {
    owner_->LineLeft();
  } else {
    owner_->LineUp(-1);
  }
}

void ScrollBar::StepForward() {
  if (!owner_) {
    SetScrollPos(scroll_pos_ + line_size_);
  } else if (horizontal_) {
    owner_->LineRight();
  } else {
    owner_->LineDown(-1);
  }
}

void ScrollBar::PageBack() {
  if (!owner_) {
    // A stand-alone bar pages by its own full length, buttons included.
    int length = horizontal_ ? rect_.right - rect_.left : rect_.bottom - rect_.top;
    SetScrollPos(scroll_pos_ - length);
  } else if (horizontal_) {
    owner_->PageLeft();
  } else {
    owner_->PageUp();
  }
}

void ScrollBar::PageForward() {
  if (!owner_) {
    int length = horizontal_ ? rect_.right - rect_.left : rect_.bottom - rect_.top;
    SetScrollPos(scroll_pos_ + length);
  } else if (horizontal_) {
    owner_->PageRight();
  } else {
    owner_->PageDown();
  }
}

void ScrollBar::ApplyPosition(int pos) {
  if (!owner_) {
    SetScrollPos(pos);
    return;
  }
  // The owner's position covers both axes, so the other one is read first and passed back
  // unchanged.
  SIZE current = owner_->GetScrollPos();
  if (horizontal_) {
    owner_->SetScrollPos(SIZE{pos, current.cy});
  } else {
    owner_->SetScrollPos(SIZE{current.cx, pos});
  }
}

void ScrollBar::HandleEvent(EventArgs& event) {
  // A bar that does not take the mouse lets its owner handle the mouse events.
  if (!IsMouseEnabled() && IsMouseEvent(event.type)) {
    PassToOwner(event);
    return;
  }
  switch (event.type) {
    // These stop here and are not passed to the owner.
    case kEventInternalSetFocus:
    case kEventInternalKillFocus:
    case kEventInternalMenu:
      return;
    case kEventMouseButtonDown:
    case kEventInternalDoubleClick: {
      if (!IsEnabled()) return;
      drag_offset_ = 0;
      press_ticks_ = 0;
      // The second press of a double click arrives here too, so an earlier timer is ended before a
      // new one starts.
      repeat_flag_.Cancel();
      TimerManager::GetInstance()->AddTimer(repeat_flag_.GetWeakFlag(),
                                            ToWeakCallback([this]() { ScrollTimeHandle(); }),
                                            kRepeatIntervalMs, -1);
      POINT pt = event.mouse_point;
      // The order of the tests matters: buttons first, then the thumb, and whatever remains is the
      // track. Buttons and track act at once here; the timer only adds the repetitions.
      if (::PtInRect(&button1_rect_, pt)) {
        button1_state_ = kControlStatePushed;
        StepBack();
      } else if (::PtInRect(&button2_rect_, pt)) {
        button2_state_ = kControlStatePushed;
        StepForward();
      } else if (::PtInRect(&thumb_rect_, pt)) {
        thumb_state_ = kControlStatePushed;
        mouse_pressed_ = true;
        // The drag is measured from this point and position and not from the previous move, so
        // rounding errors do not add up.
        drag_start_point_ = pt;
        drag_start_pos_ = scroll_pos_;
      } else if (horizontal_ ? pt.x < thumb_rect_.left : pt.y < thumb_rect_.top) {
        PageBack();
      } else {
        PageForward();
      }
      ButtonDown(event);
      return;
    }
    case kEventMouseMove: {
      if (!mouse_pressed_) return;
      int thickness = horizontal_ ? fixed_height_ : fixed_width_;
      // The free length is the distance the thumb can travel: 200 - 112 - 16 - 16 = 56 for the bar
      // in the LayoutParts example.
      int free_length = horizontal_ ? (rect_.right - rect_.left) - (thumb_rect_.right - thumb_rect_.left)
                                    : (rect_.bottom - rect_.top) - (thumb_rect_.bottom - thumb_rect_.top);
      if (show_button1_) free_length -= thickness;
      if (show_button2_) free_length -= thickness;
      // A thumb that fills its track cannot move, and the division below needs a value other than
      // zero.
      if (free_length == 0) return;
      int moved = horizontal_ ? event.mouse_point.x - drag_start_point_.x
                              : event.mouse_point.y - drag_start_point_.y;
      // Converts pixels to scroll units: 14 pixels of 56 with a range of 100 give 25. Only the
      // offset is stored; the next timer tick applies it, which limits how often the owner scrolls
      // during a drag.
      drag_offset_ = static_cast<int>(static_cast<long long>(moved) * range_ / free_length);
      return;
    }
    case kEventMouseButtonUp:
      ReleaseButton(event);
      return;
    case kEventMouseEnter:
      MouseEnter(event);
      PassToOwner(event);
      return;
    case kEventMouseLeave:
      MouseLeave(event);
      PassToOwner(event);
      return;
    case kEventSetCursor:
      if (cursor_type_ == kCursorHand) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      } else if (cursor_type_ == kCursorArrow) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
      } else {
        // Cursor types other than hand and arrow are left to the owner.
        PassToOwner(event);
      }
      return;
    default:
      PassToOwner(event);
      return;
  }
}

void ScrollBar::ReleaseButton(EventArgs& event) {
  // Ends the repetition before anything else, since the steps below may run handlers.
  repeat_flag_.Cancel();
  press_ticks_ = 0;
  drag_offset_ = 0;
  const POINT pt = event.mouse_point;
  if (button1_state_ == kControlStatePushed) {
    button1_state_ = kControlStateNormal;
    Invalidate();
  } else if (button2_state_ == kControlStatePushed) {
    button2_state_ = kControlStateNormal;
    Invalidate();
  } else if (thumb_state_ == kControlStatePushed) {
    // The thumb stays hot if the pointer is still over the bar.
    thumb_state_ = ::PtInRect(&rect_, pt) ? kControlStateHot : kControlStateNormal;
  }
  mouse_pressed_ = false;
  Invalidate();
  // Only a release over the bar counts as a click.
  if (::PtInRect(&rect_, pt)) {
    state_ = kControlStateHot;
    hot_alpha_ = 255;
    Activate();
  } else {
    state_ = kControlStateNormal;
    hot_alpha_ = 0;
  }
  // An auto-hiding bar stays while the pointer is anywhere over the owner, and fades when a drag
  // ends outside it.
  if (owner_ && auto_hide_) {
    RECT owner_rect = static_cast<Control*>(owner_)->GetPos(true);
    if (!::PtInRect(&owner_rect, pt)) SetFadeVisible(false);
  }
}

void ScrollBar::ScrollTimeHandle() {
  ++press_ticks_;
  // A drag is tested before the delay, so the thumb follows the pointer from the first tick.
  if (thumb_state_ == kControlStatePushed) {
    ApplyPosition(drag_start_pos_ + drag_offset_);
    return;
  }
  // Five ticks are skipped and the sixth repeats, which is 6 * 50 = 300 ms after the press.
  if (press_ticks_ <= kRepeatDelayTicks) return;
  if (button1_state_ == kControlStatePushed) {
    StepBack();
    return;
  }
  if (button2_state_ == kControlStatePushed) {
    StepForward();
    return;
  }
  // The window's handle is needed to convert the pointer position from screen to client
  // coordinates.
  if (!window_) return;
  // A held track press pages towards the pointer until the thumb reaches it.
  POINT pt;
  ::GetCursorPos(&pt);
  ::ScreenToClient(window_->GetHWND(), &pt);
  if (horizontal_) {
    // The limits match PtInRect, for which the right and bottom edges lie outside the thumb.
    if (pt.x < thumb_rect_.left) {
      PageBack();
    } else if (pt.x >= thumb_rect_.right) {
      PageForward();
    }
  } else if (pt.y < thumb_rect_.top) {
    PageBack();
  } else if (pt.y >= thumb_rect_.bottom) {
    PageForward();
  }
}

void ScrollBar::SetButton1StateImage(ControlStateType state, const std::wstring& image) {
  button1_images_[state].SetImageString(image);
  Invalidate();
}

void ScrollBar::SetButton2StateImage(ControlStateType state, const std::wstring& image) {
  button2_images_[state].SetImageString(image);
  Invalidate();
}

void ScrollBar::SetThumbStateImage(ControlStateType state, const std::wstring& image) {
  thumb_images_[state].SetImageString(image);
  Invalidate();
}

void ScrollBar::SetRailStateImage(ControlStateType state, const std::wstring& image) {
  rail_images_[state].SetImageString(image);
  Invalidate();
}

void ScrollBar::SetBkStateImage(ControlStateType state, const std::wstring& image) {
  bk_images_[state].SetImageString(image);
  Invalidate();
}

void ScrollBar::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // The index is cast to ControlStateType below, so the order here has to follow that type. The
  // order of kParts has to follow the switch in the same way.
  static const wchar_t* const kStates[] = {L"normal", L"hot", L"pushed", L"disabled"};
  static const wchar_t* const kParts[] = {L"button1", L"button2", L"thumb", L"rail", L"bk"};
  for (int part = 0; part < 5; ++part) {
    for (int i = 0; i < 4; ++i) {
      // Names are built as part, state and "image": "thumbhotimage" matches part 2 with state 1.
      if (name != std::wstring(kParts[part]) + kStates[i] + L"image") continue;
      ControlStateType state = static_cast<ControlStateType>(i);
      switch (part) {
        case 0: SetButton1StateImage(state, value); break;
        case 1: SetButton2StateImage(state, value); break;
        case 2: SetThumbStateImage(state, value); break;
        case 3: SetRailStateImage(state, value); break;
        default: SetBkStateImage(state, value); break;
      }
      return;
    }
  }
  if (name == L"hor") {
    SetHorizontal(value == L"true");
  } else if (name == L"linesize") {
    line_size_ = static_cast<int>(wcstol(value.c_str(), nullptr, 10));
  } else if (name == L"thumbminlength") {
    // Only stored; the thumb takes the new minimum at the next LayoutParts.
    thumb_min_length_ = static_cast<int>(wcstol(value.c_str(), nullptr, 10));
  } else if (name == L"range") {
    SetScrollRange(static_cast<int>(wcstol(value.c_str(), nullptr, 10)));
  } else if (name == L"value") {
    SetScrollPos(static_cast<int>(wcstol(value.c_str(), nullptr, 10)));
  } else if (name == L"showbutton1") {
    SetShowButton1(value == L"true");
  } else if (name == L"showbutton2") {
    SetShowButton2(value == L"true");
  } else if (name == L"autohidescroll") {
    SetAutoHideScroll(value == L"true");
  } else {
    Control::SetAttribute(name, value);
  }
}

// Image destinations are relative to the bar, while part rectangles are in window coordinates. For
// a bar whose corner is at 300,0 a thumb of 300,44,316,156 becomes 0,44,16,156.
std::wstring ScrollBar::DestModifier(const RECT& rc) const {
  wchar_t buffer[96];
  swprintf(buffer, 96, L"dest='%d,%d,%d,%d'", static_cast<int>(rc.left - rect_.left),
           static_cast<int>(rc.top - rect_.top), static_cast<int>(rc.right - rect_.left),
           static_cast<int>(rc.bottom - rect_.top));
  return buffer;
}

void ScrollBar::PaintButton(HDC dc, StateImage& images, ControlStateType state, const RECT& rc) {
  // While the thumb is dragged, buttons in the normal state look hot, so the whole bar appears
  // active.
  bool hot_look = state == kControlStateNormal && thumb_state_ == kControlStatePushed;
  DrawImage(dc, PickPartImage(images, state, hot_look), DestModifier(rc));
}

void ScrollBar::Paint(HDC dc, const RECT& update_rect) {
  if (!::IntersectRect(&paint_rect_, &update_rect, &rect_)) return;
  // Painted from back to front: background, buttons, thumb and last the grip, which would
  // otherwise be covered.
  bk_images_.PaintStatusImage(dc, state_, L"");
  if (show_button1_) PaintButton(dc, button1_images_, button1_state_, button1_rect_);
  if (show_button2_) PaintButton(dc, button2_images_, button2_state_, button2_rect_);
  if (IsEmptyRect(thumb_rect_)) return;
  thumb_images_.PaintStatusImage(dc, thumb_state_, DestModifier(thumb_rect_));
  // The grip: a square of the bar's thickness centred on the thumb.
  RECT rail = thumb_rect_;
  if (horizontal_) {
    int middle = (thumb_rect_.left + thumb_rect_.right) / 2;
    rail.left = middle - fixed_height_ / 2;
    rail.right = rail.left + fixed_height_;
  } else {
    // A thumb from 44 to 156 on a bar 16 thick has its middle at 100, so the grip runs from 92 to
    // 108.
    int middle = (thumb_rect_.top + thumb_rect_.bottom) / 2;
    rail.top = middle - fixed_width_ / 2;
    rail.bottom = rail.top + fixed_width_;
  }
  DrawImage(dc, PickPartImage(rail_images_, thumb_state_, false), DestModifier(rail));
}

}  // namespace ui
