// The drawing surface of the one-to-one whiteboard: the local user draws
// freehand strokes with the mouse, each press, move and release goes out as
// an operation with coordinates as fractions of the board, and operations
// of the peer are drawn back. The two sides' strokes are kept apart so that
// each can be undone, cleared or hidden on its own. Strokes are drawn into
// an off-screen bitmap, only what is new at each paint. Skins create it
// with the tag "BoardBox".
#ifndef GUI_VIDEO_BOARD_CONTROL_H_
#define GUI_VIDEO_BOARD_CONTROL_H_

#include <windows.h>

#include <functional>
#include <list>
#include <vector>

#include "gui/video/draw_units.h"
#include "ui/core/box.h"

namespace ui {

// One operation of the one-to-one board; x and y are fractions of the
// board's width and height (0 for undo and clears).
struct DrawOpInfo {
  int type = 0;
  float x = 0;
  float y = 0;
};

enum DrawOpType {
  kDrawOpStart = 1,
  kDrawOpMove = 2,
  kDrawOpEnd = 3,
  kDrawOpUndo = 4,
  kDrawOpClearAll = 6,
  kDrawOpClearOwn = 7,  // the sender's strokes; the answer to a clear
};

class BoardControl : public Box {
 public:
  typedef std::function<void(DrawOpInfo op)> DrawOpCallback;

  // Which sides ReleaseAllDrawUnits deletes and SetShowType shows.
  enum Side { kBothSides = 0, kOwnSide = 1, kPeerSide = 2 };

  BoardControl();
  ~BoardControl() override;

  void Paint(HDC dc, const RECT& update_rect) override;

  void SetDrawOpCallback(const DrawOpCallback& callback) { draw_op_callback_ = callback; }
  // |x|, |y| in window coordinates; false outside the board.
  bool OnLButtonDown(int x, int y);
  // Points relative to the board's top-left corner; only while drawing.
  void OnMouseMove(POINT point);
  void OnLButtonUp(POINT point);
  // Undoes the last own stroke and tells the peer; false with none.
  bool Undo();
  // Undoes the peer's last stroke; false with none.
  bool PeerUndo();
  // Deletes the strokes of |side| and the off-screen bitmap; no repaint.
  void ReleaseAllDrawUnits(int side);
  void ApplyDrawOps(const std::list<DrawOpInfo>& ops);
  void SetShowType(int show_type);
  int show_type() const { return show_type_; }

  size_t own_stroke_count() const { return own_strokes_.size(); }
  size_t peer_stroke_count() const { return peer_drawn_.size() + peer_pending_.size(); }
  // Pen points of the peer's strokes kept (at most kMaxPeerPenPoints).
  size_t peer_point_count() const { return peer_points_; }

  bool drawing = false;  // the left button went down on the board

 private:
  DrawSinglePen* NewStroke(POINT point) const;
  void Send(int type, POINT point);
  void DiscardBitmap();
  void PaintBoard(HDC dc);
  static void RenderStroke(HDC dc, DrawSinglePen* stroke, bool incremental);
  static void DeleteAll(std::vector<DrawSinglePen*>* strokes);

  DrawOpCallback draw_op_callback_;
  std::vector<DrawSinglePen*> own_strokes_;
  std::vector<DrawSinglePen*> peer_drawn_;
  std::vector<DrawSinglePen*> peer_pending_;
  std::vector<DrawSinglePen*> own_undone_;
  DrawSinglePen* own_open_ = nullptr;
  DrawSinglePen* peer_open_ = nullptr;
  size_t peer_points_ = 0;
  HBITMAP bitmap_ = nullptr;
  SIZE bitmap_size_ = {0, 0};
  int show_type_ = kBothSides;
};

}  // namespace ui

#endif  // GUI_VIDEO_BOARD_CONTROL_H_
