/*
 * Extends the progress bar with a thumb that the mouse can move. The thumb travels over the
 * control's length less its own size; GetProgressPos and GetThumbRect turn the value into
 * positions on that path, and SetValueFromPoint turns a point back into a value, so the three must
 * stay in step. Pressing the thumb starts a drag, moves update the value and repaint, and the
 * release sets the final value and notifies the window.
 */
#include "ui/control/slider.h"

#include <cwchar>

#include "ui/core/window.h"

namespace ui {

namespace {

std::wstring DestModifier(const RECT& rc) {
  wchar_t buffer[96];
  swprintf(buffer, 96, L"dest='%d,%d,%d,%d'", static_cast<int>(rc.left),
           static_cast<int>(rc.top), static_cast<int>(rc.right), static_cast<int>(rc.bottom));
  return buffer;
}

}  // namespace

Slider::Slider() { thumb_images_.SetControl(this); }

RECT Slider::GetProgressPos() {
  const int width = rect_.right - rect_.left;
  const int height = rect_.bottom - rect_.top;
  const double range = SafeRange();
  if (horizontal_) {
    // Ends the fill under the middle of the thumb. With a width of 210, a thumb of 10 and a value
    // of 25 out of 100 this is 200 * 25 / 100 + 5 + 0.5 = 55.5, cut to 55; the half makes the cast
    // round.
    double right = (width - thumb_size_.cx) * (value_ - min_) / range + thumb_size_.cx / 2 + 0.5;
    return RECT{0, 0, static_cast<LONG>(right), height};
  }
  double top = (max_ - value_) * (height - thumb_size_.cy) / range + thumb_size_.cy / 2 + 0.5;
  return RECT{0, static_cast<LONG>(top), width, height};
}

// Returns window coordinates, unlike GetProgressPos, whose result is relative to the control.
RECT Slider::GetThumbRect() const {
  const int width = rect_.right - rect_.left;
  const double range = SafeRange();
  RECT thumb;
  if (horizontal_) {
    thumb.left =
        static_cast<LONG>((width - thumb_size_.cx) * (value_ - min_) / range + rect_.left);
    thumb.top = (rect_.bottom + rect_.top - thumb_size_.cy) / 2;
  } else {
    thumb.left = (rect_.right + rect_.left - thumb_size_.cx) / 2;
    // Large values lie at the top: in a control from 0 to 210 with a thumb of 10, a value of 25
    // out of 100 gives 200 - 200 * 25 / 100 = 150.
    thumb.top = static_cast<LONG>((rect_.bottom - thumb_size_.cy) -
                                  (rect_.bottom - thumb_size_.cy - rect_.top) * (value_ - min_) /
                                      range);
  }
  thumb.right = thumb.left + thumb_size_.cx;
  thumb.bottom = thumb.top + thumb_size_.cy;
  return thumb;
}

void Slider::SetValueFromPoint(POINT pt) {
  const int range = max_ - min_;
  if (horizontal_) {
    const int half = thumb_size_.cx / 2;
    const int track = (rect_.right - rect_.left) - thumb_size_.cx;
    // Within half a thumb of either end the value snaps to the limit, so both limits can be
    // reached exactly.
    if (pt.x >= rect_.right - half) {
      value_ = max_;
    } else if (pt.x <= rect_.left + half) {
      value_ = min_;
    } else if (track > 0) {
      // Reverses the thumb's mapping: in the example above x = 55 gives (55 - 5) * 100 / 200 = 25.
      // The test for a positive track avoids dividing by zero when the thumb is as long as the
      // control.
      value_ = static_cast<double>((pt.x - rect_.left - half) * range) / track + min_;
    }
  } else {
    const int half = thumb_size_.cy / 2;
    const int track = (rect_.bottom - rect_.top) - thumb_size_.cy;
    // Upright sliders run the other way, with the minimum at the bottom.
    if (pt.y >= rect_.bottom - half) {
      value_ = min_;
    } else if (pt.y <= rect_.top + half) {
      value_ = max_;
    } else if (track > 0) {
      value_ = static_cast<double>(range * (rect_.bottom - half - pt.y)) / track + min_;
    }
  }
}

void Slider::HandleEvent(EventArgs& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.type)) {
    if (parent_) {
      parent_->DispatchEvent(event);
    } else {
      Control::HandleEvent(event);
    }
    return;
  }
  switch (event.type) {
    case kEventMouseButtonDown:
    case kEventInternalDoubleClick: {
      if (!IsEnabled()) return;
      POINT pt = event.mouse_point;
      POINT offset = GetScrollOffset();
      pt.x += offset.x;
      pt.y += offset.y;
      RECT thumb = GetThumbRect();
      // Only a press on the thumb starts a drag.
      if (::PtInRect(&thumb, pt)) mouse_pressed_ = true;
      return;
    }
    case kEventMouseButtonUp:
      mouse_pressed_ = false;
      if (IsEnabled()) {
        // Does not ask whether a drag was under way, so a click beside the thumb moves it there on
        // release.
        SetValueFromPoint(event.mouse_point);
        if (window_) window_->SendNotify(this, kEventValueChange);
        Invalidate();
      }
      return;
    case kEventInternalMenu:
      return;
    case kEventMouseScrollWheel:
      // Only the sign counts: one event moves the value by one step, however large the turn.
      if (static_cast<int>(event.wparam) > 0) {
        value_ += step_;
      } else {
        value_ -= step_;
      }
      Invalidate();
      if (window_) window_->SendNotify(this, kEventValueChange);
      return;
    case kEventMouseMove:
      // A drag repaints without notifying the window; the notification follows on release.
      if (mouse_pressed_) {
        SetValueFromPoint(event.mouse_point);
        Invalidate();
      }
      return;
    default:
      Control::HandleEvent(event);
      return;
  }
}

void Slider::SetThumbStateImage(ControlStateType state, const std::wstring& image) {
  thumb_images_[state].SetImageString(image);
  Invalidate();
}

void Slider::SetProgressBarPadding(RECT padding) {
  progress_bar_padding_ = padding;
  ArrangeOrInvalidate();
}

void Slider::SetAttribute(const std::wstring& name, const std::wstring& value) {
  static const wchar_t* const kStates[] = {L"normal", L"hot", L"pushed", L"disabled"};
  for (int i = 0; i < 4; ++i) {
    if (name == std::wstring(L"thumb") + kStates[i] + L"image") {
      // The index becomes the state, so kStates has to keep the order of ControlStateType.
      SetThumbStateImage(static_cast<ControlStateType>(i), value);
      return;
    }
  }
  if (name == L"thumbsize") {
    wchar_t* end = nullptr;
    SIZE size = {0, 0};
    size.cx = wcstol(value.c_str(), &end, 10);
    // Skips the one character that ended the first number: "14,20" gives 14 by 20. With a single
    // number the height stays 0.
    if (end && *end) size.cy = wcstol(end + 1, nullptr, 10);
    thumb_size_ = size;
  } else if (name == L"step") {
    step_ = static_cast<int>(wcstol(value.c_str(), nullptr, 10));
  } else if (name == L"progressbarpadding") {
    SetProgressBarPadding(ParseRectAttribute(value));
  } else {
    Progress::SetAttribute(name, value);
  }
}

void Slider::PaintStatusImage(HDC dc) {
  // The bar is drawn inside the padding; the thumb uses the whole control.
  RECT saved = rect_;
  // The base class reads its bounds from rect_, so the padding is applied to that member for the
  // length of the call.
  rect_.left += progress_bar_padding_.left;
  rect_.top += progress_bar_padding_.top;
  rect_.right -= progress_bar_padding_.right;
  rect_.bottom -= progress_bar_padding_.bottom;
  Progress::PaintStatusImage(dc);
  // Must come before GetThumbRect, which needs the full bounds. The base call has also clamped the
  // value by now, so the thumb is placed from a value within the range.
  rect_ = saved;

  RECT thumb = GetThumbRect();
  ::OffsetRect(&thumb, -rect_.left, -rect_.top);
  std::wstring modifier = DestModifier(thumb);
  // If the pushed image cannot be drawn, the normal one is used instead.
  if (mouse_pressed_ && DrawImage(dc, thumb_images_[kControlStatePushed], modifier, -1)) return;
  DrawImage(dc, thumb_images_[kControlStateNormal], modifier, -1);
}

}  // namespace ui
