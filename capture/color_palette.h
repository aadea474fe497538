// The panel under the screenshot tool bar: colour swatches, stroke widths
// and, for mosaic and blur, the filter strength.
#ifndef CAPTURE_COLOR_PALETTE_H_
#define CAPTURE_COLOR_PALETTE_H_

#include <windows.h>

#include <string>

#include "ui/control/option.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"

namespace ui {
class Window;
}

// A colour swatch; its "color" attribute names a global text colour.
class CColorBlock : public ui::OptionTemplate<ui::Control> {
 public:
  CColorBlock() = default;
  ~CColorBlock() override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(HDC dc, const RECT& update_rect) override;
  COLORREF GetColor() const { return color_; }

 private:
  COLORREF color_ = 0;
  HBRUSH brush_ = nullptr;
};

// A stroke width option, painted as a dot of its width.
class CBrushBlock : public ui::OptionTemplate<ui::Control> {
 public:
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(HDC dc, const RECT& update_rect) override;
  int GetBrushWidth() const { return brush_width_; }
  int GetBrushWidth2() const { return brush_width2_; }

 private:
  int brush_width_ = 1;
  int brush_width2_ = 10;
  int paint_width_ = 4;
};

class CColorPalette : public ui::Box {
 public:
  CColorPalette();

  // Builds capture_image/color_palette.xml into the palette.
  static CColorPalette* Create(bool visible, const ui::CreateControlCallback& callback);
  // Binds the swatches, widths and strength (after the palette joined its window).
  void InitControl();
  // Shows the strength slider instead of the swatches for mosaic and blur.
  void SetFilterMode(bool filter);
  // The strength slider's value; 1 without a slider.
  int GetStrength() const;

  int GetPenWidth() const { return pen_width_; }
  int GetFilterWidth() const { return filter_width_; }
  COLORREF GetColor() const { return color_; }
  ui::Box* GetContentBox() const { return content_box_; }

 private:
  bool OnColorSelected(ui::EventArgs* event);
  bool OnBrushSelected(ui::EventArgs* event);
  ui::Control* FindChild(const std::wstring& name) const;

  ui::Box* content_box_ = nullptr;
  int pen_width_ = 1;
  int filter_width_ = 10;
  COLORREF color_ = 0;
};

#endif  // CAPTURE_COLOR_PALETTE_H_
