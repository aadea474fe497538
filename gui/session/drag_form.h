// The client's own drag image: while a session box is dragged out of its
// window, a transparent topmost window shows the box's picture at half
// opacity under the cursor, moved by a low-level mouse hook. One exists at
// a time (registered as "VelDragForm"). UI thread only.
#ifndef GUI_SESSION_DRAG_FORM_H_
#define GUI_SESSION_DRAG_FORM_H_

#include <windows.h>

#include <string>

#include "app/windows_manager/window_ex.h"
#include "ui/core/control.h"

namespace vel_comp {

// Paints a 32-bit bitmap with per-pixel alpha over the control's own
// parts. The bitmap is not owned.
class BitmapControl : public ui::Control {
 public:
  void Paint(HDC dc, const RECT& update_rect) override;
  void SetBitmap(HBITMAP bitmap) {
    bitmap_ = bitmap;
    Invalidate();
  }
  HBITMAP bitmap() const { return bitmap_; }

 private:
  HBITMAP bitmap_ = nullptr;
};

class DragForm : public WindowEx {
 public:
  static const wchar_t kClassName[];  // "VelDragForm"

  std::wstring GetWindowClassName() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_HREDRAW | CS_VREDRAW; }
  void InitWindow() override;
  ui::Control* CreateControl(const std::wstring& tag) override;
  std::wstring GetSkinFolder() override { return L"session"; }
  std::wstring GetSkinFile() override { return L"drag_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  BitmapControl* bitmap_control() const { return bitmap_; }

 private:
  BitmapControl* bitmap_ = nullptr;
};

// Creates and shows the drag window for |bitmap| grabbed at (|offset_x|,
// |offset_y|) and makes it the one the hook moves; null when it cannot be
// made (one from the last drag may still be fading out).
DragForm* CreateDragForm(HBITMAP bitmap, int offset_x, int offset_y);
// Installs the hook for the drag window; false when the system refuses.
bool StartDragFormHook();
// Removes the hook and closes the drag window (with its fade-out).
void EndDragForm();
// The WH_MOUSE_LL procedure: moves the drag window with the pressed left
// button; everything is passed on.
LRESULT CALLBACK DragFormMouseHookProc(int code, WPARAM message, LPARAM data);

}  // namespace vel_comp

#endif  // GUI_SESSION_DRAG_FORM_H_
