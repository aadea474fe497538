#ifndef UI_BOX_SCROLLABLE_BOX_H_
#define UI_BOX_SCROLLABLE_BOX_H_

#include <windows.h>

#include <string>

#include "ui/animation/animation_player.h"
#include "ui/core/box.h"

namespace ui {

class ScrollBar;

// A box whose children may need more room than it has: they are laid out at
// their full size and painted and hit-tested shifted by the scroll position,
// with a vertical and a horizontal scroll bar that the box owns.
class ScrollableBox : public Box {
 public:
  explicit ScrollableBox(Layout* layout = new Layout());
  ~ScrollableBox() override;

  // PlaceHolder / Control / Box
  void SetWindowAndParent(Window* window, Box* parent, bool init) override;
  void SetPos(RECT rc) override;
  void SetMouseEnabled(bool enabled) override;
  Control* FindControl(FindControlProc proc, LPVOID data, UINT flags,
                       POINT offset = POINT{0, 0}) override;
  void HandleEvent(EventArgs& event) override;
  bool MouseEnter(EventArgs& event) override;
  bool MouseLeave(EventArgs& event) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(HDC dc, const RECT& update_rect) override;

  // (horizontal, vertical); 0 for a missing bar or one without range.
  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE pos);
  virtual void SetScrollPosY(int y);
  // |step| -1 takes the vertical scroll unit.
  virtual void LineUp(int step = -1);
  virtual void LineDown(int step = -1);
  virtual void PageUp();
  virtual void PageDown();
  virtual void ScrollToTop();
  virtual void ScrollToBottom(bool rearrange = true, bool animate = false);
  virtual void LineLeft();
  virtual void LineRight();
  virtual void PageLeft();
  virtual void PageRight();
  virtual void ScrollToLeft();
  virtual void ScrollToRight();
  virtual void EnableScrollBar(bool vertical = true, bool horizontal = false);
  virtual ScrollBar* GetVerticalScrollBar() const { return vertical_bar_; }
  virtual ScrollBar* GetHorizontalScrollBar() const { return horizontal_bar_; }
  virtual void ProcessVScrollBar(RECT rc, int content_height);
  virtual void ProcessHScrollBar(RECT rc, int content_width);

  bool IsAtEnd() const;
  int GetVerticalScrollUnit() const { return vertical_scroll_unit_; }
  void SetVerticalScrollUnit(int unit) { vertical_scroll_unit_ = unit; }
  bool IsHoldEnd() const { return hold_end_; }
  void SetHoldEnd(bool hold) { hold_end_ = hold; }
  // Whether a row above the view that changes height (or rows put there)
  // leaves what the view shows where it is, the scroll position following
  // the row at the view's top, instead of shifting it.
  bool IsKeepView() const { return keep_view_; }
  void SetKeepView(bool keep) { keep_view_ = keep; }
  bool IsScrollBarFloat() const { return scroll_bar_float_; }
  void SetScrollBarFloat(bool value) { scroll_bar_float_ = value; }
  RECT GetScrollBarPadding() const { return scroll_bar_padding_; }
  void SetScrollBarPadding(RECT padding) { scroll_bar_padding_ = padding; }
  AnimationPlayer& GetLineScrollPlayer() { return line_player_; }

  void SetPosInternally(RECT rc);
  // Loads the background images of children near the view, releases the rest.
  void LoadImageCache();
  void PlayRenderOffsetAnimation(int start);

 protected:
  // Stops a running line animation and forgets its values.
  void StopLineScroll();
  // Gives |bar| the range by which |content| exceeds |view|, places it at
  // |bar_rect| while it has one, and lays the box out again when the room
  // for the children changes. Both bars follow the same rules.
  void ProcessScrollBar(ScrollBar* bar, const RECT& bar_rect, int view, int content);
  // The first row shown at the top of the scrolled view, and its top; null
  // at the start of the content or without rows placed there.
  Control* FindViewAnchor(int* top) const;
  // Scrolls by as much as |anchor| moved from |top| since the scroll
  // position was |scroll_before|, so that it shows where it did.
  void KeepViewAnchor(Control* anchor, int top, int scroll_before);
  // One animated line step up (-1) or down (+1).
  void LineScroll(int step, int direction);
  // The view's height less a horizontal bar that shows, and its width.
  int PageHeight() const;
  int PageWidth() const;

  ScrollBar* vertical_bar_ = nullptr;
  ScrollBar* horizontal_bar_ = nullptr;
  bool relayout_ = false;
  int vertical_scroll_unit_ = 30;
  bool scroll_bar_float_ = true;
  RECT scroll_bar_padding_ = {0, 0, 0, 0};
  bool hold_end_ = false;
  bool keep_view_ = false;
  AnimationPlayer line_player_;
  AnimationPlayer end_player_;
  int image_cache_passes_ = 0;
};

}  // namespace ui

#endif  // UI_BOX_SCROLLABLE_BOX_H_
