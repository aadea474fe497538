/*
 * Turns skin attributes into colour swatches and stroke dots, and gathers the user's picks in one
 * panel. Create builds the panel from XML while it still has no window; InitControl has to run
 * after the panel has joined one, because children are looked up through the window. From then on
 * the blocks' select events copy their colour or widths into the panel, where the getters read
 * them, while the strength is read from the slider on demand.
 */
#include "capture/color_palette.h"

#include <gdiplus.h>

#include <algorithm>
#include <cwchar>

#include "ui/control/slider.h"
#include "ui/core/window.h"

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

// "#AARRGGBB" (leading blanks and control characters skipped) as a
// COLORREF; false when the text is not of that form.
bool ParseArgb(const std::wstring& value, COLORREF* color) {
  size_t i = 0;
  while (i < value.size() && value[i] <= L' ') ++i;
  if (i >= value.size() || value[i] != L'#')
    return false;
  wchar_t* end = nullptr;
  // The alpha byte is parsed but dropped: "#FF3366CC" gives RGB(0x33, 0x66, 0xCC). Parsing stops
  // at the first character that is not a hex digit, so trailing text is ignored.
  const DWORD argb = static_cast<DWORD>(wcstoul(value.c_str() + i + 1, &end, 16));
  // An unmoved end pointer means no digit followed the '#'.
  if (end == value.c_str() + i + 1)
    return false;
  *color = RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  return true;
}

}  // namespace

CColorBlock::~CColorBlock() {
  if (brush_)
    ::DeleteObject(brush_);
}

void CColorBlock::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"color") {
    // A registered colour name, or (for skins that write it out) the value itself.
    std::wstring text = ui::GlobalResources::GetTextColor(value);
    if (text.empty())
      text = value;
    COLORREF color;
    // Text that does not parse leaves the former colour and brush in place.
    if (ParseArgb(text, &color)) {
      color_ = color;
      // The attribute can be set more than once, so the old brush is freed before its handle is
      // overwritten.
      if (brush_)
        ::DeleteObject(brush_);
      brush_ = ::CreateSolidBrush(color_);
    }
    return;
  }
  ui::OptionTemplate<ui::Control>::SetAttribute(name, value);
}

void CColorBlock::Paint(HDC dc, const RECT& update_rect) {
  ui::OptionTemplate<ui::Control>::Paint(dc, update_rect);
  if (!brush_)
    return;
  // The fill is inset by one pixel on each side, so the edge painted by the base class stays
  // visible.
  RECT inner = paint_rect_;
  ::InflateRect(&inner, -1, -1);
  ::FillRect(dc, &inner, brush_);
  if (IsSelected()) {
    HPEN pen = ::CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
    HGDIOBJ old_pen = ::SelectObject(dc, pen);
    // Rectangle also fills its interior with the selected brush; the null brush keeps the swatch
    // colour from being painted over.
    HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, paint_rect_.left, paint_rect_.top, paint_rect_.right, paint_rect_.bottom);
    ::SelectObject(dc, old_brush);
    ::SelectObject(dc, old_pen);
    ::DeleteObject(pen);
  }
}

void CBrushBlock::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"brush_width")
    brush_width_ = _wtoi(value.c_str());
  else if (name == L"brush_width2")
    brush_width2_ = _wtoi(value.c_str());
  else if (name == L"brush_paint_width")
    paint_width_ = _wtoi(value.c_str());
  else
    ui::OptionTemplate<ui::Control>::SetAttribute(name, value);
}

void CBrushBlock::Paint(HDC dc, const RECT& update_rect) {
  ui::OptionTemplate<ui::Control>::Paint(dc, update_rect);
  const RECT& rc = paint_rect_;
  // Margin that centres the dot: a 30 pixel wide block with a 4 pixel dot gives 13. The same
  // margin is used from the top, so the dot is centred vertically when the block is square.
  const int d = (rc.right - rc.left - paint_width_) / 2;
  Gdiplus::Graphics graphics(dc);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
  Gdiplus::SolidBrush brush(Gdiplus::Color(255, 216, 225, 235));
  graphics.FillEllipse(&brush, static_cast<INT>(rc.left + d), static_cast<INT>(rc.top + d),
                       static_cast<INT>(paint_width_), static_cast<INT>(paint_width_));
}

CColorPalette::CColorPalette() {
  SetFixedWidth(ui::kSizeAuto);
  SetFixedHeight(ui::kSizeAuto);
}

CColorPalette* CColorPalette::Create(bool visible, const ui::CreateControlCallback& callback) {
  CColorPalette* palette = new CColorPalette();
  ui::Control* content = ui::GlobalResources::CreateBoxFromXml(L"capture_image/color_palette.xml", callback);
  // The panel can only hold a Box as content. For another kind of root, or none, the result is
  // deleted and the palette is returned empty, with content_box_ null.
  palette->content_box_ = dynamic_cast<ui::Box*>(content);
  if (palette->content_box_) {
    palette->SetFixedHeight(std::max(0, palette->content_box_->GetFixedHeight()));
    palette->content_box_->SetFadeVisible(visible);
    palette->Add(palette->content_box_);
  } else {
    delete content;
  }
  return palette;
}

// Returns null while the palette has no window, so callers check the result each time.
ui::Control* CColorPalette::FindChild(const std::wstring& name) const {
  ui::Window* window = GetWindow();
  return window ? window->FindSubControl(const_cast<CColorPalette*>(this), name) : nullptr;
}

void CColorPalette::InitControl() {
  for (int i = 1; i <= 9; ++i) {
    auto* block = dynamic_cast<CColorBlock*>(FindChild(L"color" + std::to_wstring(i)));
    if (!block)
      continue;
    block->AttachEvent(ui::kEventSelect, vbase::BindWeakMember(&CColorPalette::OnColorSelected, this,
                                                               std::placeholders::_1));
    // The first swatch is the default. Its colour is stored here directly, so color_ agrees with
    // the highlighted swatch before the user picks anything.
    if (i == 1) {
      color_ = block->GetColor();
      block->Selected(true, false);
    }
  }
  for (int i = 1; i <= 3; ++i) {
    if (ui::Control* block = FindChild(L"brush" + std::to_wstring(i)))
      block->AttachEvent(ui::kEventSelect, vbase::BindWeakMember(&CColorPalette::OnBrushSelected, this,
                                                                 std::placeholders::_1));
  }
  if (auto* range = dynamic_cast<ui::Slider*>(FindChild(L"range"))) {
    range->SetValue(5);
    range->Invalidate();
  }
}

void CColorPalette::SetFilterMode(bool filter) {
  if (ui::Control* range_box = FindChild(L"range_box"))
    range_box->SetFadeVisible(filter);
  if (ui::Control* color_block = FindChild(L"color_block"))
    color_block->SetFadeVisible(!filter);
}

int CColorPalette::GetStrength() const {
  auto* range = dynamic_cast<ui::Slider*>(FindChild(L"range"));
  return range ? static_cast<int>(range->GetValue()) : 1;
}

bool CColorPalette::OnColorSelected(ui::EventArgs* event) {
  auto* block = dynamic_cast<CColorBlock*>(event->sender);
  // Only blocks whose name begins with "color" count, which matches the color1 to color9 names
  // bound in InitControl.
  if (block && StartsWith(block->GetName(), L"color"))
    color_ = block->GetColor();
  return true;
}

bool CColorPalette::OnBrushSelected(ui::EventArgs* event) {
  auto* block = dynamic_cast<CBrushBlock*>(event->sender);
  if (block && StartsWith(block->GetName(), L"brush")) {
    // Both widths are taken from the one pick, so the pen and the filter stroke each have a
    // current width whichever tool is active.
    pen_width_ = block->GetBrushWidth();
    filter_width_ = block->GetBrushWidth2();
  }
  return true;
}
