/*
 * Draws a value as a partly filled bar. The setters store what they are given and ask for a
 * repaint; the range and the value are only brought into order by Normalize at the start of
 * painting. PaintStatusImage then takes the filled part from the virtual GetProgressPos and uses
 * it first for the colour and then for the image on top.
 */
#include "ui/control/progress.h"

#include <cwchar>

namespace ui {

Progress::Progress() {
  text_style_ = kTextStyleCenter | kTextStyleSingleLine;
  fixed_height_ = 12;
}

void Progress::SetHorizontal(bool horizontal) {
  horizontal_ = horizontal;
  Invalidate();
}

void Progress::SetMinValue(int value) {
  min_ = value;
  Invalidate();
}

void Progress::SetMaxValue(int value) {
  max_ = value;
  Invalidate();
}

void Progress::SetValue(double value) {
  value_ = value;
  Invalidate();
}

void Progress::SetStretchForeImage(bool stretch) {
  stretch_fore_image_ = stretch;
  Invalidate();
}

void Progress::SetProgressColor(const std::wstring& color) {
  if (color == progress_color_) return;
  progress_color_ = color;
  Invalidate();
}

void Progress::SetProgressImage(const std::wstring& image) {
  progress_image_.SetImageString(image);
  Invalidate();
}

void Progress::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // Parsed ahead of the name tests because three attributes need it. Text that does not start with
  // a number gives 0, and a fraction is cut off, so "12.7" sets 12.
  const int number = static_cast<int>(wcstol(value.c_str(), nullptr, 10));
  if (name == L"hor") {
    bool horizontal = value == L"true";
    if (horizontal != horizontal_) SetHorizontal(horizontal);
  } else if (name == L"min") {
    SetMinValue(number);
  } else if (name == L"max") {
    SetMaxValue(number);
  } else if (name == L"value") {
    SetValue(number);
  } else if (name == L"isstretchfore") {
    bool stretch = value == L"true";
    if (stretch != stretch_fore_image_) SetStretchForeImage(stretch);
  } else if (name == L"progresscolor") {
    size_t begin = 0;
    while (begin < value.size() && value[begin] <= L' ') ++begin;
    // Leading blanks and control characters are dropped, so a blank value leaves an empty string,
    // which turns the colour off.
    SetProgressColor(value.substr(begin));
  } else if (name == L"progressimage") {
    SetProgressImage(value);
  } else {
    LabelTemplate<Control>::SetAttribute(name, value);
  }
}

RECT Progress::GetProgressPos() {
  const int width = rect_.right - rect_.left;
  const int height = rect_.bottom - rect_.top;
  const double range = SafeRange();
  if (horizontal_) {
    // With a width of 200, a range of 0 to 100 and a value of 25 the right edge is 200 * 25 / 100
    // = 50.
    return RECT{0, 0, static_cast<LONG>(width * (value_ - min_) / range), height};
  }
  // The top edge is the height of the unfilled part: with a height of 200 and a value of 25 out of
  // 100 it is 75 * 200 / 100 = 150.
  return RECT{0, static_cast<LONG>((max_ - value_) * height / range), width, height};
}

void Progress::Normalize() {
  // The range is repaired before the value is clamped against it; 100 to 100 becomes 100 to 101.
  if (min_ >= max_) max_ = min_ + 1;
  if (value_ > max_) value_ = max_;
  if (value_ < min_) value_ = min_;
}

void Progress::PaintStatusImage(HDC dc) {
  Normalize();
  RECT filled = GetProgressPos();
  if (!progress_color_.empty()) {
    DWORD color = GlobalResources::GetTextColorValue(progress_color_);
    // A colour value of 0 means there is nothing to fill.
    if (color != 0) {
      RECT rc = rect_;
      if (horizontal_) {
        // The filled part is relative to the control, so it is added to the control's own edge;
        // only this one edge moves.
        rc.right = rc.left + filled.right;
      } else {
        rc.top = rc.top + filled.top;
      }
      RenderHelper::FillColor(dc, rc, color, 255);
    }
  }
  if (progress_image_.image_attribute.image_string.empty()) return;
  wchar_t modifier[160];
  // Stretching fits the image into the filled part. Otherwise source and destination are the same
  // rectangle, so a growing value uncovers more of the image without rescaling it.
  if (stretch_fore_image_) {
    swprintf(modifier, 160, L"dest='%d,%d,%d,%d'", static_cast<int>(filled.left),
             static_cast<int>(filled.top), static_cast<int>(filled.right),
             static_cast<int>(filled.bottom));
  } else {
    swprintf(modifier, 160, L"dest='%d,%d,%d,%d' source='%d,%d,%d,%d'",
             static_cast<int>(filled.left), static_cast<int>(filled.top),
             static_cast<int>(filled.right), static_cast<int>(filled.bottom),
             static_cast<int>(filled.left), static_cast<int>(filled.top),
             static_cast<int>(filled.right), static_cast<int>(filled.bottom));
  }
  DrawImage(dc, progress_image_, modifier, -1);
}

}  // namespace ui
