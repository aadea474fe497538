#ifndef UI_RENDER_RENDER_HELPER_H_
#define UI_RENDER_RENDER_HELPER_H_

#include <windows.h>

#include <string>

namespace ui {

// Drawing functions on a device context in its logical coordinates: GDI for
// bitmaps, GDI+ for antialiased fills, lines and text. Colours are ARGB with
// alpha in the top byte; text styles use the DT_* flag values. They keep no
// state a caller could see; fonts, measurements and drawn texts are kept
// behind the scenes because GDI+ text is slow.
class RenderHelper {
 public:
  // A top-down 32-bit DIB section; null for a height of 0 or less. Delete it
  // with DeleteDib32.
  static HBITMAP CreateDib32(HDC dc, int width, int height, void** bits);
  static void DeleteDib32(HBITMAP bitmap);

  // Draws |bitmap| as a nine-grid: corners unscaled, edges and the middle
  // stretched or tiled. Pieces outside |paint_rect| are skipped.
  static void DrawImage(HDC dc, bool alpha_painting, const RECT& paint_rect, HBITMAP bitmap,
                        bool image_has_alpha, const RECT& dest, const RECT& source,
                        const RECT& corners, BYTE fade, bool x_tiled, bool y_tiled);
  // Copies one piece: AlphaBlend, or StretchBlt for an opaque image stretched.
  static void BlitPart(HDC dc, bool alpha_painting, const RECT& dest, HDC memory_dc,
                       const RECT& source, bool image_has_alpha, BYTE fade);
  // True when BlitPart would copy with AlphaBlend rather than StretchBlt.
  static bool UsesAlphaBlend(bool alpha_painting, bool image_has_alpha, BYTE fade,
                             const RECT& dest, const RECT& source);

  static void FillColor(HDC dc, const RECT& rc, DWORD argb, BYTE alpha = 255);
  static void FillColorByName(HDC dc, const RECT& rc, const std::wstring& color_name,
                              BYTE alpha = 255);
  static void DrawLine(HDC dc, const RECT& rc, int pen_width, DWORD argb);
  static void DrawRect(HDC dc, const RECT& rc, int pen_width, DWORD argb);
  static void DrawText(HDC dc, const RECT& rc, const std::wstring& text, DWORD argb,
                       int font_index, UINT style, BYTE fade = 255, bool line_limit = false);
  static RECT MeasureText(HDC dc, const std::wstring& text, int font_index, UINT style,
                          int width_limit = -1);
  // Forgets the fonts, measurements and drawn texts kept for speed; the
  // global resources call it before deleting their fonts.
  static void ClearTextCaches();
};

}  // namespace ui

#endif  // UI_RENDER_RENDER_HELPER_H_
