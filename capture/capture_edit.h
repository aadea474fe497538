// The annotation layer of the screenshot window: turns the mouse into draw
// units inside the selection, keeps them with undo and redo, opens the text
// tool's box, and draws everything when painted or when the capture is
// composed for sending or saving.
#ifndef CAPTURE_CAPTURE_EDIT_H_
#define CAPTURE_CAPTURE_EDIT_H_

#include <windows.h>

#include <list>
#include <memory>

#include "capture/draw_unit.h"
#include "ui/core/control.h"

class CColorPalette;
class CCaptureTextEdit;

enum CaptureTool {
  kToolNone = 0,
  kToolRectangle = 1,
  kToolEllipse = 2,
  kToolLine = 3,
  kToolArrow = 4,
  kToolText = 5,
  kToolBrush = 6,
  kToolMosaic = 7,
  kToolBlur = 8,
};

class CCaptureEdit : public ui::Control {
 public:
  CCaptureEdit();
  ~CCaptureEdit() override;

  void Paint(HDC dc, const RECT& update_rect) override;

  // 1 when a unit was started; 0 outside the selection, over the tool bar,
  // while a text box is open, or when no unit could be made.
  int OnLButtonDown(POINT point, const RECT& toolbar);
  void OnMouseMove(POINT point, const RECT& toolbar);
  void OnLButtonUp(POINT point);
  void DrawUnits(HDC dc);
  // Turns the open text box into a text unit and closes the box.
  void CommitText();
  void Undo();
  void Redo();
  // Drops every unit and cache and the tool.
  void Clear();
  // Closes an open text box without keeping its text (the selection was reset).
  void DiscardText();

  // Right and bottom belong to the selection.
  void SetClipRect(const RECT& rect) { clip_ = rect; }
  void SetTool(int tool) { tool_ = tool; }
  void SetPalette(CColorPalette* palette) { palette_ = palette; }
  bool IsDrawing() const { return drawing_; }
  CCaptureTextEdit* GetTextEdit() const { return text_edit_; }
  size_t GetUnitCount() const { return finished_.size(); }
  size_t GetRedoCount() const { return redo_.size(); }
  // Forgets the caches, so the next DrawUnits draws every unit afresh
  // (on another device context, for instance).
  void DropCaches();

 private:
  bool CreateDrawUnit(POINT point);
  void DragTo(POINT point);
  POINT ClampToClip(POINT point) const;
  bool InClip(POINT point) const;
  void DrawWithPen(HDC dc, DrawUnit* unit, bool incremental);
  // Makes sure the filtered copy suits `unit`; true when it was remade.
  bool PrepareFilter(HDC dc, const DrawUnit* unit);
  // A 32-bit bottom-up copy of dc from the origin to the selection's
  // bottom-right corner, mosaic or blurred for a filter kind.
  HBITMAP SnapshotToBitmap(HDC dc, int kind, int strength);
  void UpdateCursor(POINT point);
  void FreeBitmap(HBITMAP& bitmap);

  // The text box's font in the global font table.
  static const int kTextFont = 7;

  std::list<std::unique_ptr<DrawUnit>> finished_;
  std::list<std::unique_ptr<DrawUnit>> redo_;
  std::unique_ptr<DrawUnit> current_;
  bool drawing_ = false;
  RECT clip_ = {0, 0, 0, 0};
  int tool_ = kToolNone;
  CCaptureTextEdit* text_edit_ = nullptr;
  CColorPalette* palette_ = nullptr;
  HBITMAP composed_ = nullptr;
  HBITMAP filtered_ = nullptr;
  int filtered_strength_ = 0;
  int filtered_kind_ = 0;
  HCURSOR filter_cursors_[3] = {nullptr, nullptr, nullptr};  // big, middle, small
};

#endif  // CAPTURE_CAPTURE_EDIT_H_
