// A picture file decoded with GDI+ into its frames (one for a still
// picture, several with their delays for an animated GIF).
#ifndef LOCALCLOUD_LIBS_IMAGE_OLE_PICTURE_H_
#define LOCALCLOUD_LIBS_IMAGE_OLE_PICTURE_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

namespace image_ole {

// Starts GDI+ once for the library.
void EnsureGdiplus();

class Picture {
 public:
  Picture();
  ~Picture();

  // Reads the whole file (it is not kept open); false when it is not a
  // picture GDI+ can decode.
  bool Load(const std::wstring& path);
  void Clear();

  bool empty() const { return frames_.empty(); }
  size_t frame_count() const { return frames_.size(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // Milliseconds that |frame| stays on screen.
  UINT delay(size_t frame) const { return delays_[frame]; }

  // Draws |frame| scaled into |dest|, blending over what is there.
  void Draw(Gdiplus::Graphics& graphics, const RECT& dest, size_t frame) const;

 private:
  std::vector<std::unique_ptr<Gdiplus::Bitmap>> frames_;
  std::vector<UINT> delays_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace image_ole

#endif  // LOCALCLOUD_LIBS_IMAGE_OLE_PICTURE_H_
