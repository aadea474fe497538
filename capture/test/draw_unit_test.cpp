/*
 * Paints annotation units into an in-memory bitmap and checks the pixels read back, with no window
 * involved. A canvas owns the device context and the bitmap, and supplies the pen a unit draws
 * with. A test gives a unit its start point and clip rectangle, moves the end with SetEndPoint,
 * draws it, then probes single pixels or counts those no longer white. The stroke tests reuse one
 * canvas and one unit across draws, so the order of their steps matters: an incremental draw
 * builds on what was drawn before.
 */
#include "capture/draw_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "capture/test/picture_files.h"

namespace {

// A white 200 x 150 top-down DIB selected into a memory DC.
class Canvas {
 public:
  Canvas(int width = 200, int height = 150) : width_(width), height_(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // Negative height puts row 0 first in memory, so y * width_ + x finds a pixel; with a positive
    // height the probes would read the picture upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    // The previous bitmap is kept because GDI does not delete a bitmap still selected into a DC;
    // the destructor selects it back first.
    old_ = ::SelectObject(dc_, bitmap_);
    for (int i = 0; i < width * height; ++i) bits_[i] = 0xFFFFFF;
  }
  ~Canvas() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // 0xRRGGBB
  DWORD At(int x, int y) const {
    ::GdiFlush();
    // GDI batches its calls, hence the flush before reading memory directly. The mask drops the
    // unused top byte. Coordinates are not range-checked.
    return bits_[y * width_ + x] & 0xFFFFFF;
  }
  // The right and bottom of the area are exclusive: kClip as the area skips column 199 and row
  // 149. The area must lie within the bitmap.
  int CountNonWhite(const RECT& area) const {
    ::GdiFlush();
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += (bits_[y * width_ + x] & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
  // Draws a unit as the editor does: with a solid pen of its width and colour.
  void Draw(DrawUnit& unit, HBITMAP filtered = nullptr, bool incremental = false) {
    // Made anew on each draw, since tests change pen_width_ after constructing the unit.
    HPEN pen = ::CreatePen(PS_SOLID, unit.pen_width_, unit.color_);
    HGDIOBJ old = ::SelectObject(dc_, pen);
    unit.Draw(dc_, filtered, incremental);
    ::SelectObject(dc_, old);
    ::DeleteObject(pen);
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  // Points into memory owned by bitmap_, valid until that is deleted.
  DWORD* bits_ = nullptr;
};

// A bottom-up DIB of one colour (0xRRGGBB), as the editor's filtered copies.
HBITMAP SolidDib(int width, int height, DWORD rgb) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  DWORD* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  for (int i = 0; i < width * height; ++i) bits[i] = rgb;
  // The caller deletes the bitmap.
  return bitmap;
}

const RECT kClip = {0, 0, 199, 149};
// The tests never set color_, so this must match a unit's initial colour. A COLORREF holds red in
// its low byte, so there the same colour is 0x1300E6.
const DWORD kRed = 0xE60013;  // RGB(230, 0, 19) as 0xRRGGBB

TEST(DrawUnitTest, ShapesDrawTheirOutlineOnly) {
  Canvas canvas;
  DrawUnitRectangle rectangle(20, 20, kClip);
  rectangle.SetEndPoint(120, 80);  // GDI leaves the right and bottom edges out
  canvas.Draw(rectangle);
  EXPECT_EQ(kRed, canvas.At(20, 50));
  EXPECT_EQ(kRed, canvas.At(119, 50));
  EXPECT_EQ(kRed, canvas.At(70, 79));
  EXPECT_EQ(0xFFFFFFu, canvas.At(70, 50));  // hollow

  Canvas reversed;
  DrawUnitRectangle backwards(120, 80, kClip);
  backwards.SetEndPoint(20, 20);
  reversed.Draw(backwards);
  // Compares only the number of painted pixels, not their places.
  EXPECT_EQ(canvas.CountNonWhite(kClip), reversed.CountNonWhite(kClip));

  Canvas ellipse_canvas;
  DrawUnitEllipse ellipse(20, 20, kClip);
  ellipse.SetEndPoint(120, 80);
  ellipse.pen_width_ = 3;
  ellipse_canvas.Draw(ellipse);
  EXPECT_EQ(0xFFFFFFu, ellipse_canvas.At(21, 21));  // corners of the box stay empty
  EXPECT_EQ(0xFFFFFFu, ellipse_canvas.At(70, 50));
  EXPECT_GT(ellipse_canvas.CountNonWhite(RECT{18, 45, 24, 55}), 0);

  Canvas line_canvas;
  DrawUnitLine line(10, 10, kClip);
  line.SetEndPoint(60, 10);
  line_canvas.Draw(line);
  EXPECT_EQ(kRed, line_canvas.At(35, 10));
}

TEST(DrawUnitTest, ArrowNeedsFourPixelsAndEndsInItsHead) {
  Canvas canvas;
  DrawUnitArrow tiny(50, 50, kClip);
  // The limit is not the arrow's length: (3, 3) is about 4.2 pixels long and draws nothing, while
  // (4, 0) below does draw.
  tiny.SetEndPoint(53, 53);
  canvas.Draw(tiny);
  EXPECT_EQ(0, canvas.CountNonWhite(kClip));
  DrawUnitArrow short_arrow(50, 50, kClip);
  short_arrow.SetEndPoint(54, 50);
  canvas.Draw(short_arrow);
  EXPECT_GT(canvas.CountNonWhite(kClip), 0);

  struct Case {
    int sx, sy, ex, ey;
  };
  // Both directions along each axis, then a slant; the vertical pair has no horizontal difference
  // to divide by.
  const Case cases[] = {{20, 75, 180, 75}, {180, 75, 20, 75}, {100, 140, 100, 10}, {100, 10, 100, 140},
                        {30, 30, 170, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " -> " << c.ex << "," << c.ey);
    DrawUnitArrow arrow(c.sx, c.sy, kClip);
    arrow.SetEndPoint(c.ex, c.ey);
    POINT head[3];
    arrow.GetHeadPoints(10, head);
    EXPECT_NEAR(c.ex, head[0].x, 1);
    EXPECT_NEAR(c.ey, head[0].y, 1);
    // The base corners lie back towards the start, 5 pixels to either side.
    const double mid_x = (head[1].x + head[2].x) / 2.0, mid_y = (head[1].y + head[2].y) / 2.0;
    const double back = std::hypot(mid_x - c.ex, mid_y - c.ey);
    // Half the head's width over the tangent of its half angle: 5 / tan(0.325) is about 14.8. The
    // tolerance absorbs rounding to whole pixels.
    EXPECT_NEAR(5 / std::tan(0.325), back, 1.5);
    // The distance alone would also fit a head lying beyond the tip; this rules that out.
    EXPECT_LT(std::hypot(mid_x - c.sx, mid_y - c.sy), std::hypot(double(c.ex - c.sx), double(c.ey - c.sy)));
    EXPECT_NEAR(10, std::hypot(double(head[1].x - head[2].x), double(head[1].y - head[2].y)), 1.5);
  }
  // Drawn: the head is filled near the tip, wider than the shaft.
  Canvas drawn;
  DrawUnitArrow left(180, 75, kClip);
  left.SetEndPoint(20, 75);
  left.pen_width_ = 2;  // head 12
  drawn.Draw(left);
  // A head 12 wide is about 6 / tan(0.325) = 17.8 long, so it spans x 20 to 38: x 30 is in the
  // head, x 150 on the shaft.
  EXPECT_EQ(kRed, drawn.At(30, 71));
  EXPECT_EQ(kRed, drawn.At(30, 79));
  EXPECT_EQ(0xFFFFFFu, drawn.At(150, 71));
}

TEST(DrawUnitTest, PlainStrokeAddsOnlyNewSegments) {
  Canvas canvas;
  DrawUnitBrush stroke(10, 10, kClip);
  stroke.SetEndPoint(10, 10);
  EXPECT_EQ(1u, stroke.points_.size());
  canvas.Draw(stroke, nullptr, true);
  EXPECT_FALSE(stroke.drew_);  // a click draws nothing
  EXPECT_EQ(0, canvas.CountNonWhite(kClip));
  stroke.SetEndPoint(60, 10);
  // A repeated point is not stored: the start, (60, 10) and (60, 300) make three.
  stroke.SetEndPoint(60, 10);
  stroke.SetEndPoint(60, 300);  // clamped to the clip rectangle when drawn
  EXPECT_EQ(3u, stroke.points_.size());
  canvas.Draw(stroke, nullptr, true);
  EXPECT_TRUE(stroke.drew_);
  EXPECT_EQ(kRed, canvas.At(35, 10));
  EXPECT_EQ(kRed, canvas.At(60, 148));
  canvas.Draw(stroke, nullptr, true);
  EXPECT_FALSE(stroke.drew_);  // nothing new
}

TEST(DrawUnitTest, FilterStrokeRevealsTheFilteredCopy) {
  Canvas canvas;
  HBITMAP texture = SolidDib(200, 150, 0x00C800);
  capture_test::StartGdiplus();

  DrawUnitBrush dot(100, 70, kClip);
  dot.filter_kind_ = kFilterMosaic;
  dot.pen_width_ = 10;
  canvas.Draw(dot, nullptr, false);
  EXPECT_FALSE(dot.drew_);  // no filtered copy yet
  // Unlike a plain stroke, a filter stroke of a single point paints a dot.
  canvas.Draw(dot, texture, false);
  EXPECT_TRUE(dot.drew_);
  EXPECT_EQ(0x00C800u, canvas.At(100, 70));
  EXPECT_EQ(0xFFFFFFu, canvas.At(100, 80));
  EXPECT_EQ(0xFFFFFFu, canvas.At(95, 65));  // round, not square
  const int dot_pixels = canvas.CountNonWhite(kClip);
  // A disc 10 across covers about 78 pixels, a square 100.
  EXPECT_GT(dot_pixels, 50);
  EXPECT_LT(dot_pixels, 100);
  dot.SetEndPoint(150, 70);
  canvas.Draw(dot, texture, true);
  // Midway, 25 pixels from either point, so only a joined segment reaches it, not two dots of
  // radius 5.
  EXPECT_EQ(0x00C800u, canvas.At(125, 70));
  ::DeleteObject(texture);
}

TEST(DrawUnitTest, TextWrapsInsideItsBoxAndOutlineIsDotted) {
  Canvas canvas(300, 200);
  DrawUnitText text(10, 10, RECT{0, 0, 299, 199});
  text.mode_ = DrawUnitText::kText;
  text.text_ = L"word word word word word word word word word word word word word word word";
  // The box is 70 high: two lines take 54, a third would need 81 and is left out whole.
  text.SetEndPoint(150, 80);  // room for two lines of about 27 pixels
  canvas.Draw(text);
  EXPECT_GT(canvas.CountNonWhite(RECT{10, 10, 150, 36}), 0);   // first line
  EXPECT_GT(canvas.CountNonWhite(RECT{10, 38, 150, 64}), 0);   // wrapped line
  EXPECT_EQ(0, canvas.CountNonWhite(RECT{150, 0, 300, 200}));  // nothing right of the box
  EXPECT_EQ(0, canvas.CountNonWhite(RECT{0, 80, 300, 200}));   // nor below it: no partial line

  Canvas outline_canvas;
  // mode_ stays as constructed here, which draws the box and not text.
  DrawUnitText outline(20, 20, kClip);
  outline.SetEndPoint(120, 80);
  outline_canvas.Draw(outline);
  const int top_edge = outline_canvas.CountNonWhite(RECT{20, 20, 120, 21});
  // The row is 100 pixels wide, so a solid line would count about 100.
  EXPECT_GT(top_edge, 20);
  EXPECT_LT(top_edge, 90);  // dotted
}

}  // namespace
