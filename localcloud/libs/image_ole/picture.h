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
  // picture GDI+ can decode. A small picture loaded before, unchanged on
  // disk, is shared rather than decoded again (a face in every message).
  bool Load(const std::wstring& path);
  void Clear();

  bool empty() const { return !decoded_ || decoded_->frames.empty(); }
  size_t frame_count() const { return decoded_ ? decoded_->frames.size() : 0; }
  int width() const { return decoded_ ? decoded_->width : 0; }
  int height() const { return decoded_ ? decoded_->height : 0; }
  // Milliseconds that |frame| stays on screen.
  UINT delay(size_t frame) const { return decoded_->delays[frame]; }

  // Draws |frame| scaled into |dest|, blending over what is there.
  void Draw(Gdiplus::Graphics& graphics, const RECT& dest, size_t frame) const;

  // The frames of a decoded file; never changed once made, so pictures of
  // the same file share them.
  struct Decoded {
    std::vector<std::unique_ptr<Gdiplus::Bitmap>> frames;
    std::vector<UINT> delays;
    int width = 0;
    int height = 0;
  };

 private:
  std::shared_ptr<const Decoded> decoded_;
};

}  // namespace image_ole

#endif  // LOCALCLOUD_LIBS_IMAGE_OLE_PICTURE_H_
