/*
 * Draws images, fills, outlines and text on a device context and creates the 32-bit bitmaps used
 * for them. Fills, outlines and suitable image pieces are written straight into the target's
 * pixels by a DibPainter attached for that one call; what it cannot take falls back to GDI or
 * GDI+. Text goes through TextBitmapCache and measuring through a local least-recently-used map.
 * Both are keyed by font handle, so ClearTextCaches has to empty them together with the font
 * cache.
 */
#include "ui/render/render_helper.h"

#include <gdiplus.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "ui/core/global_resources.h"
#include "ui/render/dib_painter.h"
#include "ui/render/font_cache.h"
#include "ui/render/lru_cache.h"
#include "ui/render/scoped_memory_dc.h"
#include "ui/render/text_bitmap_cache.h"
#include "ui/render/text_key.h"

namespace ui {

namespace {

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

// Empty and inverted rectangles meet nothing, and neither do two that only share an edge.
// DrawImage relies on this to drop pieces that have no area.
bool Meets(const RECT& a, const RECT& b) {
  RECT overlap;
  return ::IntersectRect(&overlap, &a, &b) != FALSE;
}

// The GDI+ font of a global font index (kept by the font cache), or the
// device context's own font, held by |fallback|.
Gdiplus::Font* FontFor(HDC dc, int font_index, std::unique_ptr<Gdiplus::Font>* fallback) {
  // The result belongs either to the font cache or to |fallback|, so the caller must keep
  // |fallback| alive for as long as it uses the font and must not delete the pointer.
  if (Gdiplus::Font* font = FontCache::Get(dc, font_index)) return font;
  fallback->reset(new Gdiplus::Font(dc));
  return fallback->get();
}

// The text styles the renderer reads; other bits do not change the result.
const UINT kTextStyleBits =
    DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS;

// The brush colour of a text: the colour's alpha scaled by the fade, with
// 255 made 254 (fully opaque text renders poorly on a DIB).
DWORD TextBrushColor(DWORD argb, BYTE fade) {
  // The product is truncated: alpha 128 with fade 128 gives 64.25, stored as 64.
  DWORD alpha = static_cast<DWORD>((argb >> 24) / 255.0 * fade);
  if (alpha == 255) alpha = 254;
  return (alpha << 24) | (argb & 0x00FFFFFF);
}

// Draws the text with GDI+ in the layout rectangle |rc|.
void DrawString(HDC dc, const RECT& rc, const std::wstring& text, DWORD brush_color,
                int font_index, UINT style, bool line_limit) {
  Gdiplus::Graphics graphics(dc);
  std::unique_ptr<Gdiplus::Font> fallback;
  Gdiplus::Font* font = FontFor(dc, font_index, &fallback);
  Gdiplus::SolidBrush brush{Gdiplus::Color(brush_color)};

  // GenericTypographic returns an object shared by the whole process, so the settings below go to
  // a clone.
  std::unique_ptr<Gdiplus::StringFormat> format(
      Gdiplus::StringFormat::GenericTypographic()->Clone());
  if (style & DT_END_ELLIPSIS) format->SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
  INT flags = 0;
  if (style & DT_NOCLIP) flags |= Gdiplus::StringFormatFlagsNoClip;
  if (style & DT_SINGLELINE) flags |= Gdiplus::StringFormatFlagsNoWrap;
  if (line_limit) flags |= Gdiplus::StringFormatFlagsLineLimit;
  // This replaces the whole flag set, including the flags the typographic format starts with, so
  // clipping, wrapping and the line limit follow |style| and |line_limit| alone.
  format->SetFormatFlags(flags);
  // Centring wins when both DT_CENTER and DT_RIGHT are set, and likewise DT_VCENTER wins over
  // DT_BOTTOM below.
  if (style & DT_CENTER) {
    format->SetAlignment(Gdiplus::StringAlignmentCenter);
  } else if (style & DT_RIGHT) {
    format->SetAlignment(Gdiplus::StringAlignmentFar);
  } else {
    format->SetAlignment(Gdiplus::StringAlignmentNear);
  }
  if (style & DT_VCENTER) {
    format->SetLineAlignment(Gdiplus::StringAlignmentCenter);
  } else if (style & DT_BOTTOM) {
    format->SetLineAlignment(Gdiplus::StringAlignmentFar);
  } else {
    format->SetLineAlignment(Gdiplus::StringAlignmentNear);
  }

  Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rc.left), static_cast<Gdiplus::REAL>(rc.top),
                        static_cast<Gdiplus::REAL>(Width(rc)),
                        static_cast<Gdiplus::REAL>(Height(rc)));
  // 新宋体 sits one pixel high when centred vertically.
  const FontInfo* info = GlobalResources::GetFontInfo(font_index);
  // The shift needs a rectangle at least 2 taller than the font size: at size 12, a height of 14
  // is shifted and 13 is not.
  if ((style & DT_VCENTER) && info && info->name == L"新宋体" && Height(rc) >= info->size + 2) {
    layout.Y += 1;
  }
  graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), font, layout, format.get(),
                      &brush);
}

// Measured texts; measuring lays the text out as drawing does.
LruCache<TextKey, RECT, TextKeyHash>& Measurements() {
  // MeasureText stores each entry at cost 1, so the budget is a number of texts: the 4097th pushes
  // out the least recently used one. The map is allocated once and not destroyed at exit.
  static auto* measurements = new LruCache<TextKey, RECT, TextKeyHash>(4096);
  return *measurements;
}

RECT MeasureString(HDC dc, const std::wstring& text, int font_index, UINT style,
                   int width_limit) {
  Gdiplus::Graphics graphics(dc);
  std::unique_ptr<Gdiplus::Font> fallback;
  Gdiplus::Font* font = FontFor(dc, font_index, &fallback);
  std::unique_ptr<Gdiplus::StringFormat> format(
      Gdiplus::StringFormat::GenericTypographic()->Clone());
  if (style & DT_SINGLELINE) format->SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);

  Gdiplus::RectF bounds;
  // A limit of -1 means unlimited width: the text is measured from a point, so lines break only
  // where the text itself has breaks.
  if (width_limit == -1) {
    graphics.MeasureString(text.c_str(), static_cast<INT>(text.size()), font,
                           Gdiplus::PointF(0, 0), format.get(), &bounds);
  } else {
    // A zero height puts no limit on the number of lines. Single-line text gets the height of one
    // line instead.
    Gdiplus::REAL height = 0;
    if (style & DT_SINGLELINE) {
      // One line's height, measured on a fixed two-character sample.
      Gdiplus::RectF sample;
      graphics.MeasureString(L"\x6D4B\x8BD5", 2, font, Gdiplus::PointF(0, 0), format.get(),
                             &sample);
      height = sample.Height;
    }
    Gdiplus::RectF layout(0, 0, static_cast<Gdiplus::REAL>(width_limit), height);
    graphics.MeasureString(text.c_str(), static_cast<INT>(text.size()), font, layout,
                           format.get(), &bounds);
  }
  // Converting to LONG truncates, so 1 is added first to keep a fractional edge inside the result.
  // With X at 0, a width of 40.3 gives a right edge of 41, and so does exactly 40.
  return RECT{static_cast<LONG>(bounds.X), static_cast<LONG>(bounds.Y),
              static_cast<LONG>(bounds.X + bounds.Width + 1),
              static_cast<LONG>(bounds.Y + bounds.Height + 1)};
}

}  // namespace

// Returns null for an empty or negative size and then leaves |bits| unwritten. The pixels belong
// to the bitmap and are valid only until it is deleted, which must go through DeleteDib32.
HBITMAP RenderHelper::CreateDib32(HDC dc, int width, int height, void** bits) {
  if (height <= 0 || width <= 0) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // The negative height makes row 0 the top row, which is the order declared to RegisterBitmap
  // below by passing false for bottom-up.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = width * height * 4;
  void* pixels = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bits) *bits = pixels;
  DibPainter::RegisterBitmap(bitmap, false);
  return bitmap;
}

// The painter drops its registration along with the bitmap. A plain DeleteObject would leave the
// entry behind, and a later bitmap that reuses the handle would be painted with the wrong row
// order or size.
void RenderHelper::DeleteDib32(HBITMAP bitmap) { DibPainter::DeleteBitmap(bitmap); }

// A plain copy is left for one case only: an opaque image at full fade, stretched, with alpha
// painting off. DrawImage asks the same question before its one-colour shortcut, so both paths
// agree on which pieces are blended.
bool RenderHelper::UsesAlphaBlend(bool alpha_painting, bool image_has_alpha, BYTE fade,
                                  const RECT& dest, const RECT& source) {
  return alpha_painting || image_has_alpha || fade < 255 ||
         (Width(dest) == Width(source) && Height(dest) == Height(source));
}

void RenderHelper::BlitPart(HDC dc, bool alpha_painting, const RECT& dest, HDC memory_dc,
                            const RECT& source, bool image_has_alpha, BYTE fade) {
  if (Width(dest) <= 0 || Height(dest) <= 0 || Width(source) <= 0 || Height(source) <= 0) return;
  if (UsesAlphaBlend(alpha_painting, image_has_alpha, fade, dest, source)) {
    // AC_SRC_ALPHA takes the source pixels as premultiplied, and |fade| scales them once more as a
    // constant alpha.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, fade, AC_SRC_ALPHA};
    ::AlphaBlend(dc, dest.left, dest.top, Width(dest), Height(dest), memory_dc, source.left,
                 source.top, Width(source), Height(source), blend);
  } else {
    ::StretchBlt(dc, dest.left, dest.top, Width(dest), Height(dest), memory_dc, source.left,
                 source.top, Width(source), Height(source), SRCCOPY);
  }
}

// Splits the image into nine pieces by |corners|. Corner pieces keep their size, edge strips
// stretch along their length, and the middle stretches or tiles. Each piece goes through the local
// blit, which skips those outside |paint_rect| and picks the cheapest way to draw the rest.
void RenderHelper::DrawImage(HDC dc, bool alpha_painting, const RECT& paint_rect, HBITMAP bitmap,
                             bool image_has_alpha, const RECT& dest, const RECT& source,
                             const RECT& corners, BYTE fade, bool x_tiled, bool y_tiled) {
  if (!bitmap || !Meets(dest, paint_rect)) return;
  // Unscaled pieces and stretched pieces of one colour are blended straight
  // into a DIB target; the others go through GDI with a memory DC borrowed
  // on first need.
  DibPainter painter;
  const bool direct = painter.Attach(dc);
  std::optional<ScopedMemoryDC> memory_dc;
  int old_mode = 0;
  auto blit = [&](const RECT& d, const RECT& s) {
    if (!Meets(d, paint_rect)) return;
    // Pieces that StretchBlt would copy never take the one-colour shortcut, because BlendPixel
    // blends where a copy overwrites. If neither direct way applies, or BlendBitmap refuses the
    // bitmap, control falls through to GDI.
    if (direct) {
      if (Width(d) == Width(s) && Height(d) == Height(s)) {
        if (painter.BlendBitmap(d, bitmap, POINT{s.left, s.top}, fade)) return;
      } else if (UsesAlphaBlend(alpha_painting, image_has_alpha, fade, d, s)) {
        // A piece of one colour stretched is that colour: blend it without
        // the stretch (a shadow's middle spans the whole window).
        DWORD pixel = 0;
        if (DibPainter::ReadUniformPixel(bitmap, s, &pixel)) {
          painter.BlendPixel(d, pixel, fade);
          return;
        }
      }
    }
    // The memory DC and the stretch mode are set up once, by the first piece that needs them, and
    // serve the remaining pieces.
    if (!memory_dc) {
      memory_dc.emplace();
      memory_dc->Select(bitmap);
      old_mode = ::SetStretchBltMode(dc, HALFTONE);
    }
    BlitPart(dc, alpha_painting, d, memory_dc->Get(), s, image_has_alpha, fade);
  };

  // With a destination 0 to 100 wide, a source 0 to 30 wide and side corners of 10, the middle
  // runs from 10 to 90 and is fed from source columns 10 to 20.
  RECT middle = {dest.left + corners.left, dest.top + corners.top, dest.right - corners.right,
                 dest.bottom - corners.bottom};
  RECT middle_source = {source.left + corners.left, source.top + corners.top,
                        source.right - corners.right, source.bottom - corners.bottom};
  if (Meets(middle, paint_rect)) {
    int tile_width = Width(middle_source);
    int tile_height = Height(middle_source);
    if (!x_tiled && !y_tiled) {
      blit(middle, middle_source);
    } else if (x_tiled && !y_tiled) {
      // The last tile is cropped, not squeezed: a middle from 10 to 90 with tiles 30 wide gets
      // widths 30, 30 and 20, the last reading only the first 20 source columns. The height still
      // stretches. Testing tile_width keeps a zero step from looping forever.
      for (int x = middle.left; tile_width > 0 && x < middle.right; x += tile_width) {
        int w = std::min(tile_width, static_cast<int>(middle.right - x));
        blit(RECT{x, middle.top, x + w, middle.bottom},
             RECT{middle_source.left, middle_source.top, middle_source.left + w,
                  middle_source.bottom});
      }
    } else if (!x_tiled && y_tiled) {
      for (int y = middle.top; tile_height > 0 && y < middle.bottom; y += tile_height) {
        int h = std::min(tile_height, static_cast<int>(middle.bottom - y));
        blit(RECT{middle.left, y, middle.right, y + h},
             RECT{middle_source.left, middle_source.top, middle_source.right,
                  middle_source.top + h});
      }
    } else {
      // Tiled both ways, each piece has equal source and destination sizes, even when cropped at
      // the right or bottom, so nothing is stretched and every piece qualifies for BlendBitmap.
      for (int y = middle.top; tile_height > 0 && y < middle.bottom; y += tile_height) {
        int h = std::min(tile_height, static_cast<int>(middle.bottom - y));
        for (int x = middle.left; tile_width > 0 && x < middle.right; x += tile_width) {
          int w = std::min(tile_width, static_cast<int>(middle.right - x));
          blit(RECT{x, y, x + w, y + h},
               RECT{middle_source.left, middle_source.top, middle_source.left + w,
                    middle_source.top + h});
        }
      }
    }
  }

  // The border follows, row by row, and ignores the tiling flags. When the corners are together
  // wider or taller than the destination, the strips between them come out inverted and blit drops
  // them, while the corners keep their full size and overlap.
  const LONG l = dest.left, t = dest.top, r = dest.right, b = dest.bottom;
  const LONG sl = source.left, st = source.top, sr = source.right, sb = source.bottom;
  const LONG cl = corners.left, ct = corners.top, cr = corners.right, cb = corners.bottom;
  if (cl > 0 && ct > 0) blit(RECT{l, t, l + cl, t + ct}, RECT{sl, st, sl + cl, st + ct});
  if (ct > 0) blit(RECT{l + cl, t, r - cr, t + ct}, RECT{sl + cl, st, sr - cr, st + ct});
  if (cr > 0 && ct > 0) blit(RECT{r - cr, t, r, t + ct}, RECT{sr - cr, st, sr, st + ct});
  if (cl > 0) blit(RECT{l, t + ct, l + cl, b - cb}, RECT{sl, st + ct, sl + cl, sb - cb});
  if (cr > 0) blit(RECT{r - cr, t + ct, r, b - cb}, RECT{sr - cr, st + ct, sr, sb - cb});
  if (cl > 0 && cb > 0) blit(RECT{l, b - cb, l + cl, b}, RECT{sl, sb - cb, sl + cl, sb});
  if (cb > 0) blit(RECT{l + cl, b - cb, r - cr, b}, RECT{sl + cl, sb - cb, sr - cr, sb});
  if (cr > 0 && cb > 0) blit(RECT{r - cr, b - cb, r, b}, RECT{sr - cr, sb - cb, sr, sb});

  // old_mode holds the caller's mode only if blit created the memory DC; otherwise the mode was
  // not changed and there is nothing to put back.
  if (memory_dc) ::SetStretchBltMode(dc, old_mode);
}

void RenderHelper::FillColor(HDC dc, const RECT& rc, DWORD argb, BYTE alpha) {
  if (alpha < 255) {
    // Only the alpha byte is scaled, since FillRect and GDI+ both expect colours that are not
    // premultiplied. Alpha 200 at 128 gives 25600 / 255, truncated to 100.
    DWORD a = (argb >> 24) * alpha / 255;
    argb = (a << 24) | (argb & 0x00FFFFFF);
  }
  DibPainter painter;
  if (painter.Attach(dc)) {
    painter.FillRect(rc, argb);
    return;
  }
  Gdiplus::Graphics graphics(dc);
  Gdiplus::SolidBrush brush{Gdiplus::Color(argb)};
  graphics.FillRectangle(&brush, static_cast<Gdiplus::REAL>(rc.left),
                         static_cast<Gdiplus::REAL>(rc.top), static_cast<Gdiplus::REAL>(Width(rc)),
                         static_cast<Gdiplus::REAL>(Height(rc)));
}

void RenderHelper::FillColorByName(HDC dc, const RECT& rc, const std::wstring& color_name,
                                   BYTE alpha) {
  // An empty name means no colour was chosen, so the pixels stay as they are.
  if (color_name.empty()) return;
  FillColor(dc, rc, GlobalResources::GetTextColorValue(color_name), alpha);
}

// The line runs from the top left to the bottom right corner of |rc|, so a horizontal line needs
// top equal to bottom and a vertical one left equal to right.
void RenderHelper::DrawLine(HDC dc, const RECT& rc, int pen_width, DWORD argb) {
  Gdiplus::Graphics graphics(dc);
  Gdiplus::Pen pen(Gdiplus::Color(argb), static_cast<Gdiplus::REAL>(pen_width));
  graphics.DrawLine(&pen, Gdiplus::Point(rc.left, rc.top), Gdiplus::Point(rc.right, rc.bottom));
}

void RenderHelper::DrawRect(HDC dc, const RECT& rc, int pen_width, DWORD argb) {
  DibPainter painter;
  // Widths of zero or less, and targets the painter cannot attach to, are left to the GDI+ pen
  // below.
  if (pen_width > 0 && painter.Attach(dc)) {
    // The pixels a GDI+ pen of this width covers when it outlines the
    // rectangle with its edges at the given coordinates (pixel centres on
    // integers): from ceil(edge - w/2) up to ceil(edge + w/2) - 1.
    const LONG before = pen_width / 2;               // ceil(edge - w/2) = edge - before
    const LONG after = (pen_width + 1) / 2;          // ceil(edge + w/2) = edge + after
    // For edges at 10 and 20, width 1 gives outer 10 to 21 and inner 11 to 20, which paints pixels
    // 10 and 20. Width 3 gives outer 9 to 22 and inner 12 to 19, which paints 9 to 11 and 19 to
    // 21.
    const RECT outer = {rc.left - before, rc.top - before, rc.right + after, rc.bottom + after};
    const RECT inner = {rc.left + after, rc.top + after, rc.right - before, rc.bottom - before};
    // With no hole left inside, the four strips would overlap and a translucent colour would be
    // blended twice, so the outline becomes one fill.
    if (inner.left >= inner.right || inner.top >= inner.bottom) {
      painter.FillRect(outer, argb);
      return;
    }
    // The top and bottom strips take the full width and the side strips only the rows between
    // them, so no corner pixel is blended twice.
    painter.FillRect(RECT{outer.left, outer.top, outer.right, inner.top}, argb);
    painter.FillRect(RECT{outer.left, inner.bottom, outer.right, outer.bottom}, argb);
    painter.FillRect(RECT{outer.left, inner.top, inner.left, inner.bottom}, argb);
    painter.FillRect(RECT{inner.right, inner.top, outer.right, inner.bottom}, argb);
    return;
  }
  Gdiplus::Graphics graphics(dc);
  Gdiplus::Pen pen(Gdiplus::Color(argb), static_cast<Gdiplus::REAL>(pen_width));
  graphics.DrawRectangle(&pen, static_cast<INT>(rc.left), static_cast<INT>(rc.top),
                         static_cast<INT>(Width(rc)), static_cast<INT>(Height(rc)));
}

void RenderHelper::DrawText(HDC dc, const RECT& rc, const std::wstring& text, DWORD argb,
                            int font_index, UINT style, BYTE fade, bool line_limit) {
  if (text.empty()) return;
  // Dropping the bits that do not affect the picture lets calls that differ only in those share
  // one cached bitmap.
  style &= kTextStyleBits;
  const DWORD brush_color = TextBrushColor(argb, fade);
  TextKey key;
  key.text = text;
  key.font = FontCache::GetHandle(font_index);
  key.style = style;
  key.line_limit = line_limit;
  // The key holds the colour after fading, so a cached bitmap is reused only for the same final
  // brush. The position stays out of the key, which lets the same text be reused anywhere.
  key.color = brush_color;
  key.width = Width(rc);
  key.height = Height(rc);
  // Without a global font the text takes the device context's font, which
  // the cache cannot know.
  if (key.font &&
      TextBitmapCache::Draw(dc, POINT{rc.left, rc.top}, key, [&](HDC surface, const RECT& layout) {
        DrawString(surface, layout, text, brush_color, font_index, style, line_limit);
      })) {
    return;
  }
  // Reached without a global font or when the cache declines the text: it is drawn straight onto
  // |dc|.
  DrawString(dc, rc, text, brush_color, font_index, style, line_limit);
}

RECT RenderHelper::MeasureText(HDC dc, const std::wstring& text, int font_index, UINT style,
                               int width_limit) {
  TextKey key;
  key.text = text;
  key.font = FontCache::GetHandle(font_index);
  // DT_SINGLELINE is the only style bit MeasureString reads, so texts that differ just in
  // alignment share one measurement.
  key.style = style & DT_SINGLELINE;
  key.width = width_limit;
  if (!key.font) return MeasureString(dc, text, font_index, style, width_limit);
  if (const RECT* measured = Measurements().Find(key)) return *measured;
  // The rectangle is copied out at once, because a later Put may evict the entry the pointer
  // refers to.
  return *Measurements().Put(key, MeasureString(dc, text, font_index, style, width_limit), 1);
}

// Must run before the global fonts are deleted: a new font may get an old handle and would then
// find sizes and bitmaps made with the previous font.
void RenderHelper::ClearTextCaches() {
  Measurements().Clear();
  TextBitmapCache::Clear();
  FontCache::Clear();
}

}  // namespace ui
