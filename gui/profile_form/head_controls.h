// The controls of the head image editor, drawn with GDI+: the view that
// holds the chosen picture, shows it scaled to fit and cuts crops out of it;
// the square crop frame with its four handles and guide circle; and the
// previews of the crop, square or clipped to a circle. Beside them the
// helpers that check a file as head image, make 200 x 200 copies and save
// PNG files.
#ifndef GUI_PROFILE_FORM_HEAD_CONTROLS_H_
#define GUI_PROFILE_FORM_HEAD_CONTROLS_H_

#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>

#include "ui/core/control.h"

namespace vel_comp {

// True for an existing file (not a folder) that opens as a picture of at
// least 200 x 200 pixels.
bool IsValidHeadImage(const std::wstring& path);
// Writes |bitmap| as PNG (quality 100); false without an encoder or on error.
bool SaveImageToFile(Gdiplus::Bitmap* bitmap, const std::wstring& path);
// New 200 x 200 copies, the picture stretched to the square; null when the
// file does not open.
std::unique_ptr<Gdiplus::Bitmap> LoadHeadBitmap(const std::wstring& path);
std::unique_ptr<Gdiplus::Bitmap> CopyHeadBitmap(Gdiplus::Image* image);
// Smooth drawing for resampling pictures.
void SetHighQuality(Gdiplus::Graphics& graphics);

class HeadViewControl : public ui::Control {
 public:
  static constexpr int kOutputSize = 200;
  static constexpr int kMaxSize = 3000;
  static constexpr int kIntermediateStep = 40;
  static constexpr int kIntermediateThreshold = 300;

  HeadViewControl() { Reset(true); }

  // Back to the default parameters; |drop_bitmaps| also forgets the images.
  void Reset(bool drop_bitmaps);
  // Loads the file as full image, shrunk to 3000 pixels on its longer side;
  // false (the view unchanged) when it does not open.
  bool LoadImage(const std::wstring& path);
  SIZE GetImageSize() const;
  bool HasImage() const { return full_ != nullptr; }
  void CreateDisplayImage(int width, int height);
  // Pre-scales the full image for crops of a frame |frame_width| display
  // pixels wide, when that is large and changed by more than the step.
  void UpdateIntermediate(int frame_width);
  // The crop of the display rectangle (left, top, right, bottom): from the
  // display image when the picture is not shrunk, else 200 x 200 from the
  // intermediate image while dragging a large frame, else from the full
  // image. Null when there is none; the view owns the result.
  Gdiplus::Bitmap* GetCropBitmap(bool final, int left, int top, int right, int bottom);
  Gdiplus::Bitmap* crop() const { return crop_.get(); }

  void set_scale(float scale) { scale_ = scale; }
  float scale() const { return scale_; }
  Gdiplus::Bitmap* display() const { return display_.get(); }
  Gdiplus::Bitmap* intermediate() const { return intermediate_.get(); }

  void PaintBkImage(HDC dc) override;

 private:
  std::unique_ptr<Gdiplus::Bitmap> full_;
  std::unique_ptr<Gdiplus::Bitmap> display_;
  std::unique_ptr<Gdiplus::Bitmap> intermediate_;
  std::unique_ptr<Gdiplus::Bitmap> crop_;
  std::wstring path_;
  float scale_ = 0;
  float intermediate_scale_ = 0;
  int intermediate_width_ = 0;
};

class HeadSelectControl : public ui::Control {
 public:
  static constexpr int kHandleSize = 8;
  // Hit codes.
  enum Hit { kHitNone = 0, kHitTopLeft = 1, kHitTopRight = 2, kHitBottomLeft = 3, kHitBottomRight = 4, kHitInside = 5 };

  int HitTest(int x, int y) const;
  void Paint(HDC dc, const RECT& update_rect) override;

 private:
  RECT handles_[4] = {};  // top-left, top-right, bottom-left, bottom-right
  RECT inner_ = {};
};

class HeadPreviewControl : public ui::Control {
 public:
  // Any mask picture that loads turns the circular clip on.
  bool SetMask(const std::wstring& path, RECT padding);
  // Not owned: the view or the editor keeps it alive while it is shown.
  void SetShownBitmap(Gdiplus::Bitmap* bitmap) { shown_ = bitmap; }
  Gdiplus::Bitmap* shown() const { return shown_; }
  bool has_mask() const { return has_mask_; }

  void Init() override;
  void Paint(HDC dc, const RECT& update_rect) override;

 private:
  Gdiplus::Bitmap* shown_ = nullptr;
  bool has_mask_ = false;
  RECT padding_ = {};
};

}  // namespace vel_comp

#endif  // GUI_PROFILE_FORM_HEAD_CONTROLS_H_
