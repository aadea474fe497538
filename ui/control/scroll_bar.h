/*
 * Declares a scroll bar whose range, position and bounds determine the rectangles of its parts,
 * while its part states record what the mouse is doing. Event handling writes the states, and both
 * the repeat timer and painting read them. A user gives the bar an owner if it is to scroll a box,
 * then sets the range before the position, because positions are clamped to the range.
 */
#ifndef UI_CONTROL_SCROLL_BAR_H_
#define UI_CONTROL_SCROLL_BAR_H_

#include <windows.h>

#include <string>

#include "base/callback/weak_callback.h"
#include "ui/core/control.h"
#include "ui/core/control_state.h"

namespace ui {

class ScrollableBox;

// A scroll bar with two arrow buttons, a draggable thumb with a grip image
// and press-and-hold repetition. An owned bar drives its scrollable box; a
// stand-alone bar only keeps its own position.
class ScrollBar : public Control {
 public:
  ScrollBar();
  ~ScrollBar() override;

  // PlaceHolder / Control
  void SetPos(RECT rc) override;
  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;
  void SetFocus() override;
  bool MouseEnter(EventArgs& event) override;
  bool MouseLeave(EventArgs& event) override;
  void HandleEvent(EventArgs& event) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(HDC dc, const RECT& update_rect) override;

  ScrollableBox* GetOwner() const { return owner_; }
  Box* GetHolder() const override;
  // The pointer is borrowed: the bar does not delete the box, and the box must stay alive as long
  // as it is set here.
  void SetOwner(ScrollableBox* owner) { owner_ = owner; }
  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool horizontal);
  int GetScrollRange() const { return range_; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return scroll_pos_; }
  void SetScrollPos(int pos);
  int GetLineSize() const { return line_size_; }
  // Used only while the bar has no owner.
  void SetLineSize(int size) { line_size_ = size; }
  int GetThumbMinLength() const { return thumb_min_length_; }
  // Does not lay out the parts again; the next change of range, position or bounds does.
  void SetThumbMinLength(int length) { thumb_min_length_ = length; }
  bool IsShowButton1() const { return show_button1_; }
  void SetShowButton1(bool show);
  bool IsShowButton2() const { return show_button2_; }
  void SetShowButton2(bool show);
  bool IsAutoHideScroll() const { return auto_hide_; }
  // Only stored; it is read when the range changes and when the mouse button is released.
  void SetAutoHideScroll(bool hide) { auto_hide_ = hide; }

  void SetButton1StateImage(ControlStateType state, const std::wstring& image);
  void SetButton2StateImage(ControlStateType state, const std::wstring& image);
  void SetThumbStateImage(ControlStateType state, const std::wstring& image);
  void SetRailStateImage(ControlStateType state, const std::wstring& image);
  void SetBkStateImage(ControlStateType state, const std::wstring& image);

  // Part rectangles in window coordinates, and the parts' states.
  RECT GetButton1Rect() const { return button1_rect_; }
  RECT GetButton2Rect() const { return button2_rect_; }
  RECT GetThumbRect() const { return thumb_rect_; }
  ControlStateType GetButton1State() const { return button1_state_; }
  ControlStateType GetButton2State() const { return button2_state_; }
  ControlStateType GetThumbState() const { return thumb_state_; }

  // Runs every 50 ms while the mouse is held on the bar.
  void ScrollTimeHandle();

 private:
  // Must run after a change to anything the part rectangles depend on.
  void LayoutParts();
  void StepBack();
  void StepForward();
  void PageBack();
  void PageForward();
  // Scrolls the owner, or the bar itself if there is none.
  void ApplyPosition(int pos);
  void PassToOwner(EventArgs& event);
  void ReleaseButton(EventArgs& event);
  void PaintButton(HDC dc, StateImage& images, ControlStateType state, const RECT& rc);
  std::wstring DestModifier(const RECT& rc) const;

  bool horizontal_ = false;
  bool show_button1_ = true;
  bool show_button2_ = true;
  bool auto_hide_ = true;
  // The largest scroll position, not the length of the content; the setter keeps it at 0 or above.
  int range_ = 100;
  int scroll_pos_ = 0;
  int line_size_ = 8;
  // In pixels along the bar, applied when the computed thumb would be shorter.
  int thumb_min_length_ = 30;
  // The scroll position at the moment the thumb was pressed.
  int drag_start_pos_ = 0;
  // The drag distance in scroll units, already converted from pixels.
  int drag_offset_ = 0;
  // Timer ticks since the press, compared with the repeat delay.
  int press_ticks_ = 0;
  ScrollableBox* owner_ = nullptr;
  POINT drag_start_point_ = {0, 0};
  RECT button1_rect_ = {0, 0, 0, 0};
  RECT button2_rect_ = {0, 0, 0, 0};
  // All zero while the bar is too short for a thumb.
  RECT thumb_rect_ = {0, 0, 0, 0};
  ControlStateType button1_state_ = kControlStateNormal;
  ControlStateType button2_state_ = kControlStateNormal;
  ControlStateType thumb_state_ = kControlStateNormal;
  StateImage bk_images_;
  StateImage button1_images_;
  StateImage button2_images_;
  StateImage thumb_images_;
  StateImage rail_images_;
  // Controls the lifetime of the repeat timer: cancelled on release, before a new press and on
  // destruction.
  vbase::WeakCallbackFlag repeat_flag_;
};

}  // namespace ui

#endif  // UI_CONTROL_SCROLL_BAR_H_
