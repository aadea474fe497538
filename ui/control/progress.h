#ifndef UI_CONTROL_PROGRESS_H_
#define UI_CONTROL_PROGRESS_H_

#include <string>

#include "ui/control/label.h"

namespace ui {

// A bar showing a value between a minimum and a maximum as a filled part,
// from the left or from the bottom, with a colour, an image or both.
class Progress : public LabelTemplate<Control> {
 public:
  Progress();

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintStatusImage(HDC dc) override;
  // The filled part, relative to the control's top-left corner.
  virtual RECT GetProgressPos();

  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool horizontal);
  int GetMinValue() const { return min_; }
  void SetMinValue(int value);
  int GetMaxValue() const { return max_; }
  void SetMaxValue(int value);
  double GetValue() const { return value_; }
  void SetValue(double value);
  bool IsStretchForeImage() const { return stretch_fore_image_; }
  void SetStretchForeImage(bool stretch);
  std::wstring GetProgressColor() const { return progress_color_; }
  void SetProgressColor(const std::wstring& color);
  std::wstring GetProgressImage() const { return progress_image_.image_attribute.image_string; }
  void SetProgressImage(const std::wstring& image);

 protected:
  // The range used in divisions: never below 1, even before the first paint
  // has repaired a minimum that is not below the maximum.
  int SafeRange() const { return max_ > min_ ? max_ - min_ : 1; }
  // Repairs the range and clamps the value, as painting does.
  void Normalize();

  bool horizontal_ = true;
  bool stretch_fore_image_ = true;
  int max_ = 100;
  int min_ = 0;
  double value_ = 0.0;
  std::wstring progress_color_;
  Image progress_image_;
};

}  // namespace ui

#endif  // UI_CONTROL_PROGRESS_H_
