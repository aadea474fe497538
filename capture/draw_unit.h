// The annotations of the screenshot editor: each knows its geometry and
// draws itself onto a device context. The editor selects a solid pen of the
// unit's width and colour before calling Draw.
#ifndef CAPTURE_DRAW_UNIT_H_
#define CAPTURE_DRAW_UNIT_H_

#include <windows.h>

#include <string>
#include <vector>

enum DrawFilterKind { kFilterNone = 0, kFilterMosaic = 1, kFilterBlur = 2 };

class DrawUnit {
 public:
  DrawUnit(int x, int y, const RECT& clip);
  virtual ~DrawUnit() = default;
  DrawUnit(const DrawUnit&) = delete;
  DrawUnit& operator=(const DrawUnit&) = delete;

  // Moves the end of a shape, or adds a point to a stroke.
  virtual void SetEndPoint(int x, int y);
  // `filtered` is the mosaic or blurred copy of the area (strokes with a
  // filter only); `incremental` asks a stroke for its new segments only.
  virtual void Draw(HDC dc, HBITMAP filtered, bool incremental) = 0;

  int start_x_, start_y_, end_x_, end_y_;
  int pen_width_ = 1;
  COLORREF color_ = RGB(230, 0, 19);
  RECT clip_;
  int filter_strength_ = 0;
  int filter_kind_ = kFilterNone;
  bool drew_ = false;
};

class DrawUnitRectangle : public DrawUnit {
 public:
  using DrawUnit::DrawUnit;
  void Draw(HDC dc, HBITMAP filtered, bool incremental) override;
};

class DrawUnitEllipse : public DrawUnit {
 public:
  using DrawUnit::DrawUnit;
  void Draw(HDC dc, HBITMAP filtered, bool incremental) override;
};

class DrawUnitLine : public DrawUnit {
 public:
  using DrawUnit::DrawUnit;
  void Draw(HDC dc, HBITMAP filtered, bool incremental) override;
};

class DrawUnitArrow : public DrawUnit {
 public:
  using DrawUnit::DrawUnit;
  void Draw(HDC dc, HBITMAP filtered, bool incremental) override;
  // The head's three corners (tip first) for a head `head_size` wide.
  void GetHeadPoints(int head_size, POINT points[3]) const;

  int head_size_ = 10;
  float head_angle_ = 0.65f;
};

// A free-hand stroke: plain, or revealing the filtered copy where it passes.
class DrawUnitBrush : public DrawUnit {
 public:
  DrawUnitBrush(int x, int y, const RECT& clip);
  void SetEndPoint(int x, int y) override;
  void Draw(HDC dc, HBITMAP filtered, bool incremental) override;
  // The square of a dot at a point (clamped into the clip rectangle).
  RECT GetDotRect(const POINT& point) const;

  std::vector<POINT> points_;
  int drawn_count_ = 0;

 private:
  POINT Clamp(const POINT& point) const;
};

class DrawUnitText : public DrawUnit {
 public:
  enum Mode { kOutline = 0, kText = 1 };
  using DrawUnit::DrawUnit;
  void Draw(HDC dc, HBITMAP filtered, bool incremental) override;

  int mode_ = kOutline;
  std::wstring text_;
  COLORREF text_color_ = RGB(230, 0, 19);
  int italic_ = 0;
  int underline_ = 0;
  int size_ = 18;
  int bold_ = 0;

 private:
  void DrawOutline(HDC dc);
  void DrawContent(HDC dc);
};

#endif  // CAPTURE_DRAW_UNIT_H_
