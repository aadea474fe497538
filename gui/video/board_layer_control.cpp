/*
 * Keeps a whiteboard of fixed pixel size and shows it scaled into whatever rectangle the layer
 * has. Local mouse input and remote operations build the same current stroke, which moves on to
 * the pending units and, once painted, to the rendered ones; the bitmap caches that ink. Local
 * actions are reported through the callback, while applied operations are not sent back. Undo and
 * clearing drop the bitmap, and PaintBoard then rebuilds it from the rendered units.
 */
#include "gui/video/board_layer_control.h"

#include <algorithm>
#include <stdexcept>
#include "app/app_paths.h"

namespace ui {

namespace {

// Strokes and signs are kept in board pixels, not layer pixels, so resizing the layer changes only
// the final scaling.
const RECT kBoardBounds = {0, 0, BoardLayerControl::kBoardWidth, BoardLayerControl::kBoardHeight};

}  // namespace

BoardLayerControl::BoardLayerControl() = default;

BoardLayerControl::~BoardLayerControl() {
  ReleaseAllDrawUnits();
  draw_op_callback = nullptr;
}

// In size mode 2 the layer takes the largest size with the board's proportions that fits the
// available space. The cross products compare the two ratios without division: if the space is
// relatively too tall, the width decides, otherwise the height does. They use 64 bits so that
// large sizes do not overflow.
SIZE BoardLayerControl::EstimateSize(SIZE available) {
  if (size_mode == 2) {
    const LONG a = std::max<LONG>(available.cx, 0);
    const LONG b = std::max<LONG>(available.cy, 0);
    SIZE size;
    if (static_cast<int64_t>(b) * kBoardWidth > static_cast<int64_t>(a) * kBoardHeight)
      size = SIZE{a, static_cast<LONG>(static_cast<int64_t>(a) * kBoardHeight / kBoardWidth)};
    else
      size = SIZE{static_cast<LONG>(static_cast<int64_t>(b) * kBoardWidth / kBoardHeight), b};
    // The fixed size is set before the base class measures, so that its estimate can take it into
    // account.
    if (GetFixedWidth() != size.cx) SetFixedWidth(size.cx);
    if (GetFixedHeight() != size.cy) SetFixedHeight(size.cy);
  }
  return Box::EstimateSize(available);
}

void BoardLayerControl::Paint(HDC dc, const RECT& update_rect) {
  RECT overlap;
  if (!::IntersectRect(&overlap, &update_rect, &rect_)) return;
  try {
    Control::Paint(dc, update_rect);
    PaintBoard(dc);
    for (Control* child : items_) {
      RECT child_overlap;
      RECT child_rect = child->GetPos();
      if (child->IsVisible() && ::IntersectRect(&child_overlap, &update_rect, &child_rect))
        child->PaintWithAlpha(dc, update_rect);
    }
  } catch (...) {
    // Whatever was thrown inside is replaced by this one error, so callers see the place but not
    // the original cause.
    throw std::runtime_error("BoardLayerControl::DoPaint");
  }
}

bool BoardLayerControl::OnLButtonDown(int x, int y) {
  const RECT rc = GetPos();
  if (!::PtInRect(&rc, POINT{x, y})) return false;
  // PressAt and MoveAt expect points relative to the layer, so window coordinates are converted
  // here and in OnMouseMove. OnLButtonUp differs: its point must already be relative.
  PressAt(POINT{x - rc.left, y - rc.top});
  return true;
}

void BoardLayerControl::OnMouseMove(int x, int y) {
  const RECT rc = GetPos();
  // In draw mode 1 the pointer is reported on every move, with or without a pressed button.
  if (current_stroke_ || draw_mode == 1) {
    MoveAt(POINT{x - rc.left, y - rc.top});
  } else if (pressed_) {
    // The stroke of this press was taken away (an undo, a remote clear):
    // the next move starts a new one.
    OnLButtonDown(x, y);
  }
}

void BoardLayerControl::OnMouseLeave(int /*x*/, int /*y*/) {
  // Only the pointer mode has a sign to take away on the other side.
  if (draw_mode != 1 || !draw_op_callback) return;
  MultiBoardOpInfo op;
  op.type = kBoardOpPointerGone;
  op.color = pen_color;
  Emit(op);
}

void BoardLayerControl::OnLButtonUp(POINT point) {
  if (!current_stroke_) return;
  MultiBoardOpInfo op;
  op.color = pen_color;
  op.type = kBoardOpPenUp;
  // ToBoardPoint also fills in the position of the operation, so it has to run before Emit.
  const POINT board = ToBoardPoint(point, op);
  current_stroke_->SetPoint(board.x, board.y);
  // The stroke is committed before the callback runs, so a callback that asks for all operations
  // already finds it finished.
  CommitCurrentStroke();
  pressed_ = false;
  Invalidate();
  Emit(op);
}

void BoardLayerControl::PressAt(POINT point) {
  MultiBoardOpInfo op;
  const POINT board = ToBoardPoint(point, op);
  op.color = pen_color;
  if (draw_mode == 0) {
    op.type = kBoardOpPenDown;
    // Starting a stroke sets width and smoothing but no colour. The caller adds that: the pen
    // colour here, the sender's colour in ApplyDrawOp.
    StartPenStroke(board);
    current_stroke_->set_color(pen_color);
  } else {
    // Own pointer signs are shown only when they come back as operations.
    op.type = kBoardOpPointerAt;
  }
  pressed_ = true;
  Emit(op);
}

void BoardLayerControl::MoveAt(POINT point) {
  MultiBoardOpInfo op;
  const POINT board = ToBoardPoint(point, op);
  op.color = pen_color;
  if (draw_mode == 0) {
    op.type = kBoardOpPenMove;
    // A point the stroke turns down is not sent either, which keeps both sides' strokes in step.
    if (current_stroke_ && current_stroke_->SetPoint(board.x, board.y)) {
      Invalidate();
      Emit(op);
    }
  } else {
    op.type = kBoardOpPointerAt;
    Emit(op);
  }
}

void BoardLayerControl::StartPenStroke(POINT board_point) {
  // A new stroke ends the history of undone ones.
  ReleaseUndoneUnits();
  // The reset destroys any stroke still being drawn, so a caller that wants to keep it must call
  // CommitCurrentStroke first, as ApplyDrawOp does for a pen-down.
  current_stroke_.reset(new DrawSinglePen(board_point.x, board_point.y, kBoardBounds));
  current_stroke_->set_width(2);
  current_stroke_->set_gdiplus(true);
  current_stroke_->set_smooth(smooth);
}

void BoardLayerControl::CommitCurrentStroke() {
  // Moving the pointer out leaves current_stroke_ null, which the other methods read as no stroke
  // in progress.
  if (current_stroke_) pending_units_.push_back(std::move(current_stroke_));
}

bool BoardLayerControl::Undo(bool send) {
  if (rendered_units_.empty() && pending_units_.empty() && !current_stroke_) return false;
  if (board_bitmap_) {
    ::DeleteObject(board_bitmap_);
    board_bitmap_ = nullptr;
  }
  std::unique_ptr<DrawBaseTool> unit;
  // The search runs from newest to oldest: the stroke in progress, then the last pending unit,
  // then the last rendered one.
  if (current_stroke_) {
    unit = std::move(current_stroke_);
  } else if (!pending_units_.empty()) {
    unit = std::move(pending_units_.back());
    pending_units_.pop_back();
  } else {
    unit = std::move(rendered_units_.back());
    rendered_units_.pop_back();
  }
  // Only pen strokes hold points that count towards the limit. The count is unsigned, so the
  // subtraction stops at zero: with 5 counted and a stroke of 8 points removed, it becomes 0.
  if (const auto* stroke = dynamic_cast<const DrawSinglePen*>(unit.get()))
    applied_points_ -= std::min(applied_points_, stroke->points().size());
  Invalidate();
  undone_units_.push_back(std::move(unit));
  // Undo operations that arrive from outside pass false here, so they are not echoed.
  if (send && draw_op_callback) {
    MultiBoardOpInfo op;
    op.type = kBoardOpUndo;
    Emit(op);
  }
  return true;
}

void BoardLayerControl::Clear() {
  // The operation goes out while the strokes still exist, so the callback can still collect them
  // with GetAllDrawOps.
  if (draw_op_callback) {
    MultiBoardOpInfo op;
    op.type = kBoardOpClear;
    Emit(op);
  }
  ReleaseAllDrawUnits();
  Invalidate();
}

void BoardLayerControl::ReleaseUndoneUnits() { undone_units_.clear(); }

void BoardLayerControl::ReleaseAllDrawUnits() {
  rendered_units_.clear();
  pending_units_.clear();
  undone_units_.clear();
  current_stroke_.reset();
  sign_.reset();
  applied_points_ = 0;
  if (board_bitmap_) {
    ::DeleteObject(board_bitmap_);
    board_bitmap_ = nullptr;
  }
}

// The result tells the caller whether to repaint, so ApplyDrawOps can invalidate once for a whole
// batch.
bool BoardLayerControl::ApplyDrawOp(const MultiBoardOpInfo& op) {
  const POINT board = {BoardPixel(op.x, kBoardWidth), BoardPixel(op.y, kBoardHeight)};
  const bool pen = op.type == kBoardOpPenDown || op.type == kBoardOpPenMove || op.type == kBoardOpPenUp;
  // Only pen operations are refused at the limit; undo, clears and pointer signs still work.
  if (pen && applied_points_ >= kMaxPeerPenPoints) return false;
  switch (op.type) {
    case kBoardOpPenDown:
      // A pen-down while a stroke is open keeps that stroke as a finished one.
      CommitCurrentStroke();
      StartPenStroke(board);
      current_stroke_->set_color(op.color);
      ++applied_points_;
      return true;
    case kBoardOpPenMove:
      if (current_stroke_) {
        if (!current_stroke_->SetPoint(board.x, board.y)) return false;
        ++applied_points_;
        return true;
      }
      // A move without an open stroke starts one at this point, for instance after an undo removed
      // the stroke halfway.
      StartPenStroke(board);
      current_stroke_->set_color(op.color);
      ++applied_points_;
      return true;
    case kBoardOpPenUp:
      if (!current_stroke_) return false;
      if (current_stroke_->SetPoint(board.x, board.y)) ++applied_points_;
      CommitCurrentStroke();
      return true;
    case kBoardOpUndo:
      Undo(false);
      return true;
    // Both types clear everything, and neither is answered.
    case kBoardOpClear:
    case kBoardOpCleared:
      ReleaseAllDrawUnits();
      return true;
    case kBoardOpPointerAt:
    case kBoardOpPointerGone:
      return ApplySignOp(op);
    default:
      return false;
  }
}

void BoardLayerControl::ApplyDrawOps(const std::list<MultiBoardOpInfo>& ops) {
  bool changed = false;
  for (const MultiBoardOpInfo& op : ops) {
    if (ApplyDrawOp(op)) changed = true;
  }
  if (changed) Invalidate();
}

bool BoardLayerControl::ApplySignOp(const MultiBoardOpInfo& op) {
  if (op.type == kBoardOpPointerGone) {
    sign_.reset();
    return true;
  }
  const LONG x = BoardPixel(op.x, kBoardWidth);
  const LONG y = BoardPixel(op.y, kBoardHeight);
  if (sign_) {
    // There is at most one sign; moving the existing one avoids loading its image again.
    sign_->SetPoint(x, y);
  } else {
    sign_.reset(new DrawSign(x, y, kBoardBounds));
    sign_->LoadImage(GetAppDirectory() + L"res\\icons\\sign.png");
  }
  return true;
}

// A stroke becomes one pen-down, a move for each further point, and a pen-up that repeats the last
// point. Points A, B, C give down A, move B, move C, up C; a single point gives down and up. Units
// other than pen strokes, and null, give an empty list.
std::list<MultiBoardOpInfo> BoardLayerControl::DrawUnitToOps(const DrawBaseTool* unit) {
  std::list<MultiBoardOpInfo> ops;
  const DrawSinglePen* pen = dynamic_cast<const DrawSinglePen*>(unit);
  if (!pen) return ops;
  bool first = true;
  for (const POINT& point : pen->points()) {
    MultiBoardOpInfo op;
    op.time = 0;
    op.type = first ? kBoardOpPenDown : kBoardOpPenMove;
    // The operation carries only the three colour bytes; the top byte is cleared.
    op.color = pen->color() & 0x00FFFFFF;
    op.x = static_cast<float>(point.x / static_cast<double>(kBoardWidth));
    op.y = static_cast<float>(point.y / static_cast<double>(kBoardHeight));
    ops.push_back(op);
    first = false;
  }
  if (!ops.empty()) {
    MultiBoardOpInfo last = ops.back();
    last.type = kBoardOpPenUp;
    ops.push_back(last);
  }
  return ops;
}

// The order is oldest first, so replaying the list stacks the strokes as they are here. A stroke
// in progress is included with a closing pen-up, while undone units and the sign are left out.
std::list<MultiBoardOpInfo> BoardLayerControl::GetAllDrawOps() const {
  std::list<MultiBoardOpInfo> ops;
  for (const auto& unit : rendered_units_) ops.splice(ops.end(), DrawUnitToOps(unit.get()));
  for (const auto& unit : pending_units_) ops.splice(ops.end(), DrawUnitToOps(unit.get()));
  if (current_stroke_) ops.splice(ops.end(), DrawUnitToOps(current_stroke_.get()));
  return ops;
}

HBITMAP BoardLayerControl::GetBoardBitmap(int* width, int* height) const {
  if (width) *width = kBoardWidth;
  if (height) *height = kBoardHeight;
  // The layer keeps ownership, so the caller must not delete the handle, and it stops being valid
  // after an undo or a clear. It is null before the first paint and lacks strokes that have not
  // been painted yet.
  return board_bitmap_;
}

// The operation gets the raw fraction, which may lie outside 0 to 1 when the mouse leaves the
// board, while the returned board pixel comes from BoardPixel.
POINT BoardLayerControl::ToBoardPoint(POINT point, MultiBoardOpInfo& op) const {
  const RECT rc = GetPos();
  LONG width = rc.right - rc.left;
  LONG height = rc.bottom - rc.top;
  // In size mode 1 the board is centred with empty bars, which must be taken off first. If the
  // board were twice as wide as high, a layer of 300 x 200 would show it 150 high with bars of 25,
  // so y = 100 becomes 75 and the fraction 0.5.
  if (size_mode == 1) {
    if (static_cast<int64_t>(height) * kBoardWidth > static_cast<int64_t>(width) * kBoardHeight) {
      const LONG shrunk = width * kBoardHeight / kBoardWidth;
      point.y -= (height - shrunk) / 2;
      height = shrunk;
    } else {
      const LONG shrunk = height * kBoardWidth / kBoardHeight;
      point.x -= (width - shrunk) / 2;
      width = shrunk;
    }
  }
  // An empty layer has no board: every point lies outside it.
  op.x = static_cast<float>(width > 0 ? point.x / static_cast<double>(width) : -1.0);
  op.y = static_cast<float>(height > 0 ? point.y / static_cast<double>(height) : -1.0);
  return POINT{BoardPixel(op.x, kBoardWidth), BoardPixel(op.y, kBoardHeight)};
}

RECT BoardLayerControl::DestinationRect() const {
  RECT dest = GetPos();
  // This is the same fitting as in ToBoardPoint. The two must change together, or strokes would no
  // longer appear under the mouse.
  if (size_mode == 1) {
    const LONG width = dest.right - dest.left;
    const LONG height = dest.bottom - dest.top;
    if (static_cast<int64_t>(height) * kBoardWidth > static_cast<int64_t>(width) * kBoardHeight) {
      const LONG shrunk = width * kBoardHeight / kBoardWidth;
      dest.top += (height - shrunk) / 2;
      dest.bottom = dest.top + shrunk;
    } else {
      const LONG shrunk = height * kBoardWidth / kBoardHeight;
      dest.left += (width - shrunk) / 2;
      dest.right = dest.left + shrunk;
    }
  }
  return dest;
}

bool BoardLayerControl::CreateBoardBitmap() {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = kBoardWidth;
  info.bmiHeader.biHeight = kBoardHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The pixel address is not kept because it belongs to the bitmap; PaintBoard gets it again with
  // GetObjectW.
  board_bitmap_ = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  return board_bitmap_ != nullptr;
}

void BoardLayerControl::RenderUnit(HDC memory_dc, DrawBaseTool* unit, bool incremental) {
  // The top byte of the unit's colour is masked off because a COLORREF does not hold a colour
  // component there.
  HPEN pen = ::CreatePen(PS_SOLID, unit->width(), unit->color() & 0x00FFFFFF);
  HGDIOBJ old_pen = ::SelectObject(memory_dc, pen);
  unit->Render(memory_dc, nullptr, incremental);
  ::SelectObject(memory_dc, old_pen);
  ::DeleteObject(pen);
}

void BoardLayerControl::PaintBoard(HDC dc) {
  bool fresh = false;
  if (!board_bitmap_) {
    if (!CreateBoardBitmap()) return;
    fresh = true;
  }
  HDC memory_dc = ::CreateCompatibleDC(dc);
  HGDIOBJ old_bitmap = ::SelectObject(memory_dc, board_bitmap_);
  if (fresh) {
    // The background 0x00FFFFFF has alpha 0: fully transparent, which is
    // 0 in every byte of premultiplied pixels.
    DIBSECTION section = {};
    if (::GetObjectW(board_bitmap_, sizeof(section), &section) == sizeof(section) &&
        section.dsBm.bmBits) {
      const DWORD alpha = background_color_ >> 24;
      // A background with nonzero alpha is written unchanged, so for AlphaBlend its colour bytes
      // must already be multiplied by that alpha.
      const DWORD pixel = alpha ? background_color_ : 0;
      std::fill_n(static_cast<DWORD*>(section.dsBm.bmBits), kBoardWidth * kBoardHeight, pixel);
    }
    for (auto& unit : rendered_units_) RenderUnit(memory_dc, unit.get(), false);
  }
  for (auto& unit : pending_units_) {
    RenderUnit(memory_dc, unit.get(), true);
    // The move leaves null entries in pending_units_, so the list must be cleared before anything
    // else walks it.
    rendered_units_.push_back(std::move(unit));
  }
  pending_units_.clear();
  if (current_stroke_) RenderUnit(memory_dc, current_stroke_.get(), true);

  const RECT dest = DestinationRect();
  // The constant alpha of 255 adds no fading, so the pixels' own alpha alone decides what shows
  // through.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::AlphaBlend(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, memory_dc,
               0, 0, kBoardWidth, kBoardHeight, blend);
  ::SelectObject(memory_dc, old_bitmap);
  ::DeleteDC(memory_dc);
  // The sign is painted over the finished picture and never into the bitmap, so moving or removing
  // it needs no rebuild.
  if (sign_) sign_->Paint(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top);
}

void BoardLayerControl::Emit(const MultiBoardOpInfo& op) {
  // Calling an empty std::function throws, so a layer without a callback stays silent instead.
  if (draw_op_callback) draw_op_callback(op);
}

}  // namespace ui
