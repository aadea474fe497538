// One participant's transparent layer of the multi-party whiteboard. The
// layer keeps that participant's strokes on a fixed logical board of
// 664 x 498 pixels, turns the owner's mouse input into board operations,
// applies operations that arrive from elsewhere and paints itself over the
// layers beneath it. Skins create it for the class "BoardLayer".
#ifndef GUI_VIDEO_BOARD_LAYER_CONTROL_H_
#define GUI_VIDEO_BOARD_LAYER_CONTROL_H_

#include <windows.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "gui/video/draw_units.h"
#include "gui/video/multi_board_op.h"
#include "ui/core/box.h"

namespace ui {

class BoardLayerControl : public Box {
 public:
  static const int kBoardWidth = 664;
  static const int kBoardHeight = 498;

  typedef std::function<void(MultiBoardOpInfo op)> DrawOpCallback;

  BoardLayerControl();
  ~BoardLayerControl() override;

  SIZE EstimateSize(SIZE available) override;
  // The toolkit's paint entry: background, the board, then the children.
  void Paint(HDC dc, const RECT& update_rect) override;

  // Mouse input routed by the owner. Down and move take window coordinates;
  // up takes a point relative to the layer's top-left corner.
  bool OnLButtonDown(int x, int y);
  void OnMouseMove(int x, int y);
  void OnMouseLeave(int x, int y);
  void OnLButtonUp(POINT point);

  // Removes the newest stroke; false when there is none. |send| emits an
  // undo operation.
  bool Undo(bool send);
  // Emits a clear and empties the layer.
  void Clear();
  // Deletes every stroke, the pointer sign and the cached bitmap.
  void ReleaseAllDrawUnits();
  // True when the board changed.
  bool ApplyDrawOp(const MultiBoardOpInfo& op);
  // Applies in order and repaints once.
  void ApplyDrawOps(const std::list<MultiBoardOpInfo>& ops);
  // The whole content as pen operations, for a newcomer.
  std::list<MultiBoardOpInfo> GetAllDrawOps() const;
  HBITMAP GetBoardBitmap(int* width, int* height) const;
  // |point| relative to the layer; sets the op's fractions and returns the
  // board pixel.
  POINT ToBoardPoint(POINT point, MultiBoardOpInfo& op) const;

  // Every operation the layer produces; empty: draw without producing.
  DrawOpCallback draw_op_callback;
  int draw_mode = 0;       // 0 pen, 1 pointer
  uint32_t pen_color = 0;  // 0x00RRGGBB of own strokes
  int size_mode = 2;       // 0 stretch, 1 letterbox, 2 keeps the board's shape
  bool smooth = true;      // anti-aliasing of new strokes

 private:
  void PressAt(POINT point);
  void MoveAt(POINT point);
  void StartPenStroke(POINT board_point);
  void CommitCurrentStroke();
  bool ApplySignOp(const MultiBoardOpInfo& op);
  void ReleaseUndoneUnits();
  void PaintBoard(HDC dc);
  void RenderUnit(HDC memory_dc, DrawBaseTool* unit, bool incremental);
  bool CreateBoardBitmap();
  RECT DestinationRect() const;
  void Emit(const MultiBoardOpInfo& op);
  static std::list<MultiBoardOpInfo> DrawUnitToOps(const DrawBaseTool* unit);

  std::vector<std::unique_ptr<DrawBaseTool>> rendered_units_;
  std::vector<std::unique_ptr<DrawBaseTool>> pending_units_;
  std::vector<std::unique_ptr<DrawBaseTool>> undone_units_;
  std::unique_ptr<DrawSinglePen> current_stroke_;
  std::unique_ptr<DrawSign> sign_;
  // Pen points taken from operations (ApplyDrawOp), at most kMaxPeerPenPoints.
  size_t applied_points_ = 0;
  bool pressed_ = false;
  HBITMAP board_bitmap_ = nullptr;
  uint32_t background_color_ = 0x00FFFFFF;  // white with alpha 0: transparent
};

}  // namespace ui

#endif  // GUI_VIDEO_BOARD_LAYER_CONTROL_H_
