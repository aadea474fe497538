/*
 * Draws pen strokes and the pointer picture onto a device context, and turns a peer's fractions
 * into board pixels. Both kinds of unit reach GDI+ through UnitCanvas, which picks the pixels of a
 * selected 32-bit DIB section when there is one. A stroke collects its points through SetPoint and
 * remembers how many it has drawn, so an incremental Render adds just the new part. The pointer
 * converts its image once into a bitmap and blends that at each paint, scaled in position but not
 * in size. GDI+ must have been started before a unit loads an image or draws with it.
 */
#include "gui/video/draw_units.h"

#include <algorithm>
// GDI+ needs min and max in the global namespace.
using std::max;
using std::min;
#include <gdiplus.h>

namespace ui {

// The result is cut toward zero: 0.5 of 664 is 332, 0.9999 is 663 and 1 is 664. The limits of 1e9
// fit a 32-bit LONG and catch infinities too.
LONG BoardPixel(float fraction, int extent) {
  if (!(fraction == fraction)) return 0;  // NaN
  const float pixel = fraction * static_cast<float>(extent);
  if (pixel > 1e9f) return 1000000000;
  if (pixel < -1e9f) return -1000000000;
  return static_cast<LONG>(pixel);
}


namespace {

// Graphics over the pixels of the 32-bit DIB section selected into |dc|,
// so that drawing keeps per-pixel alpha; else over the device context.
class UnitCanvas {
 public:
  explicit UnitCanvas(HDC dc) {
    DIBSECTION section = {};
    HGDIOBJ selected = ::GetCurrentObject(dc, OBJ_BITMAP);
    // GetObject fills a whole DIBSECTION only for a DIB section. For another bitmap it returns the
    // smaller size of a BITMAP, and drawing falls back to the device context.
    if (selected && ::GetObjectW(selected, sizeof(section), &section) == sizeof(section) &&
        section.dsBm.bmBitsPixel == 32 && section.dsBm.bmBits) {
      const int width = section.dsBm.bmWidth;
      const int height = section.dsBm.bmHeight;
      const int stride = section.dsBm.bmWidthBytes;
      BYTE* bits = static_cast<BYTE*>(section.dsBm.bmBits);
      // A bottom-up section starts with its last row.
      if (section.dsBmih.biHeight > 0) {
        // The negative stride walks back from the last row in memory: with 3 rows of 16 bytes, the
        // rows from the top begin at bytes 32, 16 and 0.
        bitmap_.reset(new Gdiplus::Bitmap(width, height, -stride, PixelFormat32bppPARGB,
                                          bits + static_cast<size_t>(stride) * (height - 1)));
      } else {
        bitmap_.reset(new Gdiplus::Bitmap(width, height, stride, PixelFormat32bppPARGB, bits));
      }
      graphics_.reset(new Gdiplus::Graphics(bitmap_.get()));
    } else {
      graphics_.reset(new Gdiplus::Graphics(dc));
    }
  }
  Gdiplus::Graphics& graphics() { return *graphics_; }

 private:
  // Declared before graphics_ so that it is destroyed after it: graphics_ draws into this bitmap,
  // which itself only points at the section's pixels.
  std::unique_ptr<Gdiplus::Bitmap> bitmap_;
  std::unique_ptr<Gdiplus::Graphics> graphics_;
};

Gdiplus::Color OpaqueColor(uint32_t rgb) {
  // The top byte of |rgb| is replaced by full alpha, without which a 0x00RRGGBB colour would draw
  // nothing.
  return Gdiplus::Color(0xFF, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

DrawBaseTool::DrawBaseTool(int x, int y, const RECT& bounds)
    : start_point_{x, y}, current_point_{x, y}, bounds_(bounds) {}

bool DrawBaseTool::SetPoint(int x, int y) {
  current_point_ = POINT{x, y};
  return true;
}

void DrawBaseTool::ResetDrawPos() { drawn_ = false; }

// points_ holds at least this point from here on, which is why back() and points_[0] are used
// elsewhere without a check for empty.
DrawSinglePen::DrawSinglePen(int x, int y, const RECT& bounds) : DrawBaseTool(x, y, bounds) {
  points_.push_back(POINT{x, y});
}

bool DrawSinglePen::SetPoint(int x, int y) {
  const POINT& last = points_.back();
  if (last.x == x && last.y == y) return false;
  points_.push_back(POINT{x, y});
  current_point_ = POINT{x, y};
  return true;
}

void DrawSinglePen::ResetDrawPos() {
  DrawBaseTool::ResetDrawPos();
  drawn_count_ = 0;
}

// The stored points stay as they came and just the drawn copy is pulled in. A point exactly on the
// right or bottom bound is left there.
POINT DrawSinglePen::Clamped(POINT point) const {
  point.x = std::min(std::max(point.x, bounds_.left), bounds_.right);
  point.y = std::min(std::max(point.y, bounds_.top), bounds_.bottom);
  return point;
}

void DrawSinglePen::Render(HDC dc, HBITMAP /*bitmap*/, bool incremental) {
  if (!incremental) drawn_count_ = 0;
  if (!gdiplus_) {
    RenderPlain(dc);
    return;
  }
  if (drawn_count_ >= points_.size()) return;

  UnitCanvas canvas(dc);
  Gdiplus::Graphics& graphics = canvas.graphics();
  if (smooth_) graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  Gdiplus::SolidBrush brush(OpaqueColor(color_));
  size_t index = drawn_count_;
  if (index == 0) {
    // The first point is a dot of the pen's diameter.
    const Gdiplus::REAL radius = width_ / 2.0f;
    const POINT first = Clamped(points_[0]);
    graphics.FillEllipse(&brush, first.x - radius, first.y - radius, radius * 2, radius * 2);
    index = 1;
  }
  if (index < points_.size()) {
    // The new segments as one polyline from the last point drawn: round
    // joins and caps give the dots at every point in a single primitive.
    std::vector<Gdiplus::Point> line;
    // With 5 points of which 3 are drawn, index is 3 and the line takes points 2, 3 and 4.
    // Starting one point back joins the new part to the old.
    line.reserve(points_.size() - index + 1);
    for (size_t i = index - 1; i < points_.size(); ++i) {
      const POINT p = Clamped(points_[i]);
      line.push_back(Gdiplus::Point(static_cast<INT>(p.x), static_cast<INT>(p.y)));
    }
    Gdiplus::Pen pen(OpaqueColor(color_), static_cast<Gdiplus::REAL>(width_));
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    graphics.DrawLines(&pen, line.data(), static_cast<INT>(line.size()));
  }
  drawn_count_ = points_.size();
  drawn_ = true;
}

void DrawSinglePen::RenderPlain(HDC dc) {
  // Lines with the pen the caller selected; a one-point stroke is a line
  // from the point to itself.
  size_t index = drawn_count_;
  if (index == 0 && points_.size() == 1) {
    ::MoveToEx(dc, points_[0].x, points_[0].y, nullptr);
    ::LineTo(dc, points_[0].x, points_[0].y);
    drawn_ = true;
  }
  // A segment needs a point before it, so a fresh stroke starts at 1. For a one-point stroke the
  // loop then has nothing to do.
  if (index == 0) index = 1;
  for (; index < points_.size(); ++index) {
    ::MoveToEx(dc, points_[index - 1].x, points_[index - 1].y, nullptr);
    ::LineTo(dc, points_[index].x, points_[index].y);
    drawn_ = true;
  }
  drawn_count_ = points_.size();
}

DrawSign::DrawSign(int x, int y, const RECT& bounds) : DrawBaseTool(x, y, bounds) {}

DrawSign::~DrawSign() {
  if (picture_) ::DeleteObject(picture_);
}

void DrawSign::LoadImage(const std::wstring& path) {
  // The cached bitmap goes with the old image, so that the next paint builds one from the new
  // file.
  if (picture_) ::DeleteObject(picture_);
  picture_ = nullptr;
  // FromFile can return an object even for a file it cannot decode, so the status is checked as
  // well as the pointer.
  std::shared_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile(path.c_str()));
  if (image && image->GetLastStatus() == Gdiplus::Ok)
    image_ = image;
  else
    image_.reset();
}

HBITMAP DrawSign::PictureBitmap() {
  // A failed creation leaves picture_ null, so the next paint tries again.
  if (picture_ || !image_) return picture_;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(image_->GetWidth());
  info.bmiHeader.biHeight = -static_cast<LONG>(image_->GetHeight());
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  picture_ = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!picture_) return nullptr;
  HDC memory = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(memory, picture_);
  {
    // The inner block ends the canvas before the bitmap is taken out of |memory|, so GDI+ has
    // finished with the pixels by then.
    UnitCanvas canvas(memory);
    canvas.graphics().Clear(Gdiplus::Color(0, 0, 0, 0));
    // Giving the size draws the image pixel for pixel; without it GDI+ would scale by the
    // resolution stored in the file.
    canvas.graphics().DrawImage(image_.get(), 0, 0, static_cast<INT>(image_->GetWidth()),
                                static_cast<INT>(image_->GetHeight()));
  }
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  return picture_;
}

void DrawSign::Render(HDC dc, HBITMAP /*bitmap*/, bool /*incremental*/) {
  Paint(dc, bounds_.left, bounds_.top, bounds_.right - bounds_.left, bounds_.bottom - bounds_.top);
}

void DrawSign::Paint(HDC dc, int left, int top, int width, int height) {
  if (!image_) return;
  const POINT& p = current_point_;
  if (!(p.x > bounds_.left && p.x < bounds_.right && p.y > bounds_.top && p.y < bounds_.bottom))
    return;
  const int image_width = static_cast<int>(image_->GetWidth());
  const int image_height = static_cast<int>(image_->GetHeight());
  if (image_width >= width || image_height > height) return;
  const int board_width = bounds_.right - bounds_.left;
  const int board_height = bounds_.bottom - bounds_.top;
  HBITMAP picture = PictureBitmap();
  if (board_width <= 0 || board_height <= 0 || !picture) return;
  // Multiplying before dividing keeps the precision. With bounds from 0 to 664, a board shown 1328
  // wide at left 10 and a picture 32 wide, pixel 332 gives 664 + 10 - 16 = 658.
  const int x = p.x * width / board_width + left - image_width / 2;
  const int y = p.y * height / board_height + top - image_height / 2;

  // A sign near the edge is cut at the board's rectangle.
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, left, top, left + width, top + height);
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, picture);
  // AC_SRC_ALPHA expects premultiplied pixels, the format PictureBitmap draws in; the constant 255
  // adds no further fading.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::AlphaBlend(dc, x, y, image_width, image_height, memory, 0, 0, image_width, image_height, blend);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::RestoreDC(dc, saved);
}

}  // namespace ui
