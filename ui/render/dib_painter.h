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

 private:
  void FillDeviceRect(const RECT& device, DWORD argb);
  DWORD* Row(LONG y) const;

  // The clip region in device coordinates, read once when attaching.
  bool clipped_ = false;
  std::vector<RECT> clip_rects_;
  BYTE* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool bottom_up_ = false;
  POINT origin_ = {0, 0};
};

}  // namespace ui

#endif  // UI_RENDER_DIB_PAINTER_H_
