/*
 * Fills and blends by writing straight into the memory of 32-bit DIB sections. A registry shared
 * by all painters records which bitmaps take part and their row order. Attach accepts a device
 * context only if its selected bitmap is registered, then notes its bits, size, origin and clip;
 * the drawing calls work from these notes and do not see later changes to the context. They take
 * logical rectangles, which ForEachVisiblePart turns into clipped device pieces for the pixel
 * loops.
 */
#include "ui/render/dib_painter.h"

#include <algorithm>
#include <map>
#include <vector>

namespace ui {

namespace {

// Bitmap handle to "rows stored bottom-up". UI thread only, like all painting.
std::map<HBITMAP, bool>& Registry() {
  // Allocated once and never deleted, so bitmaps can still be forgotten while other static objects
  // are destroyed at exit.
  static std::map<HBITMAP, bool>* registry = new std::map<HBITMAP, bool>();
  return *registry;
}

bool LookUp(HBITMAP bitmap, bool* bottom_up) {
  auto it = Registry().find(bitmap);
  if (it == Registry().end()) return false;
  *bottom_up = it->second;
  return true;
}

}  // namespace

void DibPainter::RegisterBitmap(HBITMAP bitmap, bool bottom_up) {
  // Registering a handle again replaces its row order.
  if (bitmap) Registry()[bitmap] = bottom_up;
}

void DibPainter::ForgetBitmap(HBITMAP bitmap) { Registry().erase(bitmap); }

void DibPainter::DeleteBitmap(HBITMAP bitmap) {
  if (!bitmap) return;
  // The entry goes before the bitmap does: GDI may reuse the handle value, and a later bitmap
  // would then be found with the wrong row order.
  ForgetBitmap(bitmap);
  ::DeleteObject(bitmap);
}

bool DibPainter::Attach(HDC dc) {
  // Pixels are addressed directly, so only a shifted window origin is supported. MM_TEXT keeps one
  // unit to one pixel, and compatible mode rules out a world transform.
  if (!dc || ::GetMapMode(dc) != MM_TEXT || ::GetGraphicsMode(dc) != GM_COMPATIBLE) return false;
  POINT viewport = {0, 0};
  ::GetViewportOrgEx(dc, &viewport);
  if (viewport.x != 0 || viewport.y != 0) return false;
  HBITMAP bitmap = static_cast<HBITMAP>(::GetCurrentObject(dc, OBJ_BITMAP));
  bool bottom_up = false;
  if (!bitmap || !LookUp(bitmap, &bottom_up)) return false;
  DIBSECTION section = {};
  // GetObject fills a whole DIBSECTION only for DIB sections; other bitmaps give a smaller size
  // and have no bits to write to.
  if (::GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) return false;
  if (section.dsBm.bmBitsPixel != 32 || !section.dsBm.bmBits) return false;
  if (section.dsBmih.biCompression != BI_RGB) return false;
  ::GdiFlush();
  // GDI queues its drawing; the flush above completes what is pending before the memory is
  // touched.
  bits_ = static_cast<BYTE*>(section.dsBm.bmBits);
  width_ = section.dsBm.bmWidth;
  height_ = std::abs(section.dsBm.bmHeight);
  bottom_up_ = bottom_up;
  ::GetWindowOrgEx(dc, &origin_);
  // Needs origin_, which it subtracts from the clip box.
  ReadClip(dc);
  return true;
}

void DibPainter::ReadClip(HDC dc) {
  clip_rects_.clear();
  // The clip box answers the common case, a rectangular clip, in one call;
  // only a complex region (round corners) is read rectangle by rectangle.
  RECT box;
  const int kind = ::GetClipBox(dc, &box);
  clipped_ = true;
  if (kind == NULLREGION || kind == ERROR) return;
  // GetClipBox answers in logical coordinates, so the box is shifted to device ones. The region
  // read further down is in device coordinates already.
  if (kind == SIMPLEREGION) {
    ::OffsetRect(&box, -origin_.x, -origin_.y);
    clip_box_ = box;
    simple_clip_ = true;
    return;
  }
  simple_clip_ = false;
  HRGN clip = ::CreateRectRgn(0, 0, 0, 0);
  if (::GetClipRgn(dc, clip) == 1) {
    // The first call only asks for the size needed. If reading fails, the list stays empty while
    // clipped_ holds, and nothing is drawn.
    DWORD size = ::GetRegionData(clip, 0, nullptr);
    std::vector<BYTE> buffer(size);
    RGNDATA* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (size && ::GetRegionData(clip, size, data)) {
      const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
      clip_rects_.assign(rects, rects + data->rdh.nCount);
    }
  } else {
    clipped_ = false;
  }
  ::DeleteObject(clip);
}

// Calls paint with non-empty device rectangles that lie inside the bitmap. With origin_.x at 10, a
// logical left of 15 becomes 5. The rectangles of a region do not overlap, so no pixel is blended
// twice.
template <typename Paint>
void DibPainter::ForEachVisiblePart(const RECT& logical, Paint paint) {
  RECT device = {logical.left - origin_.x, logical.top - origin_.y, logical.right - origin_.x,
                 logical.bottom - origin_.y};
  // The pixel loops check no bounds themselves; this cut keeps their writes inside the bitmap.
  RECT bounds = {0, 0, width_, height_};
  if (!::IntersectRect(&device, &device, &bounds)) return;
  if (!clipped_) {
    paint(device);
    return;
  }
  RECT piece;
  if (simple_clip_) {
    if (::IntersectRect(&piece, &device, &clip_box_)) paint(piece);
    return;
  }
  for (const RECT& clip : clip_rects_) {
    if (::IntersectRect(&piece, &device, &clip)) paint(piece);
  }
}

// The colour is not premultiplied, unlike the pixel BlendPixel takes; FillDeviceRect does that
// step.
void DibPainter::FillRect(const RECT& logical, DWORD argb) {
  if ((argb >> 24) == 0) return;
  ForEachVisiblePart(logical, [&](const RECT& device) { FillDeviceRect(device, argb); });
}

void DibPainter::BlendPixel(const RECT& logical, DWORD pixel, BYTE fade) {
  if (fade != 255) {
    // Rounds to the nearest value. Scaling alpha along with the colours keeps the pixel
    // premultiplied.
    auto scale = [fade](DWORD channel) { return (channel * fade + 127) / 255; };
    pixel = scale(pixel & 0xFF) | scale((pixel >> 8) & 0xFF) << 8 |
            scale((pixel >> 16) & 0xFF) << 16 | scale(pixel >> 24) << 24;
  }
  if (pixel == 0) return;  // blending nothing leaves the target as it is
  ForEachVisiblePart(logical, [&](const RECT& device) { BlendPixelDeviceRect(device, pixel); });
}

void DibPainter::BlendPixelDeviceRect(const RECT& device, DWORD pixel) {
  const DWORD alpha = pixel >> 24;
  const DWORD keep = 255 - alpha;
  if (keep == 0) {
    for (LONG y = device.top; y < device.bottom; ++y) {
      std::fill(Row(y) + device.left, Row(y) + device.right, pixel);
    }
    return;
  }
  // What remains of each target channel value, and the source added to it.
  DWORD kept[256];
  // The table replaces a division per channel and pixel. For alpha 128, keep is 127 and kept[255]
  // is 127, so white over white gives 128 + 127 = 255.
  for (DWORD v = 0; v < 256; ++v) kept[v] = (v * keep + 127) / 255;
  const DWORD b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
  for (LONG y = device.top; y < device.bottom; ++y) {
    DWORD* row = Row(y);
    for (LONG x = device.left; x < device.right; ++x) {
      const DWORD d = row[x];
      // No clamp is needed for a premultiplied pixel: each channel is at most alpha and each kept
      // value at most keep, so a sum stays within 255 and cannot carry into the next channel.
      row[x] = (b + kept[d & 0xFF]) | (g + kept[(d >> 8) & 0xFF]) << 8 |
               (r + kept[(d >> 16) & 0xFF]) << 16 | (alpha + kept[d >> 24]) << 24;
    }
  }
}

bool DibPainter::ReadUniformPixel(HBITMAP bitmap, const RECT& source, DWORD* pixel) {
  DIBSECTION section = {};
  if (!bitmap || ::GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) return false;
  if (section.dsBm.bmBitsPixel != 32 || !section.dsBm.bmBits) return false;
  const LONG width = section.dsBm.bmWidth;
  const LONG height = std::abs(section.dsBm.bmHeight);
  // An empty source, or one reaching outside the bitmap, is turned down before any pixel is read.
  if (source.left < 0 || source.top < 0 || source.right > width || source.bottom > height ||
      source.left >= source.right || source.top >= source.bottom) {
    return false;
  }
  ::GdiFlush();
  const DWORD* bits = static_cast<const DWORD*>(section.dsBm.bmBits);
  const DWORD value = bits[static_cast<size_t>(source.top) * width + source.left];
  auto rows_hold_value = [&](LONG first_row) {
    for (LONG y = 0; y < source.bottom - source.top; ++y) {
      const DWORD* row = bits + static_cast<size_t>(first_row + y) * width;
      for (LONG x = source.left; x < source.right; ++x) {
        if (row[x] != value) return false;
      }
    }
    return true;
  };
  // The row order is not looked up, so the block is tested at both places it could be stored. In a
  // bitmap 100 high, rows 10 to 19 are checked, then 80 to 89, and both must hold the same value.
  if (!rows_hold_value(source.top) || !rows_hold_value(height - source.bottom)) return false;
  *pixel = value;
  return true;
}

DWORD* DibPainter::Row(LONG y) const {
  // Device rows count from the top: in a bottom-up bitmap 100 high, y = 0 is stored as row 99.
  LONG row_index = bottom_up_ ? height_ - 1 - y : y;
  return reinterpret_cast<DWORD*>(bits_ + static_cast<size_t>(row_index) * width_ * 4);
}

// Draws unscaled, one source pixel to one target pixel. False means the source's pixels could not
// be used directly; a blend that falls wholly outside the source or the clip still returns true.
bool DibPainter::BlendBitmap(const RECT& logical, HBITMAP bitmap, POINT source_origin,
                             BYTE fade) {
  bool source_bottom_up = false;
  if (!LookUp(bitmap, &source_bottom_up)) return false;
  DIBSECTION source = {};
  if (::GetObjectW(bitmap, sizeof(source), &source) != sizeof(source)) return false;
  if (source.dsBm.bmBitsPixel != 32 || !source.dsBm.bmBits) return false;
  const BYTE* source_bits = static_cast<const BYTE*>(source.dsBm.bmBits);
  const int source_width = source.dsBm.bmWidth;
  const int source_height = std::abs(source.dsBm.bmHeight);

  RECT device = {logical.left - origin_.x, logical.top - origin_.y, logical.right - origin_.x,
                 logical.bottom - origin_.y};
  // Source pixel of device (x, y): source_origin + (x, y) - device top-left.
  const LONG shift_x = source_origin.x - device.left;
  const LONG shift_y = source_origin.y - device.top;
  // The source's extent in device coordinates. With device.left 50, source_origin.x 10 and a
  // source 30 wide, shift_x is -40 and the extent runs from 40 to 70, so columns 50 to 69 read
  // source columns 10 to 29.
  RECT source_bounds = {-shift_x, -shift_y, source_width - shift_x, source_height - shift_y};
  if (!::IntersectRect(&device, &device, &source_bounds)) return true;

  auto blend_piece = [&](const RECT& piece) {
    for (LONG y = piece.top; y < piece.bottom; ++y) {
      LONG sy = y + shift_y;
      LONG source_row = source_bottom_up ? source_height - 1 - sy : sy;
      // Adding shift_x here lets the loop index source and target with the same device x.
      const DWORD* src =
          reinterpret_cast<const DWORD*>(source_bits + static_cast<size_t>(source_row) *
                                                           source_width * 4) + shift_x;
      DWORD* dst = Row(y);
      for (LONG x = piece.left; x < piece.right; ++x) {
        DWORD s = src[x];
        DWORD sa = s >> 24;
        if (fade == 255 && sa == 255) {
          dst[x] = s;
          continue;
        }
        DWORD sr = (s >> 16) & 0xFF, sg = (s >> 8) & 0xFF, sb = s & 0xFF;
        if (fade != 255) {
          sa = sa * fade / 255;
          sr = sr * fade / 255;
          sg = sg * fade / 255;
          sb = sb * fade / 255;
        }
        if (sa == 0 && sr == 0 && sg == 0 && sb == 0) continue;
        DWORD d = dst[x];
        DWORD keep = 255 - sa;
        DWORD a = sa + ((d >> 24) * keep) / 255;
        DWORD r = sr + (((d >> 16) & 0xFF) * keep) / 255;
        DWORD g = sg + (((d >> 8) & 0xFF) * keep) / 255;
        DWORD b = sb + ((d & 0xFF) * keep) / 255;
        // The cap matters when a source colour exceeds its alpha: red 100 with alpha 0 over red
        // 200 makes 300, which would otherwise spill into the alpha bits.
        dst[x] = (std::min<DWORD>(a, 255) << 24) | (std::min<DWORD>(r, 255) << 16) |
                 (std::min<DWORD>(g, 255) << 8) | std::min<DWORD>(b, 255);
      }
    }
  };
  // Back to logical coordinates for the walk over the visible parts.
  ::OffsetRect(&device, origin_.x, origin_.y);
  ForEachVisiblePart(device, blend_piece);
  return true;
}

void DibPainter::FillDeviceRect(const RECT& device, DWORD argb) {
  const DWORD a = argb >> 24;
  const DWORD r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  // Premultiplied source.
  const DWORD pr = r * a / 255, pg = g * a / 255, pb = b * a / 255;
  const DWORD inverse = 255 - a;
  for (LONG y = device.top; y < device.bottom; ++y) {
    DWORD* row = Row(y);
    // At full alpha the premultiplied colour equals the given one, so the row is simply
    // overwritten.
    if (a == 255) {
      std::fill(row + device.left, row + device.right, argb);
      continue;
    }
    for (LONG x = device.left; x < device.right; ++x) {
      DWORD dst = row[x];
      DWORD da = dst >> 24, dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
      // Each sum is at most a + inverse = 255, so the channels need no cap.
      row[x] = ((a + da * inverse / 255) << 24) | ((pr + dr * inverse / 255) << 16) |
               ((pg + dg * inverse / 255) << 8) | (pb + db * inverse / 255);
    }
  }
}

}  // namespace ui
