#ifndef UI_CORE_LAYOUT_H_
#define UI_CORE_LAYOUT_H_

#include <windows.h>

#include <string>
#include <vector>

namespace ui {

class Box;
class Control;

// Places the children of one box. The base layout places each child freely
// inside the box; the derived layouts flow them in a line, column or grid.
class Layout {
 public:
  Layout() = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  virtual ~Layout() = default;

  void SetOwner(Box* owner) { owner_ = owner; }
  virtual bool SetAttribute(const std::wstring& name, const std::wstring& value);
  // Places the children in |rc|; returns the size they use.
  virtual SIZE ArrangeChild(const std::vector<Control*>& items, RECT rc);
  // The size the children need, padding included.
  virtual SIZE AdjustSizeByChild(const std::vector<Control*>& items, SIZE available);
  virtual RECT GetPadding() const { return padding_; }
  virtual void SetPadding(RECT padding);
  virtual int GetChildMargin() const { return child_margin_; }
  virtual void SetChildMargin(int margin);

  // Places one child inside |rc| by its own size, margin and alignment.
  static SIZE PlaceFreely(Control* control, RECT rc);

 protected:
  struct FlowAxis;
  // The line of HLayout and the column of VLayout: the in-flow children one
  // after the other along |axis|, stretch children sharing the free room.
  SIZE FlowArrange(const std::vector<Control*>& items, RECT rc, FlowAxis axis) const;
  SIZE FlowAdjustSize(const std::vector<Control*>& items, SIZE available, FlowAxis axis) const;

  RECT padding_ = {0, 0, 0, 0};
  int child_margin_ = 0;
  Box* owner_ = nullptr;
};

// Left to right.
class HLayout : public Layout {
 public:
  SIZE ArrangeChild(const std::vector<Control*>& items, RECT rc) override;
  SIZE AdjustSizeByChild(const std::vector<Control*>& items, SIZE available) override;
};

// Top to bottom.
class VLayout : public Layout {
 public:
  SIZE ArrangeChild(const std::vector<Control*>& items, RECT rc) override;
  SIZE AdjustSizeByChild(const std::vector<Control*>& items, SIZE available) override;
};

// A grid of equal columns.
class TileLayout : public Layout {
 public:
  bool SetAttribute(const std::wstring& name, const std::wstring& value) override;
  SIZE ArrangeChild(const std::vector<Control*>& items, RECT rc) override;
  SIZE AdjustSizeByChild(const std::vector<Control*>& items, SIZE available) override;

  int GetColumns() const { return columns_; }
  void SetColumns(int columns);
  SIZE GetItemSize() const { return item_size_; }
  void SetItemSize(SIZE size);

 private:
  int columns_ = 1;
  SIZE item_size_ = {0, 0};
};

}  // namespace ui

#endif  // UI_CORE_LAYOUT_H_
