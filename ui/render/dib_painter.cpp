#include "ui/render/dib_painter.h"

#include <algorithm>
#include <map>
#include <vector>

namespace ui {

namespace {

// Bitmap handle to "rows stored bottom-up". UI thread only, like all painting.
std::map<HBITMAP, bool>& Registry() {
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
  if (bitmap) Registry()[bitmap] = bottom_up;
}

void DibPainter::ForgetBitmap(HBITMAP bitmap) { Registry().erase(bitmap); }

void DibPainter::DeleteBitmap(HBITMAP bitmap) {
  if (!bitmap) return;
  ForgetBitmap(bitmap);
  ::DeleteObject(bitmap);
}

bool DibPainter::Attach(HDC dc) {
  if (!dc || ::GetMapMode(dc) != MM_TEXT || ::GetGraphicsMode(dc) != GM_COMPATIBLE) return false;
  POINT viewport = {0, 0};
  ::GetViewportOrgEx(dc, &viewport);
  if (viewport.x != 0 || viewport.y != 0) return false;
  HBITMAP bitmap = static_cast<HBITMAP>(::GetCurrentObject(dc, OBJ_BITMAP));
  bool bottom_up = false;
  if (!bitmap || !LookUp(bitmap, &bottom_up)) return false;
  DIBSECTION section = {};
  if (::GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) return false;
  if (section.dsBm.bmBitsPixel != 32 || !section.dsBm.bmBits) return false;
  if (section.dsBmih.biCompression != BI_RGB) return false;
  ::GdiFlush();
  bits_ = static_cast<BYTE*>(section.dsBm.bmBits);
  width_ = section.dsBm.bmWidth;
  height_ = std::abs(section.dsBm.bmHeight);
  bottom_up_ = bottom_up;
  ::GetWindowOrgEx(dc, &origin_);
  HRGN clip = ::CreateRectRgn(0, 0, 0, 0);
  clipped_ = ::GetClipRgn(dc, clip) == 1;
  clip_rects_.clear();
  if (clipped_) {
    DWORD size = ::GetRegionData(clip, 0, nullptr);
    std::vector<BYTE> buffer(size);
    RGNDATA* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (size && ::GetRegionData(clip, size, data)) {
      const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
      clip_rects_.assign(rects, rects + data->rdh.nCount);
    }
  }
  ::DeleteObject(clip);
  return true;
}

void DibPainter::FillRect(const RECT& logical, DWORD argb) {
  RECT device = {logical.left - origin_.x, logical.top - origin_.y, logical.right - origin_.x,
                 logical.bottom - origin_.y};
  RECT bounds = {0, 0, width_, height_};
  if (!::IntersectRect(&device, &device, &bounds)) return;
  if ((argb >> 24) == 0) return;

  if (!clipped_) {
    FillDeviceRect(device, argb);
    return;
  }
  for (const RECT& clip : clip_rects_) {
    RECT piece;
    if (::IntersectRect(&piece, &device, &clip)) FillDeviceRect(piece, argb);
  }
}

DWORD* DibPainter::Row(LONG y) const {
  LONG row_index = bottom_up_ ? height_ - 1 - y : y;
  return reinterpret_cast<DWORD*>(bits_ + static_cast<size_t>(row_index) * width_ * 4);
}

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
  RECT bounds = {0, 0, width_, height_};
  RECT source_bounds = {-shift_x, -shift_y, source_width - shift_x, source_height - shift_y};
  if (!::IntersectRect(&device, &device, &bounds)) return true;
  if (!::IntersectRect(&device, &device, &source_bounds)) return true;

  auto blend_piece = [&](const RECT& piece) {
    for (LONG y = piece.top; y < piece.bottom; ++y) {
      LONG sy = y + shift_y;
      LONG source_row = source_bottom_up ? source_height - 1 - sy : sy;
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
        dst[x] = (std::min<DWORD>(a, 255) << 24) | (std::min<DWORD>(r, 255) << 16) |
                 (std::min<DWORD>(g, 255) << 8) | std::min<DWORD>(b, 255);
      }
    }
  };
  if (!clipped_) {
    blend_piece(device);
    return true;
  }
  for (const RECT& clip : clip_rects_) {
    RECT piece;
    if (::IntersectRect(&piece, &device, &clip)) blend_piece(piece);
  }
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
    if (a == 255) {
      std::fill(row + device.left, row + device.right, argb);
      continue;
    }
    for (LONG x = device.left; x < device.right; ++x) {
      DWORD dst = row[x];
      DWORD da = dst >> 24, dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
      row[x] = ((a + da * inverse / 255) << 24) | ((pr + dr * inverse / 255) << 16) |
               ((pg + dg * inverse / 255) << 8) | (pb + db * inverse / 255);
    }
  }
}

}  // namespace ui
