// The draw units of the whiteboards: a base with the common state, the pen
// stroke and the pointer sign. Units draw on board pixels; when the device
// context holds a 32-bit DIB section they draw straight into its pixels
// with GDI+ (premultiplied alpha), so a transparent board stays transparent
// where nothing was drawn.
#ifndef GUI_VIDEO_DRAW_UNITS_H_
#define GUI_VIDEO_DRAW_UNITS_H_

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {
class Image;
}

namespace ui {

// The most pen points a board keeps for one peer (about 3 MB): operations
// beyond it are dropped until the peer undoes or clears, so a flood of
// strokes from the network cannot grow a board without end.
const size_t kMaxPeerPenPoints = 400000;

// The board pixel of a fraction of |extent| that came from a peer. Far-off
// or undefined values (NaN, infinities, huge numbers) are pinned before the
// conversion so it stays defined; drawing clamps points into the board.
LONG BoardPixel(float fraction, int extent);

class DrawBaseTool {
 public:
  DrawBaseTool(int x, int y, const RECT& bounds);
  virtual ~DrawBaseTool() = default;
  DrawBaseTool(const DrawBaseTool&) = delete;
  DrawBaseTool& operator=(const DrawBaseTool&) = delete;

  // Moves the current point; true when the unit took it.
  virtual bool SetPoint(int x, int y);
  // Forgets what was drawn, so the next incremental render starts over.
  virtual void ResetDrawPos();
  // |bitmap| is unused by the units here; |incremental| draws only what is new.
  virtual void Render(HDC dc, HBITMAP bitmap, bool incremental) = 0;

  POINT start_point() const { return start_point_; }
  POINT current_point() const { return current_point_; }
  int width() const { return width_; }
  void set_width(int width) { width_ = width; }
  uint32_t color() const { return color_; }
  void set_color(uint32_t color) { color_ = color; }
  const RECT& bounds() const { return bounds_; }
  bool drawn() const { return drawn_; }

 protected:
  POINT start_point_;
  POINT current_point_;
  int width_ = 2;
  uint32_t color_ = 0;  // 0x00RRGGBB
  RECT bounds_;
  bool drawn_ = false;
};

// A pen stroke: a polyline of board pixels drawn as lines with round joints.
class DrawSinglePen : public DrawBaseTool {
 public:
  DrawSinglePen(int x, int y, const RECT& bounds);

  // Appends a point; false for a point equal to the last one.
  bool SetPoint(int x, int y) override;
  void ResetDrawPos() override;
  void Render(HDC dc, HBITMAP bitmap, bool incremental) override;

  const std::vector<POINT>& points() const { return points_; }
  // Off: the plain renderer, lines with the pen selected into the target
  // (the one-to-one board); on: round GDI+ strokes.
  void set_gdiplus(bool on) { gdiplus_ = on; }
  void set_smooth(bool on) { smooth_ = on; }

 private:
  POINT Clamped(POINT point) const;
  void RenderPlain(HDC dc);

  std::vector<POINT> points_;
  size_t drawn_count_ = 0;
  bool gdiplus_ = true;
  bool smooth_ = true;
};

// The teacher's pointer: a picture centred on one board pixel.
class DrawSign : public DrawBaseTool {
 public:
  DrawSign(int x, int y, const RECT& bounds);
  ~DrawSign() override;

  // Keeps no image when GDI+ cannot read the file.
  void LoadImage(const std::wstring& path);
  void Render(HDC dc, HBITMAP bitmap, bool incremental) override;
  // Draws the picture for a board shown in (left, top, width, height);
  // nothing when the point is not strictly inside the bounds or the picture
  // does not fit.
  void Paint(HDC dc, int left, int top, int width, int height);

 private:
  // The picture as a premultiplied 32-bit bitmap, made at the first paint
  // and blended from then on, so painting respects the target's clipping.
  HBITMAP PictureBitmap();

  std::shared_ptr<Gdiplus::Image> image_;
  HBITMAP picture_ = nullptr;
};

}  // namespace ui

#endif  // GUI_VIDEO_DRAW_UNITS_H_
