// The screenshot window: a borderless topmost window over the whole virtual
// screen showing a frozen copy of the desktop, where the user frames an
// area, adjusts it by its handles, annotates it and sends, saves or cancels.
#ifndef CAPTURE_CAPTURE_WINDOW_H_
#define CAPTURE_CAPTURE_WINDOW_H_

#include <windows.h>

#include <string>
#include <vector>

#include "ui/core/window_impl_base.h"

class CCaptureEdit;
class CColorPalette;

namespace ui {
class Box;
class Control;
}  // namespace ui

// Applies a drag from `previous` to `point` to the rectangle for a hit code
// (see capture/track_cursor.h); the rectangle is not reordered.
void TrackRect(RECT& rect, POINT point, POINT previous, int hit_code);

// Writes a bitmap as PNG; true when the file was written.
bool SavePngFile(HBITMAP bitmap, const std::wstring& path);

class CaptureWindow : public ui::WindowImplBase {
 public:
  // States of the selection (the low two bits of the state word).
  enum { kStateNone = 0, kStateDragging = 1, kStateSelected = 3 };

  // `user_data_folder` ends in a path separator; screenshots are written to
  // its "tmp\" folder.
  explicit CaptureWindow(const std::wstring& user_data_folder);
  ~CaptureWindow() override;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return L"CaptureWindow"; }
  void OnFinalMessage(HWND hwnd) override;
  void InitWindow() override;
  ui::Control* CreateControl(const std::wstring& tag) override;
  LRESULT OnLButtonDown(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnLButtonUp(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnMouseMove(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"capture_image"; }
  std::wstring GetSkinFile() override { return L"capture_wnd.xml"; }

  // The text shown beside the tool bar ("send to ..."), cut to fit.
  void SetSendInfo(const std::wstring& text);
  const std::wstring& GetSendInfo() const { return send_info_; }

  // Selection geometry.
  RECT NormalizeSelectRect(int x1, int y1, int x2, int y2) const;
  int HitTest(const RECT& rect, POINT point) const;
  void LayoutSelectFrame(const RECT& rect);
  RECT GetToolbarRect();
  RECT GetToolbar2Rect() const;
  RECT GetSizeTipRect() const;
  void UpdateToolbar(bool hide_when_inside);
  void UpdateSizeTip();

  // The ordered, clipped selection.
  RECT GetSelectRect() const { return NormalizeSelectRect(x1_, y1_, x2_, y2_); }
  int GetSelectState() const { return state_ & 3; }
  int GetTool() const { return tool_; }
  int GetDpiScale() const { return dpi_scale_; }
  HBITMAP GetDesktopBitmap() const { return desktop_bitmap_; }
  CCaptureEdit* GetEditor() const { return capture_edit_; }

  // Composes the annotations into the selected area and writes it to
  // "tmp\<guid>.png", putting it on the clipboard too; true when the file
  // was written (it becomes the result path).
  bool SendCapture();
  void ShowSaveDialog();
  void OnSaveFileSelected(bool ok, const std::wstring& path);
  static std::wstring NewGuidName();

 private:
  bool OnBubbledEvent(ui::EventArgs* event);
  void GrabDesktop();
  void ResetTools();
  void OnRightClick();
  // The cropped capture with the annotations, or null.
  HBITMAP ComposeAndCrop();
  void PlaceFloating(ui::Control* control, const RECT& rect, bool set_width, bool set_height);
  RECT GetControlPos(const wchar_t* name) const;
  std::wstring TmpFolder() const;
  void ApplyPaletteLayout();

  std::wstring user_data_folder_;
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  int state_ = 0;
  int screen_width_ = 0, screen_height_ = 0;
  int screen_x_ = 0, screen_y_ = 0;
  POINT last_point_ = {0, 0};
  HBITMAP desktop_bitmap_ = nullptr;
  std::wstring result_path_;
  std::wstring send_info_;
  int toolbar_width_ = 180;
  int toolbar2_width_ = 180;
  ui::Box* toolbar_button_ = nullptr;
  CCaptureEdit* capture_edit_ = nullptr;
  CColorPalette* palette_ = nullptr;
  int tool_ = 0;
  std::vector<std::wstring> option_names_;
  bool palette_shown_ = false;
  int dpi_scale_ = 100;
};

#endif  // CAPTURE_CAPTURE_WINDOW_H_
