// The text tool's box: a rich edit over the dragged rectangle, filled white
// inside a dotted frame while the user types.
#ifndef CAPTURE_CAPTURE_TEXT_EDIT_H_
#define CAPTURE_CAPTURE_TEXT_EDIT_H_

#include <windows.h>

#include "ui/richedit/rich_edit.h"

class CCaptureTextEdit : public ui::RichEdit {
 public:
  explicit CCaptureTextEdit(const RECT& rect);
  ~CCaptureTextEdit() override;

  // A focus loss by a click outside the box never reaches the rich edit,
  // so the box keeps its caret while the user works elsewhere.
  void HandleEvent(ui::EventArgs& event) override;
  void Paint(HDC dc, const RECT& update_rect) override;

  const RECT& GetRect() const { return rect_; }
  void SetFrameColor(COLORREF color) { frame_color_ = color; }

 private:
  RECT rect_;
  HBRUSH white_brush_;
  COLORREF frame_color_ = RGB(128, 128, 128);
};

#endif  // CAPTURE_CAPTURE_TEXT_EDIT_H_
