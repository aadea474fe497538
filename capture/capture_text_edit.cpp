/*
 * Draws a white box whose dotted frame lies three pixels outside the text rectangle, and sorts
 * focus losses by where the mouse was.
 */
#include "capture/capture_text_edit.h"

CCaptureTextEdit::CCaptureTextEdit(const RECT& rect)
    : rect_(rect), white_brush_(::CreateSolidBrush(RGB(255, 255, 255))) {}

CCaptureTextEdit::~CCaptureTextEdit() { ::DeleteObject(white_brush_); }

void CCaptureTextEdit::HandleEvent(ui::EventArgs& event) {
  if ((event.type == ui::kEventKillFocus || event.type == ui::kEventInternalKillFocus) &&
      !::PtInRect(&rect_, event.mouse_point))
    return;
  ui::RichEdit::HandleEvent(event);
}

void CCaptureTextEdit::Paint(HDC dc, const RECT& update_rect) {
  HPEN pen = ::CreatePen(PS_DOT, 1, frame_color_);
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  HGDIOBJ old_brush = ::SelectObject(dc, white_brush_);
  ::Rectangle(dc, rect_.left - 3, rect_.top - 3, rect_.right + 3, rect_.bottom + 3);
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);
  // Runs last, because the filled rectangle would otherwise cover the text and caret.
  ui::RichEdit::Paint(dc, update_rect);
}
