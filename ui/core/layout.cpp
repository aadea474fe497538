/*
 * Places the children of a box and works out the size the box needs for them. ArrangeChild sets
 * the position of each visible child and returns the extent used; AdjustSizeByChild places nothing
 * and returns a size for the box. The base layout puts its children over the same area, the
 * horizontal and vertical layouts share one flow algorithm through an axis object, and the tile
 * layout fills a grid row by row. Setters store their value and have the owner, once there is one,
 * arrange again.
 */
#include "ui/core/layout.h"

#include <algorithm>
#include <cwchar>

#include "ui/core/box.h"

namespace ui {

namespace {

// The maximum is applied last and so wins over a larger minimum; a negative maximum means no
// limit. With limits 50 and 200, a width of 300 becomes 200 and one of 20 becomes 50.
int ClampWidth(const Control* c, int width) {
  if (width < c->GetMinWidth()) width = c->GetMinWidth();
  if (c->GetMaxWidth() >= 0 && width > c->GetMaxWidth()) width = c->GetMaxWidth();
  return width;
}

// Unlike a maximum width, a maximum height bounds whatever its sign: a
// maximum height of -1 ("stretch") limits the height to -1, which placing
// turns into an empty rectangle.
int ClampHeight(const Control* c, int height) {
  if (height < c->GetMinHeight()) height = c->GetMinHeight();
  if (height > c->GetMaxHeight()) height = c->GetMaxHeight();
  return height;
}

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

// Hidden and floating children take no room in a line or grid.
bool InFlow(const Control* c) { return c->IsVisible() && !c->IsFloat(); }

// Alignment across the flow, shared by both enums (left/top, centre,
// right/bottom).
const int kAlignCenter = 1;
// CrossAlign casts either alignment enum to int for comparison with these two, so both enums must
// keep the same numbering. Other values align to the start.
const int kAlignEnd = 2;

}  // namespace

// Rows and columns are the same flow along a different axis: the main axis
// runs along the line, the cross axis across it.
struct Layout::FlowAxis {
  bool horizontal;

  int Main(SIZE s) const { return horizontal ? s.cx : s.cy; }
  int Cross(SIZE s) const { return horizontal ? s.cy : s.cx; }
  // Turns lengths along and across the line back into width and height: in a column, Size(30, 100)
  // is 100 wide and 30 high.
  SIZE Size(int main, int cross) const {
    return horizontal ? SIZE{main, cross} : SIZE{cross, main};
  }
  int MainStart(const RECT& rc) const { return horizontal ? rc.left : rc.top; }
  int CrossStart(const RECT& rc) const { return horizontal ? rc.top : rc.left; }
  int CrossEnd(const RECT& rc) const { return horizontal ? rc.bottom : rc.right; }
  int MarginBefore(const RECT& m) const { return horizontal ? m.left : m.top; }
  int MarginAfter(const RECT& m) const { return horizontal ? m.right : m.bottom; }
  int CrossMarginBefore(const RECT& m) const { return horizontal ? m.top : m.left; }
  int CrossMarginAfter(const RECT& m) const { return horizontal ? m.bottom : m.right; }
  int ClampMain(const Control* c, int value) const {
    return horizontal ? ClampWidth(c, value) : ClampHeight(c, value);
  }
  int ClampCross(const Control* c, int value) const {
    return horizontal ? ClampHeight(c, value) : ClampWidth(c, value);
  }
  // A row reads the vertical alignment and a column the horizontal one; alignment along the line
  // plays no part in the flow.
  int CrossAlign(const Control* c) const {
    return horizontal ? static_cast<int>(c->GetVerAlignType())
                      : static_cast<int>(c->GetHorAlignType());
  }
  // The rectangle from |main_start| with length |main| along the line and
  // from |cross_start| with length |cross| across it.
  RECT Rect(int main_start, int main, int cross_start, int cross) const {
    return horizontal ? RECT{main_start, cross_start, main_start + main, cross_start + cross}
                      : RECT{cross_start, main_start, cross_start + cross, main_start + main};
  }
};

// True means the name is known, even when its value holds no usable number.
bool Layout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"padding") {
    RECT padding = {0, 0, 0, 0};
    const wchar_t* p = value.c_str();
    LONG* fields[] = {&padding.left, &padding.top, &padding.right, &padding.bottom};
    for (LONG* field : fields) {
      // Fields left out stay 0: "10,5" gives left 10, top 5, right 0 and bottom 0.
      if (!*p) break;
      wchar_t* end = nullptr;
      *field = wcstol(p, &end, 10);
      p = end;
      // Any single character serves as separator. Stepping over it also keeps the parse moving
      // when a field has no digits and wcstol consumed nothing.
      if (*p) ++p;
    }
    SetPadding(padding);
    return true;
  }
  if (name == L"childmargin") {
    SetChildMargin(static_cast<int>(wcstol(value.c_str(), nullptr, 10)));
    return true;
  }
  return false;
}

void Layout::SetPadding(RECT padding) {
  padding_ = padding;
  if (owner_) owner_->Arrange();
}

void Layout::SetChildMargin(int margin) {
  child_margin_ = margin;
  if (owner_) owner_->Arrange();
}

// Positions one child by its own alignment inside rc less its margins and returns its size without
// them. A hidden child keeps its old position and reports no size.
SIZE Layout::PlaceFreely(Control* c, RECT rc) {
  if (!c->IsVisible()) return SIZE{0, 0};
  RECT margin = c->GetMargin();
  RECT area = {rc.left + margin.left, rc.top + margin.top, rc.right - margin.right,
               rc.bottom - margin.bottom};
  int available_width = Width(area);
  int available_height = Height(area);
  SIZE size = c->EstimateSize(SIZE{available_width, available_height});
  // An auto text control whose maxwidth is stretch wraps to the free width.
  if (c->GetFixedWidth() == kSizeAuto && c->GetFixedHeight() == kSizeAuto &&
      c->GetMaxWidth() == kSizeStretch && size.cx > std::max(available_width, 0)) {
    // With 200 free and a first estimate of 350, the width is pinned to 200 so that the second
    // estimate gives the height at that width. Auto is then restored, so that the next arrangement
    // measures afresh.
    c->SetFixedWidth(std::max(available_width, 0), false);
    size = c->EstimateSize(SIZE{available_width, available_height});
    c->SetFixedWidth(kSizeAuto, false);
  }
  int width = size.cx == kSizeStretch ? std::max(available_width, 0) : size.cx;
  // The size must be final before the alignment below, which reckons back from the right edge or
  // the centre.
  width = ClampWidth(c, width);
  int height = size.cy == kSizeStretch ? std::max(available_height, 0) : size.cy;
  height = ClampHeight(c, height);

  int x = area.left;
  if (c->GetHorAlignType() == kHorAlignRight) {
    x = area.right - width;
  } else if (c->GetHorAlignType() == kHorAlignCenter) {
    // In an area from 10 to 110, a width of 40 starts at 10 + 60 / 2 = 40. A width of 140 starts
    // at -10 and overhangs both sides by 20.
    x = area.left + (area.right - width - area.left) / 2;
  }
  int y = area.top;
  if (c->GetVerAlignType() == kVerAlignBottom) {
    y = area.bottom - height;
  } else if (c->GetVerAlignType() == kVerAlignCenter) {
    y = area.top + (area.bottom - height - area.top) / 2;
  }
  c->SetPos(RECT{x, y, x + width, y + height});
  return SIZE{width, height};
}

// The children may overlap. The largest width and the largest height are found separately and can
// come from different children.
SIZE Layout::ArrangeChild(const std::vector<Control*>& items, RECT rc) {
  SIZE used = {0, 0};
  for (Control* c : items) {
    if (!c->IsVisible()) continue;
    SIZE size = PlaceFreely(c, rc);
    used.cx = std::max(used.cx, size.cx);
    used.cy = std::max(used.cy, size.cy);
  }
  return used;
}

SIZE Layout::AdjustSizeByChild(const std::vector<Control*>& items, SIZE available) {
  // Starting this low lets the first visible child set both sizes, even negative ones. With no
  // visible child, the result is -9999 plus the padding.
  SIZE size = {-9999, -9999};
  for (Control* c : items) {
    if (!c->IsVisible()) continue;
    SIZE child = c->EstimateSize(available);
    RECT margin = c->GetMargin();
    int width = ClampWidth(c, child.cx);
    int height = ClampHeight(c, child.cy);
    size.cx = std::max<LONG>(size.cx, margin.left + width + margin.right);
    size.cy = std::max<LONG>(size.cy, margin.top + height + margin.bottom);
  }
  size.cx += padding_.left + padding_.right;
  size.cy += padding_.top + padding_.bottom;
  return size;
}

SIZE HLayout::ArrangeChild(const std::vector<Control*>& items, RECT rc) {
  return FlowArrange(items, rc, FlowAxis{true});
}

SIZE HLayout::AdjustSizeByChild(const std::vector<Control*>& items, SIZE available) {
  return FlowAdjustSize(items, available, FlowAxis{true});
}

SIZE VLayout::ArrangeChild(const std::vector<Control*>& items, RECT rc) {
  return FlowArrange(items, rc, FlowAxis{false});
}

SIZE VLayout::AdjustSizeByChild(const std::vector<Control*>& items, SIZE available) {
  return FlowAdjustSize(items, available, FlowAxis{false});
}

// Works in two passes: the first totals what fixed lengths, margins and gaps take and counts the
// stretching children, the second shares out the rest and places. The whole of rc is used; padding
// is not taken off here.
SIZE Layout::FlowArrange(const std::vector<Control*>& items, RECT rc, FlowAxis axis) const {
  const SIZE extent = {Width(rc), Height(rc)};
  const int main_extent = axis.Main(extent);
  const int cross_extent = axis.Cross(extent);
  int fixed_total = 0;
  int stretch_count = 0;
  int count = 0;
  for (Control* c : items) {
    if (!InFlow(c)) continue;
    const int main = axis.Main(c->EstimateSize(extent));
    const RECT margin = c->GetMargin();
    if (main == kSizeStretch) {
      ++stretch_count;
      // A stretching child adds only its margins, as its length comes from what the others leave.
      fixed_total += axis.MarginBefore(margin) + axis.MarginAfter(margin);
    } else {
      fixed_total += axis.MarginBefore(margin) + axis.ClampMain(c, main) + axis.MarginAfter(margin);
    }
    ++count;
  }
  if (count > 1) fixed_total += child_margin_ * (count - 1);
  int expand = 0;
  int leftover = 0;
  if (stretch_count > 0) {
    // In a line of 301 with one child of 100, two stretching ones and gaps of 5, fixed_total is
    // 110, so expand is 95 and leftover 1: the lengths become 100, 96 and 95. If the fixed part
    // exceeds the line, expand is 0 and leftover negative, so no pixel is handed out.
    expand = std::max(0, (main_extent - fixed_total) / stretch_count);
    leftover = main_extent - expand * stretch_count - fixed_total;
  }

  int position = axis.MainStart(rc);
  int remaining = main_extent;
  int used_main = 0;
  int used_cross = 0;
  for (Control* c : items) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      // A floating child is placed against the whole area and leaves the running position and the
      // used size alone.
      PlaceFreely(c, rc);
      continue;
    }
    const RECT margin = c->GetMargin();
    const int before = axis.MarginBefore(margin);
    const int after = axis.MarginAfter(margin);
    const int cross_before = axis.CrossMarginBefore(margin);
    const int cross_after = axis.CrossMarginAfter(margin);
    remaining -= before;
    // Offers the room still left on the line, whereas the first pass offered the full extent to
    // each child.
    const SIZE size = c->EstimateSize(axis.Size(remaining, cross_extent));
    int main = axis.Main(size);
    if (main == kSizeStretch) {
      main = expand;
      if (leftover > 0) {
        ++main;
        --leftover;
      }
    }
    // Clamping follows the sharing, so length cut off by a maximum is not passed on to other
    // stretching children; the next child just starts earlier.
    main = axis.ClampMain(c, main);
    int cross = axis.Cross(size);
    if (cross == kSizeStretch) cross = cross_extent - cross_before - cross_after;
    // Margins larger than the extent give a negative size. It becomes 0 before the clamp, so a
    // minimum still applies.
    if (cross < 0) cross = 0;
    cross = axis.ClampCross(c, cross);

    int cross_position = axis.CrossStart(rc) + cross_before;
    const int align = axis.CrossAlign(c);
    if (align == kAlignEnd) {
      cross_position = axis.CrossEnd(rc) - cross_after - cross;
    } else if (align == kAlignCenter) {
      // Centres between the margins: with extent 100, size 20 and a margin of 10 before, the
      // offset is (100 - 20 + 10) / 2 = 45, the middle of 10 to 100.
      cross_position = axis.CrossStart(rc) +
                       (axis.CrossEnd(rc) - axis.CrossStart(rc) - cross + cross_before - cross_after) / 2;
    }
    c->SetPos(axis.Rect(position + before, main, cross_position, cross));
    // The position moves on by a gap after the last child too, so used_main is summed apart from
    // it and gets its gaps after the loop.
    position += before + main + after + child_margin_;
    used_main += before + main + after;
    remaining -= main + after + child_margin_;
    used_cross = std::max(used_cross, cross);
  }
  if (count > 1) used_main += child_margin_ * (count - 1);
  return axis.Size(used_main, used_cross);
}

// Floating children do not count here, though they do in the base layout. With no child in the
// flow, the result is the padding alone.
SIZE Layout::FlowAdjustSize(const std::vector<Control*>& items, SIZE available,
                            FlowAxis axis) const {
  int main_total = 0;
  int cross_max = 0;
  int count = 0;
  for (Control* c : items) {
    if (!InFlow(c)) continue;
    const SIZE child = c->EstimateSize(available);
    const RECT margin = c->GetMargin();
    main_total += axis.MarginBefore(margin) + axis.ClampMain(c, axis.Main(child)) +
                  axis.MarginAfter(margin);
    cross_max = std::max(cross_max, axis.CrossMarginBefore(margin) +
                                        axis.ClampCross(c, axis.Cross(child)) +
                                        axis.CrossMarginAfter(margin));
    ++count;
  }
  // Three children of length 40 with a gap of 5 need 120 + 10 = 130.
  if (count >= 2) main_total += child_margin_ * (count - 1);
  SIZE size = axis.Size(main_total, cross_max);
  size.cx += padding_.left + padding_.right;
  size.cy += padding_.top + padding_.bottom;
  return size;
}

bool TileLayout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"itemsize") {
    const wchar_t* p = value.c_str();
    wchar_t* end = nullptr;
    SIZE size = {0, 0};
    size.cx = wcstol(p, &end, 10);
    // Any single character may separate the numbers, as in "120x40" or "120,40"; a lone "120"
    // leaves the height 0.
    if (*end) size.cy = wcstol(end + 1, nullptr, 10);
    SetItemSize(size);
    return true;
  }
  if (name == L"columns") {
    int columns = static_cast<int>(wcstol(value.c_str(), nullptr, 10));
    // Zero, a negative number or text without digits is accepted as handled but changes nothing.
    if (columns > 0) SetColumns(columns);
    return true;
  }
  return Layout::SetAttribute(name, value);
}

void TileLayout::SetColumns(int columns) {
  // The column count is a divisor when arranging and measuring, so it must stay above zero.
  if (columns <= 0) return;
  columns_ = columns;
  if (owner_) owner_->Arrange();
}

void TileLayout::SetItemSize(SIZE size) {
  if (size.cx == item_size_.cx && size.cy == item_size_.cy) return;
  item_size_ = size;
  if (owner_) owner_->Arrange();
}

SIZE TileLayout::ArrangeChild(const std::vector<Control*>& items, RECT rc) {
  const int width = Width(rc);
  if (item_size_.cx > 0) {
    // The item width only decides the number of columns, replacing any count set before: 500 / 120
    // gives 4 columns, whose cells are then 125 wide. An area narrower than one item still gets
    // one column.
    columns_ = width / item_size_.cx;
    if (columns_ == 0) columns_ = 1;
  }
  const int cell = width / columns_;
  // The remaining pixels go one each to the first columns: a width of 503 in 4 columns gives 126,
  // 126, 126 and 125.
  const int extra = width % columns_;
  int x = rc.left;
  int y = rc.top;
  int row_height = 0;
  int tile_index = 0;
  int extra_left = extra;
  int used_height = 0;

  for (size_t i = 0; i < items.size(); ++i) {
    Control* c = items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      PlaceFreely(c, rc);
      continue;
    }
    int tile_right = x + cell;
    if (extra_left > 0) {
      ++tile_right;
      --extra_left;
    }
    if (tile_index % columns_ == 0) {
      // Work out the height of the row that starts here.
      row_height = 0;
      int column = 0;
      int row_x = x;
      // The row's first tile has already taken its extra pixel from extra_left, so it is added
      // back. The look-ahead then uses the same cell widths as the placing loop: with extra 3,
      // extra_left is 2 here and row_extra 3.
      int row_extra = extra_left + (tile_right - x > cell ? 1 : 0);
      for (size_t j = i; j < items.size() && column < columns_; ++j) {
        Control* r = items[j];
        if (!InFlow(r)) continue;
        int right = row_x + cell;
        if (row_extra > 0) {
          ++right;
          --row_extra;
        }
        RECT margin = r->GetMargin();
        int available = right - row_x - margin.left - margin.right;
        if (column == 0 || column == columns_ - 1) {
          available -= child_margin_ / 2;
        } else {
          available -= child_margin_;
        }
        available = ClampWidth(r, available);
        SIZE size = r->EstimateSize(SIZE{available, 9999});
        int h = ClampHeight(r, size.cy);
        // The tallest child, margins included, sets the height of the row.
        row_height = std::max<int>(row_height, margin.top + h + margin.bottom);
        row_x = right;
        ++column;
      }
    }
    RECT margin = c->GetMargin();
    // Half a gap is left on either side of each cell, so a child margin of 10 puts 5 + 5 between
    // neighbours.
    RECT cell_rect = {x + margin.left + child_margin_ / 2, y + margin.top,
                      tile_right - margin.right - child_margin_ / 2, y + row_height};
    SIZE size = c->EstimateSize(SIZE{Width(cell_rect), row_height - margin.top});
    int w = size.cx == kSizeStretch ? Width(cell_rect) : size.cx;
    int h = size.cy == kSizeStretch ? row_height - margin.top : size.cy;
    w = ClampWidth(c, w);
    h = ClampHeight(c, h);
    // Tiles are centred both ways whatever their alignment settings: in a cell from 5 to 120, a
    // width of 60 starts at 65 / 2 = 32.
    int left = (cell_rect.left + cell_rect.right - w) / 2;
    int top = (cell_rect.top + cell_rect.bottom - h) / 2;
    c->SetPos(RECT{left, top, left + w, top + h});
    // Measured to the bottom of the current row, without the gap below it: two rows of 40 with a
    // gap of 6 use 86.
    used_height = y + row_height - rc.top;

    ++tile_index;
    if (tile_index % columns_ == 0) {
      x = rc.left;
      // Each row hands out the extra pixels anew, which keeps the columns aligned from row to row.
      extra_left = extra;
      y += row_height + child_margin_;
      row_height = 0;
    } else {
      x = tile_right;
    }
  }
  return SIZE{width, used_height};
}

SIZE TileLayout::AdjustSizeByChild(const std::vector<Control*>& items, SIZE available) {
  // The qualified call runs Control's own estimate and bypasses an override in the owner's class.
  SIZE size = {owner_ ? owner_->Control::EstimateSize(available).cx : 0, 0};
  if (item_size_.cx > 0 && owner_) {
    columns_ = owner_->GetFixedWidth() / item_size_.cx;
    if (columns_ == 0) columns_ = 1;
  }
  int visible = 0;
  for (Control* c : items) {
    if (c->IsVisible()) ++visible;
  }
  if (visible > 0 && !items.empty()) {
    // Rounds up, so 10 visible children in 4 columns make 3 rows.
    int rows = visible / columns_ + (visible % columns_ ? 1 : 0);
    // Takes the first item's fixed height for every row and estimates no child: 3 rows of 50 with
    // a gap of 6 need 150 + 12 = 162 plus padding.
    size.cy = rows * items[0]->GetFixedHeight() + padding_.top + padding_.bottom +
              child_margin_ * (rows - 1);
  }
  return size;
}

}  // namespace ui
