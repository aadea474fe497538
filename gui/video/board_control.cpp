/*
 * Turns mouse input into strokes and outgoing operations, and incoming operations into the peer's
 * strokes. A stroke is open while it grows, then moves to its side's list; PaintBoard draws what
 * is new into a cached bitmap and copies that to the window. Ink cannot be taken out of the
 * bitmap, so undo, clearing and a change of visible sides discard it, and the next paint rebuilds
 * it from the lists. Strokes are raw owning pointers, each held in one place at a time.
 */
#include "gui/video/board_control.h"

#include <algorithm>

#include <cstring>

namespace ui {

namespace {

bool ShowsOwn(int show_type) { return show_type == BoardControl::kBothSides || show_type == BoardControl::kOwnSide; }
bool ShowsPeer(int show_type) { return show_type == BoardControl::kBothSides || show_type == BoardControl::kPeerSide; }

}  // namespace

BoardControl::BoardControl() = default;

BoardControl::~BoardControl() {
  // The stroke pointers and the GDI bitmap have no owner that would free them by itself.
  ReleaseAllDrawUnits(kBothSides);
  draw_op_callback_ = nullptr;
}

DrawSinglePen* BoardControl::NewStroke(POINT point) const {
  // Strokes live in board pixels with the origin at the board's corner, so the bounds start at 0,0
  // whatever the control's place in the window.
  const RECT bounds = {0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
  DrawSinglePen* stroke = new DrawSinglePen(point.x, point.y, bounds);
  stroke->set_gdiplus(false);  // plain lines, black and 2 pixels wide
  return stroke;
}

void BoardControl::Send(int type, POINT point) {
  if (!draw_op_callback_) return;
  DrawOpInfo op;
  op.type = type;
  const int width = rect_.right - rect_.left;
  const int height = rect_.bottom - rect_.top;
  // Only start, move and end carry a position; other types keep 0,0. On a board of 200 x 100, the
  // point 50,25 goes out as 0.25,0.25. An empty board also sends zeros, which avoids a division by
  // zero.
  if (type <= kDrawOpEnd && width > 0 && height > 0) {
    op.x = static_cast<float>(static_cast<double>(point.x) / width);
    op.y = static_cast<float>(static_cast<double>(point.y) / height);
  }
  draw_op_callback_(op);
}

bool BoardControl::OnLButtonDown(int x, int y) {
  const POINT window_point = {x, y};
  if (!::PtInRect(&rect_, window_point)) return false;
  const POINT point = {x - rect_.left, y - rect_.top};
  drawing = true;
  delete own_open_;
  own_open_ = NewStroke(point);
  Send(kDrawOpStart, point);
  return true;
}

void BoardControl::OnMouseMove(POINT point) {
  // A point that SetPoint turns down causes neither a repaint nor a message, so the peer gets just
  // the moves that changed the stroke.
  if (!own_open_ || !own_open_->SetPoint(point.x, point.y)) return;
  Invalidate();
  Send(kDrawOpMove, point);
}

void BoardControl::OnLButtonUp(POINT point) {
  if (!own_open_) return;
  own_open_->SetPoint(point.x, point.y);
  // Ownership passes to the list before own_open_ is cleared. The finished stroke makes the undone
  // ones obsolete, so they are deleted.
  own_strokes_.push_back(own_open_);
  own_open_ = nullptr;
  DeleteAll(&own_undone_);
  drawing = false;
  Invalidate();
  Send(kDrawOpEnd, point);
}

bool BoardControl::Undo() {
  if (own_strokes_.empty()) return false;
  // The stroke is already inked into the bitmap, so the next paint has to redraw the remaining
  // ones on white.
  DiscardBitmap();
  own_undone_.push_back(own_strokes_.back());
  own_strokes_.pop_back();
  Invalidate();
  Send(kDrawOpUndo, POINT{0, 0});
  return true;
}

bool BoardControl::PeerUndo() {
  if (peer_pending_.empty() && peer_drawn_.empty()) return false;
  DiscardBitmap();
  // Pending strokes are newer than drawn ones, so the last stroke is sought there first. A stroke
  // still open is not touched.
  std::vector<DrawSinglePen*>& from = peer_pending_.empty() ? peer_drawn_ : peer_pending_;
  // Gives the stroke's points back to the budget that ApplyDrawOps checks; the minimum keeps the
  // unsigned count from wrapping below zero.
  peer_points_ -= std::min(peer_points_, from.back()->points().size());
  delete from.back();
  from.pop_back();
  Invalidate();
  return true;
}

void BoardControl::DeleteAll(std::vector<DrawSinglePen*>* strokes) {
  for (DrawSinglePen* stroke : *strokes) delete stroke;
  strokes->clear();
}

void BoardControl::ReleaseAllDrawUnits(int side) {
  if (side == kBothSides || side == kOwnSide) {
    DeleteAll(&own_strokes_);
    DeleteAll(&own_undone_);
    delete own_open_;
    own_open_ = nullptr;
    drawing = false;
  }
  if (side == kBothSides || side == kPeerSide) {
    DeleteAll(&peer_drawn_);
    DeleteAll(&peer_pending_);
    delete peer_open_;
    peer_open_ = nullptr;
    peer_points_ = 0;
  }
  DiscardBitmap();
}

void BoardControl::ApplyDrawOps(const std::list<DrawOpInfo>& ops) {
  bool changed = false;
  const int width = rect_.right - rect_.left;
  const int height = rect_.bottom - rect_.top;
  for (const DrawOpInfo& op : ops) {
    // The peer's fractions are pinned before they become pixels.
    const POINT point = {BoardPixel(op.x, width), BoardPixel(op.y, height)};
    const bool pen = op.type == kDrawOpStart || op.type == kDrawOpMove || op.type == kDrawOpEnd;
    // At the limit pen operations are dropped, but undo and clears still get through and can make
    // room again.
    if (pen && peer_points_ >= kMaxPeerPenPoints) continue;
    switch (op.type) {
      case kDrawOpStart:
        // A start without a preceding end closes the open stroke instead of losing it.
        if (peer_open_) peer_pending_.push_back(peer_open_);
        peer_open_ = NewStroke(point);
        ++peer_points_;
        changed = true;
        break;
      case kDrawOpMove:
        if (peer_open_ && peer_open_->SetPoint(point.x, point.y)) {
          ++peer_points_;
          changed = true;
        }
        break;
      case kDrawOpEnd:
        if (!peer_open_) break;
        if (peer_open_->SetPoint(point.x, point.y)) ++peer_points_;
        peer_pending_.push_back(peer_open_);
        peer_open_ = nullptr;
        changed = true;
        break;
      case kDrawOpUndo:
        if (PeerUndo()) changed = true;
        break;
      case kDrawOpClearAll:
        ReleaseAllDrawUnits(kBothSides);
        changed = true;
        // The answer makes the receiver delete its peer side, that is, the strokes this side had
        // drawn. Since clear-own is not answered in turn, the exchange ends there.
        Send(kDrawOpClearOwn, POINT{0, 0});
        break;
      case kDrawOpClearOwn:
        ReleaseAllDrawUnits(kPeerSide);
        changed = true;
        break;
      default:
        break;
    }
  }
  if (changed) Invalidate();
}

void BoardControl::SetShowType(int show_type) {
  show_type_ = show_type;
  DiscardBitmap();
  Invalidate();
}

void BoardControl::DiscardBitmap() {
  if (bitmap_) ::DeleteObject(bitmap_);
  bitmap_ = nullptr;
  bitmap_size_ = SIZE{0, 0};
  // Open strokes are rendered incrementally, so they must start again from their first point on
  // the new bitmap. Finished strokes need no reset, as the rebuild renders them in full.
  if (own_open_) own_open_->ResetDrawPos();
  if (peer_open_) peer_open_->ResetDrawPos();
}

void BoardControl::RenderStroke(HDC dc, DrawSinglePen* stroke, bool incremental) {
  const uint32_t rgb = stroke->color();
  // The stroke colour is 0xRRGGBB while a COLORREF has red in the low byte: 0xFF0000 becomes
  // 0x0000FF.
  HPEN pen = ::CreatePen(PS_SOLID, stroke->width(),
                         RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  HGDIOBJ old = ::SelectObject(dc, pen);
  stroke->Render(dc, nullptr, incremental);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

void BoardControl::PaintBoard(HDC dc) {
  HDC memory = ::CreateCompatibleDC(dc);
  if (!memory) return;
  // Without a bitmap, a white one is made and the strokes already drawn are replayed in full; the
  // code after this block then adds what is new in either case.
  if (!bitmap_) {
    const int width = rect_.right - rect_.left;
    const int height = rect_.bottom - rect_.top;
    if (width <= 0 || height <= 0) {
      ::DeleteDC(memory);
      return;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // 32-bit rows need no padding, so 200 x 100 pixels take exactly 80000 bytes. The fill below
    // relies on this size.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * height * 4;
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_ || !bits) {
      if (bitmap_) ::DeleteObject(bitmap_);
      bitmap_ = nullptr;
      ::DeleteDC(memory);
      return;
    }
    bitmap_size_ = SIZE{width, height};
    memset(bits, 0xFF, info.bmiHeader.biSizeImage);  // white
    HGDIOBJ old = ::SelectObject(memory, bitmap_);
    if (ShowsPeer(show_type_)) {
      for (DrawSinglePen* stroke : peer_drawn_) RenderStroke(memory, stroke, false);
    }
    if (ShowsOwn(show_type_)) {
      for (DrawSinglePen* stroke : own_strokes_) RenderStroke(memory, stroke, false);
    }
    ::SelectObject(memory, old);
  }
  HGDIOBJ old = ::SelectObject(memory, bitmap_);
  if (ShowsPeer(show_type_)) {
    // Pending strokes are inked once and then count as drawn. While the peer's side is hidden they
    // stay pending.
    for (DrawSinglePen* stroke : peer_pending_) {
      RenderStroke(memory, stroke, false);
      peer_drawn_.push_back(stroke);
    }
    // Only the pointers are dropped here; the strokes now belong to peer_drawn_.
    peer_pending_.clear();
    if (peer_open_) RenderStroke(memory, peer_open_, true);
  }
  if (ShowsOwn(show_type_)) {
    // The point a release added to the newest stroke is not drawn yet.
    if (!own_strokes_.empty()) RenderStroke(memory, own_strokes_.back(), true);
    if (own_open_) RenderStroke(memory, own_open_, true);
  }
  ::BitBlt(dc, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, memory, 0,
           0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

void BoardControl::Paint(HDC dc, const RECT& update_rect) {
  RECT overlap;
  if (!::IntersectRect(&overlap, &update_rect, &rect_)) return;
  Control::Paint(dc, update_rect);
  PaintBoard(dc);
  for (Control* child : items_) {
    if (child->IsVisible()) child->PaintWithAlpha(dc, update_rect);
  }
}

}  // namespace ui
