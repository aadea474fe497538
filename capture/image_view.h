// The image viewer's picture: a still picture shown upright by its EXIF
// orientation, fitted on first paint, zoomed in steps of 10%, turned in
// quarter turns and dragged when larger than the control. Painting copies
// from a scaled copy of the picture; above a size cap (zoomed far into a
// large picture) only the visible part is scaled, so memory stays bounded.
// A JPEG photo is decoded only as finely as the scale shown needs (a large
// photo fitted in the window is decoded at a quarter or an eighth of each
// side); zoomed in further, the coarser pixels show, scaled up, while finer
// ones are decoded off the UI thread.
#ifndef CAPTURE_IMAGE_VIEW_H_
#define CAPTURE_IMAGE_VIEW_H_

#include <windows.h>

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/core/control.h"

class UiImageView : public ui::Control {
 public:
  // The largest scaled copy kept, in pixels (64 MB).
  static const int64_t kMaxCachePixels = 16 * 1024 * 1024;

  UiImageView() = default;
  ~UiImageView() override;

  // Loads a picture; returns its number of frames in time (0 or 1 for
  // still pictures).
  int SetImagePath(const std::wstring& path);
  // 0 zooms in a step, 1 zooms out a step.
  void Zoom(int direction);
  // A quarter turn clockwise.
  void Rotate();
  // The scale that fits a w x h picture into aw x ah: 1 when it fits, else
  // the smaller of the two ratios, never below 0.1.
  static float CalcFitScale(int aw, int ah, int w, int h);
  void Paint(HDC dc, const RECT& update_rect) override;

  // Zoom to 100%.
  void SetNormalScale();
  void DropCache();
  bool HasPicture() const { return picture_width_ > 0 && picture_height_ > 0; }
  // Whether finer pixels are being decoded for the scale shown.
  bool IsRefining() const { return refining_pixels_ > 0; }
  int GetPictureWidth() const { return picture_width_; }
  int GetPictureHeight() const { return picture_height_; }

  int rotation_ = 0;
  float scale_ = 0;
  std::wstring path_;
  RECT picture_rect_ = {0, 0, 0, 0};
  bool draggable_ = false;
  int offset_x_ = 0;
  int offset_y_ = 0;
  bool snap_ = false;

 private:
  // Scales the picture's part from (x, y) of size w x h (in scaled
  // coordinates) into the cache, unless the cache already holds it.
  bool BuildCache(int scaled_width, int scaled_height, int x, int y, int w, int h);
  void FreeCache();
  // Makes sure the pixels are fine enough to show the picture at cw x ch
  // (upright, as shown): a JPEG kept compressed is decoded again, finer.
  void EnsureResolution(int cw, int ch);
  // Takes decoded pixels of the file's own orientation, turned upright.
  void InstallJpegPixels(std::vector<uint32_t>* pixels, int width, int height);
  // Turns the picture's pixels: quarter turns clockwise, a mirror image,
  // or a GDI+ RotateFlipType.
  void TurnPicture(int quarter_turns);
  void MirrorPicture();
  void ApplyRotateFlip(int rotate_flip);

  // Upright picture, premultiplied BGRA, rows top-down, of pixels_width_ x
  // pixels_height_: the picture's whole size, or less for a JPEG decoded
  // reduced. picture_width_ x picture_height_ is always the whole size.
  std::vector<uint32_t> picture_;
  int pixels_width_ = 0;
  int pixels_height_ = 0;
  int picture_width_ = 0;
  int picture_height_ = 0;
  // A JPEG's file, kept to decode it finer; its EXIF RotateFlipType.
  std::shared_ptr<const std::vector<uint8_t>> jpeg_;
  int jpeg_rotate_flip_ = 0;
  // The size (in pixels) of the finer decode under way, 0 when none; which
  // picture it belongs to.
  int64_t refining_pixels_ = 0;
  int picture_generation_ = 0;
  // The scaled copy: the whole picture, or the visible part at cache_x_, cache_y_.
  HBITMAP cache_ = nullptr;
  uint32_t* cache_bits_ = nullptr;
  bool cache_valid_ = false;
  int cache_width_ = 0, cache_height_ = 0;
  int cache_capacity_width_ = 0, cache_capacity_height_ = 0;
  int cache_x_ = 0, cache_y_ = 0;
  int cache_scaled_width_ = 0, cache_scaled_height_ = 0;
};

#endif  // CAPTURE_IMAGE_VIEW_H_
