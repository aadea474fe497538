/*
 * Draws the annotation shapes onto a device context: rectangle, ellipse, line, arrow, freehand
 * stroke and text. A unit starts with both ends at the same point, and SetEndPoint moves the end
 * or, for the freehand stroke, also records the path. Lines and outlines use the pen the caller
 * has selected, except for the text frame and the filtered stroke, which make their own. The
 * freehand stroke can also draw incrementally, adding only what came after its previous Draw.
 */
#include "capture/draw_unit.h"

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// GDI objects selected for one drawing call and put back afterwards.
class ScopedSelect {
 public:
  ScopedSelect(HDC dc, HGDIOBJ object, bool owned) : dc_(dc), object_(object), owned_(owned) {
    previous_ = ::SelectObject(dc, object);
  }
  // The former object goes back first, because a GDI object must not be deleted while it is
  // selected. Owned objects are then freed; stock objects are passed with owned false.
  ~ScopedSelect() {
    ::SelectObject(dc_, previous_);
    if (owned_)
      ::DeleteObject(object_);
  }
  // A copy would restore and delete the same object a second time.
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_;
  HGDIOBJ previous_;
  bool owned_;
};

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(float value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

DrawUnit::DrawUnit(int x, int y, const RECT& clip)
    : start_x_(x), start_y_(y), end_x_(x), end_y_(y), clip_(clip) {}

void DrawUnit::SetEndPoint(int x, int y) {
  end_x_ = x;
  end_y_ = y;
}

void DrawUnitRectangle::Draw(HDC dc, HBITMAP, bool) {
  // The null brush leaves the interior see-through, so only the outline covers the picture.
  ScopedSelect brush(dc, ::GetStockObject(NULL_BRUSH), false);
  ::Rectangle(dc, start_x_, start_y_, end_x_, end_y_);
}

void DrawUnitEllipse::Draw(HDC dc, HBITMAP, bool) {
  ScopedSelect brush(dc, ::GetStockObject(NULL_BRUSH), false);
  ::Ellipse(dc, start_x_, start_y_, end_x_, end_y_);
}

void DrawUnitLine::Draw(HDC dc, HBITMAP, bool) {
  ::MoveToEx(dc, start_x_, start_y_, nullptr);
  ::LineTo(dc, end_x_, end_y_);
}

// Builds the head as if the arrow lay flat from the start point, then rotates the three points
// around the start by the arrow's angle. points[0] is the tip, the other two are the base corners.
void DrawUnitArrow::GetHeadPoints(int head_size, POINT points[3]) const {
  const float dx = static_cast<float>(end_x_ - start_x_);
  const float dy = static_cast<float>(end_y_ - start_y_);
  // A vertical arrow would divide by zero, so its angle is set to plus or minus a quarter turn by
  // the sign of dy.
  const float theta = dx == 0 ? (dy < 0 ? -1.5707964f : 1.5707964f) : std::atan(dy / dx);
  const float dxf = std::fabs(dx) <= 1e-5f ? 1e-5f : dx;
  float length = std::sqrt(dxf * dxf + dy * dy);
  // atan only covers the right half plane. For an arrow pointing left the length turns negative,
  // and the offset to the base stays positive, so the head still faces the end point: from (0,0)
  // to (-10,0) the tip lands at x = -10.
  if (dxf < 0)
    length = -length;
  const float half = head_size * 0.5f;
  // Distance from tip to base, chosen so that the angle at the tip equals head_angle_.
  float back = half / std::tan(head_angle_ * 0.5f);
  if (dxf >= 0)
    back = -back;
  const float sx = static_cast<float>(start_x_);
  const float sy = static_cast<float>(start_y_);
  const float tip_x = sx + length;
  const float unrotated[3][2] = {{static_cast<float>(RoundHalfEven(tip_x)), static_cast<float>(RoundHalfEven(sy))},
                                 {static_cast<float>(RoundHalfEven(tip_x + back)),
                                  static_cast<float>(RoundHalfEven(sy - half))},
                                 {static_cast<float>(RoundHalfEven(tip_x + back)),
                                  static_cast<float>(RoundHalfEven(sy + half))}};
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  for (int i = 0; i < 3; ++i) {
    const float px = unrotated[i][0] - sx;
    const float py = unrotated[i][1] - sy;
    points[i].x = RoundHalfEven(sx + c * px - s * py);
    points[i].y = RoundHalfEven(sy + s * px + c * py);
  }
}

void DrawUnitArrow::Draw(HDC dc, HBITMAP, bool) {
  const int w = std::max(pen_width_, 1);
  // Integer division gives thin arrows a relatively larger head: width 1 gives 10, width 2 gives
  // 12, width 4 gives 21.
  const int head = 5 / w + 5 * w;
  // A drag of at most 3 pixels on both axes draws nothing.
  if (std::abs(end_x_ - start_x_) <= 3 && std::abs(end_y_ - start_y_) <= 3)
    return;
  ScopedSelect brush(dc, ::CreateSolidBrush(color_), true);
  ::MoveToEx(dc, start_x_, start_y_, nullptr);
  ::LineTo(dc, end_x_, end_y_);
  POINT points[3];
  GetHeadPoints(head, points);
  ::Polygon(dc, points, 3);
}

DrawUnitBrush::DrawUnitBrush(int x, int y, const RECT& clip) : DrawUnit(x, y, clip) {
  points_.push_back(POINT{x, y});
}

void DrawUnitBrush::SetEndPoint(int x, int y) {
  // Repeated positions are dropped, so a mouse at rest adds no empty segments.
  if (points_.empty() || points_.back().x != x || points_.back().y != y)
    points_.push_back(POINT{x, y});
  end_x_ = x;
  end_y_ = y;
}

POINT DrawUnitBrush::Clamp(const POINT& point) const {
  return POINT{std::min(std::max(point.x, clip_.left), clip_.right),
               std::min(std::max(point.y, clip_.top), clip_.bottom)};
}

// Square around the clamped point: width 10 at (50,50) spans 45 to 55 on both axes.
RECT DrawUnitBrush::GetDotRect(const POINT& point) const {
  const POINT p = Clamp(point);
  const int left = p.x - pen_width_ / 2;
  const int top = p.y - pen_width_ / 2;
  return RECT{left, top, left + pen_width_, top + pen_width_};
}

void DrawUnitBrush::Draw(HDC dc, HBITMAP filtered, bool incremental) {
  int first = incremental ? drawn_count_ : 0;
  drew_ = false;
  const int count = static_cast<int>(points_.size());
  if (filter_kind_ == kFilterNone) {
    ScopedSelect brush(dc, ::CreateSolidBrush(color_), true);
    // Each segment needs the point before it, so the loop starts at 1 at the earliest. With 3
    // points drawn and 5 recorded, an incremental call draws 2 to 3 and 3 to 4, joining on to the
    // old end.
    for (int i = std::max(first, 1); i < count; ++i) {
      const POINT from = Clamp(points_[i - 1]);
      const POINT to = Clamp(points_[i]);
      ::MoveToEx(dc, from.x, from.y, nullptr);
      ::LineTo(dc, to.x, to.y);
      drew_ = true;
    }
  } else if (filtered != nullptr && first < count) {
    Gdiplus::Graphics graphics(dc);
    std::unique_ptr<Gdiplus::Bitmap> texture(Gdiplus::Bitmap::FromHBITMAP(filtered, nullptr));
    if (texture && texture->GetLastStatus() == Gdiplus::Ok) {
      // The texture is laid out from the origin of the device context, so the stroke uncovers the
      // filtered picture at matching coordinates instead of painting a colour.
      Gdiplus::TextureBrush brush(texture.get(), Gdiplus::WrapModeTile);
      Gdiplus::Pen pen(&brush, static_cast<Gdiplus::REAL>(pen_width_));
      auto fill_dot = [&](const POINT& point) {
        const RECT dot = GetDotRect(point);
        graphics.FillEllipse(&brush, static_cast<INT>(dot.left), static_cast<INT>(dot.top),
                             static_cast<INT>(dot.right - dot.left), static_cast<INT>(dot.bottom - dot.top));
      };
      // The first point has no segment, so it gets a dot of its own; a single click already leaves
      // a mark in this mode.
      if (first == 0) {
        fill_dot(points_[0]);
        first = 1;
        drew_ = true;
      }
      for (int i = first; i < count; ++i) {
        graphics.DrawLine(&pen, static_cast<INT>(points_[i - 1].x), static_cast<INT>(points_[i - 1].y),
                          static_cast<INT>(points_[i].x), static_cast<INT>(points_[i].y));
        // The dot rounds off the joint between this segment and the next.
        fill_dot(points_[i]);
        drew_ = true;
      }
    }
  }
  // Full redraws update the count too, so a later incremental call continues from here.
  drawn_count_ = count;
}

void DrawUnitText::Draw(HDC dc, HBITMAP, bool) {
  if (mode_ == kOutline)
    DrawOutline(dc);
  else
    DrawContent(dc);
}

void DrawUnitText::DrawOutline(HDC dc) {
  // A transparent background keeps the gaps of the dotted pen from being filled in.
  const int mode = ::SetBkMode(dc, TRANSPARENT);
  {
    ScopedSelect pen(dc, ::CreatePen(PS_DOT, 1, text_color_), true);
    ScopedSelect brush(dc, ::GetStockObject(NULL_BRUSH), false);
    ::Rectangle(dc, start_x_, start_y_, end_x_, end_y_);
  }
  ::SetBkMode(dc, mode);
}

void DrawUnitText::DrawContent(HDC dc) {
  const int mode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF previous_color = ::SetTextColor(dc, text_color_);
  // Converts points to pixels at 96 DPI: size 12 gives 16. The negative sign makes GDI match the
  // character height instead of the cell height.
  const int height = -static_cast<int>(std::lround(size_ * 1.33333));
  HFONT font = ::CreateFontW(height, 0, 0, 0, bold_ ? FW_BOLD : FW_NORMAL, italic_, underline_, FALSE,
                             DEFAULT_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY, FF_SWISS,
                             L"arial");
  {
    ScopedSelect selected(dc, font, true);
    // The box sets the wrapping width, and text beyond it is clipped.
    RECT box = {start_x_, start_y_, end_x_, end_y_};
    ::DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &box, DT_EDITCONTROL | DT_WORDBREAK);
  }
  ::SetTextColor(dc, previous_color);
  ::SetBkMode(dc, mode);
}
