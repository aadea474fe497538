#ifndef UI_CONTROL_SLIDER_H_
#define UI_CONTROL_SLIDER_H_

#include <string>

#include "ui/control/progress.h"
#include "ui/core/control_state.h"

namespace ui {

// A progress bar with a thumb that the user drags or clicks, and the wheel as
// a stepper; raises "valuechange" when the user changes the value.
class Slider : public Progress {
 public:
  Slider();

  void HandleEvent(EventArgs& event) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintStatusImage(HDC dc) override;
  RECT GetProgressPos() override;

  // The thumb's rectangle in window coordinates.
  RECT GetThumbRect() const;
  SIZE GetThumbSize() const { return thumb_size_; }
  void SetThumbSize(SIZE size) { thumb_size_ = size; }
  int GetChangeStep() const { return step_; }
  void SetChangeStep(int step) { step_ = step; }
  RECT GetProgressBarPadding() const { return progress_bar_padding_; }
  void SetProgressBarPadding(RECT padding);
  void SetThumbStateImage(ControlStateType state, const std::wstring& image);

 private:
  void SetValueFromPoint(POINT pt);

  SIZE thumb_size_ = {10, 10};
  int step_ = 1;
  StateImage thumb_images_;
  RECT progress_bar_padding_ = {0, 0, 0, 0};
};

}  // namespace ui

#endif  // UI_CONTROL_SLIDER_H_
