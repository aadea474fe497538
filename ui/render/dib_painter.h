#ifndef UI_RENDER_DIB_PAINTER_H_
#define UI_RENDER_DIB_PAINTER_H_

#include <windows.h>

#include <vector>

namespace ui {

// Fills rectangles straight into the 32-bit DIB section selected into a
// device context, honouring its clip region and window origin, with the
// premultiplied source-over blending that GDI+ applies. GDI+ fills on a
// device context cost about half a millisecond each under Wine, which a
// window of a thousand controls cannot afford on every paint.
class DibPainter {
 public:
  // The toolkit's own 32-bit DIB sections, with their row order: GDI does not
  // report it reliably (Wine answers a positive height for top-down
  // sections), so only registered bitmaps are painted directly.
  static void RegisterBitmap(HBITMAP bitmap, bool bottom_up);
  static void ForgetBitmap(HBITMAP bitmap);
  // Forgets and deletes a registered bitmap.
  static void DeleteBitmap(HBITMAP bitmap);

  // False when |dc| is not a registered 32-bit DIB target; the caller then
  // draws with GDI+.
  bool Attach(HDC dc);
  // Blends |argb| (not premultiplied) over the pixels of the logical
  // rectangle that lie inside the clip region.
  void FillRect(const RECT& logical, DWORD argb);
  // Blends an unscaled piece of a 32-bit DIB section (premultiplied pixels,
  // as AlphaBlend with per-pixel alpha reads them) at the logical rectangle,
  // with constant alpha |fade|. False when |bitmap| is not a registered section.
  bool BlendBitmap(const RECT& logical, HBITMAP bitmap, POINT source_origin, BYTE fade);
  // Blends one premultiplied pixel over the logical rectangle with constant
  // alpha |fade|, rounding as GDI's AlphaBlend does: the picture AlphaBlend
  // gives for a source of that one colour stretched to the rectangle.
  void BlendPixel(const RECT& logical, DWORD pixel, BYTE fade);

  // True when the piece |source| of a 32-bit DIB section holds a single
  // pixel value, returned in |pixel|. Both row orders are checked, so the
  // answer holds for bitmaps whose order is not known.
  static bool ReadUniformPixel(HBITMAP bitmap, const RECT& source, DWORD* pixel);

 private:
  void ReadClip(HDC dc);
  void FillDeviceRect(const RECT& device, DWORD argb);
  void BlendPixelDeviceRect(const RECT& device, DWORD pixel);
  // Runs |paint| for each part of the logical rectangle inside the surface
  // and its clip, in device coordinates.
  template <typename Paint>
  void ForEachVisiblePart(const RECT& logical, Paint paint);
  DWORD* Row(LONG y) const;

  // The drawable part of the surface in device coordinates, read once when
  // attaching; unclipped means the whole surface.
  bool clipped_ = false;
  bool simple_clip_ = false;
  RECT clip_box_ = {0, 0, 0, 0};     // a rectangular clip
  std::vector<RECT> clip_rects_;     // the rectangles of a complex one
  BYTE* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool bottom_up_ = false;
  POINT origin_ = {0, 0};
};

}  // namespace ui

#endif  // UI_RENDER_DIB_PAINTER_H_
