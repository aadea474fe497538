#include "ui/render/text_bitmap_cache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/render/lru_cache.h"
#include "ui/render/scoped_memory_dc.h"

namespace ui {

namespace {

// Room kept around the layout rectangle for what a text draws outside it: a
// line taller than the rectangle, glyph overhangs, a shifted face.
const int kMargin = 48;
// About 16 MB of kept pixels.
const size_t kPixelBudget = 4u << 20;
// Each entry also costs its bookkeeping.
const size_t kEntryCost = 256;

// The pixels a text drew, premultiplied BGRA, in the box (relative to the
// layout rectangle's top-left) that holds all of them. |cached| is false for
// a text that reached the edge of the surface: it is drawn directly.
struct CachedText {
  bool cached = false;
  RECT box = {0, 0, 0, 0};
  std::vector<DWORD> pixels;
};

// A top-down 32-bit DIB selected into a memory DC of its own, grown as
// needed: texts are drawn onto it, and kept pixels are copied to it to be
// blended from it.
class Surface {
 public:
  bool Reserve(int width, int height) {
    if (bitmap_ && width <= width_ && height <= height_) return true;
    if (!dc_.Get()) return false;
    width = std::max(width, width_);
    height = std::max(height, height_);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc_.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
      if (bitmap) ::DeleteObject(bitmap);
      return false;
    }
    dc_.Select(bitmap);
    if (bitmap_) ::DeleteObject(bitmap_);
    bitmap_ = bitmap;
    bits_ = static_cast<DWORD*>(bits);
    width_ = width;
    height_ = height;
    return true;
  }

  HDC dc() const { return dc_.Get(); }
  DWORD* Row(int y) const { return bits_ + static_cast<size_t>(y) * width_; }

 private:
  // Borrowed for the life of the process.
  ScopedMemoryDC dc_;
  HBITMAP bitmap_ = nullptr;
  DWORD* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

Surface& TheSurface() {
  static Surface* surface = new Surface();
  return *surface;
}

LruCache<TextKey, CachedText, TextKeyHash>& Entries() {
  static auto* entries = new LruCache<TextKey, CachedText, TextKeyHash>(kPixelBudget);
  return *entries;
}

// Only a plain pixel mapping lets a blit of kept pixels stand for drawing.
bool HasPlainMapping(HDC dc) {
  return ::GetMapMode(dc) == MM_TEXT && ::GetGraphicsMode(dc) == GM_COMPATIBLE;
}

// Texts that GDI+ keeps near their layout rectangle: clipped to it, or a
// single line cut with an ellipsis at its width.
bool StaysNearLayout(UINT style) {
  if (!(style & DT_NOCLIP)) return true;
  return (style & DT_SINGLELINE) && (style & DT_END_ELLIPSIS);
}

CachedText Render(const TextKey& key, const std::function<void(HDC, const RECT&)>& render) {
  CachedText result;
  const int width = key.width + 2 * kMargin;
  const int height = key.height + 2 * kMargin;
  Surface& surface = TheSurface();
  if (!surface.Reserve(width, height)) return result;
  for (int y = 0; y < height; ++y) std::fill(surface.Row(y), surface.Row(y) + width, 0u);
  ::IntersectClipRect(surface.dc(), 0, 0, width, height);
  render(surface.dc(), RECT{kMargin, kMargin, kMargin + key.width, kMargin + key.height});
  ::GdiFlush();
  ::SelectClipRgn(surface.dc(), nullptr);

  RECT box = {width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const DWORD* row = surface.Row(y);
    for (int x = 0; x < width; ++x) {
      if (!row[x]) continue;
      box.left = std::min<LONG>(box.left, x);
      box.right = std::max<LONG>(box.right, x + 1);
      box.top = std::min<LONG>(box.top, y);
      box.bottom = y + 1;
    }
  }
  if (box.left >= box.right) {  // nothing drawn (blank text)
    result.cached = true;
    return result;
  }
  // A text touching the surface's edge may have drawn beyond it.
  if (box.left == 0 || box.top == 0 || box.right == width || box.bottom == height) return result;
  const int box_width = box.right - box.left;
  result.pixels.reserve(static_cast<size_t>(box_width) * (box.bottom - box.top));
  for (int y = box.top; y < box.bottom; ++y) {
    const DWORD* row = surface.Row(y) + box.left;
    result.pixels.insert(result.pixels.end(), row, row + box_width);
  }
  ::OffsetRect(&box, -kMargin, -kMargin);
  result.box = box;
  result.cached = true;
  return result;
}

void Blend(HDC dc, POINT origin, const CachedText& text) {
  const int width = text.box.right - text.box.left;
  const int height = text.box.bottom - text.box.top;
  if (width <= 0 || height <= 0) return;
  Surface& surface = TheSurface();
  if (!surface.Reserve(width, height)) return;
  ::GdiFlush();
  for (int y = 0; y < height; ++y) {
    std::memcpy(surface.Row(y), text.pixels.data() + static_cast<size_t>(y) * width,
                static_cast<size_t>(width) * sizeof(DWORD));
  }
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::AlphaBlend(dc, origin.x + text.box.left, origin.y + text.box.top, width, height,
               surface.dc(), 0, 0, width, height, blend);
}

}  // namespace

bool TextBitmapCache::Draw(HDC dc, POINT origin, const TextKey& key,
                           const std::function<void(HDC, const RECT&)>& render) {
  if (key.width <= 0 || key.height <= 0 || !StaysNearLayout(key.style) || !HasPlainMapping(dc)) {
    return false;
  }
  LruCache<TextKey, CachedText, TextKeyHash>& entries = Entries();
  CachedText* text = entries.Find(key);
  if (!text) {
    CachedText rendered = Render(key, render);
    const size_t cost = kEntryCost + rendered.pixels.size();
    text = entries.Put(key, std::move(rendered), cost);
  }
  if (!text->cached) return false;
  Blend(dc, origin, *text);
  return true;
}

void TextBitmapCache::Clear() { Entries().Clear(); }

}  // namespace ui
