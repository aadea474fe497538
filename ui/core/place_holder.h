#ifndef UI_CORE_PLACE_HOLDER_H_
#define UI_CORE_PLACE_HOLDER_H_

#include <windows.h>

#include <string>

#include "base/callback/weak_callback.h"

namespace ui {

class Window;
class Box;

// Size values: 0 or more is pixels, kSizeStretch lets the parent's layout
// decide, kSizeAuto makes the control measure itself.
const int kSizeStretch = -1;
const int kSizeAuto = -2;

enum HorAlignType { kHorAlignLeft = 0, kHorAlignCenter = 1, kHorAlignRight = 2 };
enum VerAlignType { kVerAlignTop = 0, kVerAlignCenter = 1, kVerAlignBottom = 2 };

// Base of every node of a window's control tree: name, owner window, parent,
// size constraints, position, alignment, visibility, and the protocol by which
// a node asks for a new layout or a repaint.
class PlaceHolder : public virtual vbase::SupportWeakCallback {
 public:
  PlaceHolder() = default;
  PlaceHolder(const PlaceHolder&) = delete;
  PlaceHolder& operator=(const PlaceHolder&) = delete;
  virtual ~PlaceHolder() = default;

  virtual Window* GetWindow() const { return window_; }
  virtual void SetWindow(Window* window) { window_ = window; }
  virtual void SetWindowAndParent(Window* window, Box* parent, bool init);
  virtual void Init() { DoInit(); }
  virtual void DoInit() {}
  virtual SIZE GetFixedSize(SIZE available);
  virtual bool IsVisible() const { return visible_ && internal_visible_; }
  // The stored rectangle; without |include_shadow| it is moved left and up by
  // the owner window's shadow margin.
  virtual RECT GetPos(bool include_shadow = true) const;
  virtual void SetPos(RECT rc) { rect_ = rc; }
  // Lays the node out again where it is, though nothing inside marked it
  // (its own parts changed, such as a scroll bar's range).
  void PlaceAgain() {
    layout_dirty_ = true;
    SetPos(rect_);
  }
  virtual void Arrange();
  virtual void ArrangeAncestor();
  virtual void Invalidate();
  virtual void ArrangeSelf();

  std::wstring GetName() const { return name_; }
  std::string GetUTF8Name() const;
  void SetName(const std::wstring& name) { name_ = name; }
  void SetUTF8Name(const std::string& name);

  Box* GetParent() const { return parent_; }
  // The box whose layout places this node: its parent, or the box a part
  // without parent belongs to (a scroll bar's owner).
  virtual Box* GetHolder() const { return parent_; }

  int GetFixedWidth() const { return fixed_width_; }
  int GetFixedHeight() const { return fixed_height_; }
  int GetMinWidth() const { return min_width_; }
  int GetMinHeight() const { return min_height_; }
  int GetMaxWidth() const { return max_width_; }
  int GetMaxHeight() const { return max_height_; }
  void SetMinWidth(int width);
  void SetMinHeight(int height);

  HorAlignType GetHorAlignType() const { return hor_align_; }
  VerAlignType GetVerAlignType() const { return ver_align_; }
  void SetHorAlignType(HorAlignType align) { hor_align_ = align; }
  void SetVerAlignType(VerAlignType align) { ver_align_ = align; }

  bool IsFloat() const { return float_; }
  void SetFloat(bool value);
  bool IsReEstimateSize() const { return re_estimate_size_; }
  void SetReEstimateSize(bool value) {
    re_estimate_size_ = value;
    if (value) layout_dirty_ = true;
  }
  bool NeedsArrange() const { return needs_arrange_; }
  // Whether this node, or something inside it, waits to be placed.
  bool HasPendingLayout() const { return layout_dirty_ || needs_arrange_; }
  // Marks this node and every ancestor: placing any of them again, even
  // where it is, must reach this node. Marks stay on hidden nodes, so a
  // change made while hidden is laid out once they show.
  void MarkLayoutDirty();
  bool IsInternalVisible() const { return internal_visible_; }

  // Scroll position of the nearest list box that scrolls this control.
  POINT GetScrollOffset() const;

 protected:
  Window* window_ = nullptr;
  std::wstring name_;
  int fixed_width_ = kSizeStretch;
  int fixed_height_ = kSizeStretch;
  int min_width_ = -1;
  int min_height_ = -1;
  int max_width_ = 9999999;
  int max_height_ = 9999999;
  Box* parent_ = nullptr;
  RECT rect_ = {0, 0, 0, 0};
  HorAlignType hor_align_ = kHorAlignLeft;
  VerAlignType ver_align_ = kVerAlignTop;
  bool float_ = false;
  bool re_estimate_size_ = true;
  bool visible_ = true;
  bool internal_visible_ = true;
  bool needs_arrange_ = true;
  // Placed again where it is, with nothing inside changed since it was last
  // placed: its layout stands, and placing it is skipped.
  bool IsPlacedAt(const RECT& rc) const;
  // Whether laying this node out again, where it is, repaints all of it. A
  // list says no: its rows repaint where they move or change size, and a
  // row removed or hidden where it was, so a row added at the end of a long
  // list paints that row only.
  virtual bool RepaintsWholeWhenArranged() const { return true; }

  // Something in this node asked for a new layout since it was last placed
  // (set up the whole ancestor chain by MarkLayoutDirty).
  bool layout_dirty_ = true;
};

}  // namespace ui

#endif  // UI_CORE_PLACE_HOLDER_H_
