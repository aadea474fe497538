#include "gui/profile_form/head_controls.h"

#include <algorithm>

#include "capture/zoom_image.h"

namespace vel_comp {

namespace {

std::unique_ptr<Gdiplus::Bitmap> NewBitmap(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
  if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  return bitmap;
}

// A new |width| x |height| bitmap with |source|'s rectangle drawn into it.
std::unique_ptr<Gdiplus::Bitmap> DrawInto(Gdiplus::Image* source, int width, int height, const Gdiplus::RectF& from,
                                          bool high_quality) {
  std::unique_ptr<Gdiplus::Bitmap> result = NewBitmap(width, height);
  if (!result || !source) return nullptr;
  Gdiplus::Graphics graphics(result.get());
  if (high_quality) SetHighQuality(graphics);
  Gdiplus::ImageAttributes clamp;  // no smeared border from outside the picture
  clamp.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  graphics.DrawImage(source, Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height)),
                     from.X, from.Y, from.Width, from.Height, Gdiplus::UnitPixel, &clamp);
  return result;
}

Gdiplus::RectF WholeImage(Gdiplus::Image* image) {
  return Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(image->GetWidth()),
                        static_cast<Gdiplus::REAL>(image->GetHeight()));
}

bool Contains(const RECT& rc, int x, int y) { return x >= rc.left && x <= rc.right && y >= rc.top && y <= rc.bottom; }

}  // namespace

void SetHighQuality(Gdiplus::Graphics& graphics) {
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
}

bool IsValidHeadImage(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  Gdiplus::Image image(path.c_str());
  if (image.GetLastStatus() != Gdiplus::Ok) return false;
  return image.GetWidth() >= HeadViewControl::kOutputSize && image.GetHeight() >= HeadViewControl::kOutputSize;
}

bool SaveImageToFile(Gdiplus::Bitmap* bitmap, const std::wstring& path) {
  CLSID png = {};
  if (!bitmap || !GetImageEncoderClsid(L"image/png", &png)) return false;
  Gdiplus::EncoderParameters parameters;
  ULONG quality = 100;
  parameters.Count = 1;
  parameters.Parameter[0].Guid = Gdiplus::EncoderQuality;
  parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
  parameters.Parameter[0].NumberOfValues = 1;
  parameters.Parameter[0].Value = &quality;
  return bitmap->Save(path.c_str(), &png, &parameters) == Gdiplus::Ok;
}

std::unique_ptr<Gdiplus::Bitmap> CopyHeadBitmap(Gdiplus::Image* image) {
  if (!image || image->GetLastStatus() != Gdiplus::Ok) return nullptr;
  const int size = HeadViewControl::kOutputSize;
  return DrawInto(image, size, size, WholeImage(image), false);
}

std::unique_ptr<Gdiplus::Bitmap> LoadHeadBitmap(const std::wstring& path) {
  Gdiplus::Image image(path.c_str());
  return CopyHeadBitmap(&image);
}

void HeadViewControl::Reset(bool drop_bitmaps) {
  if (drop_bitmaps) {
    full_.reset();
    display_.reset();
    intermediate_.reset();
    crop_.reset();
  }
  scale_ = 0;
  intermediate_scale_ = 0;
  intermediate_width_ = 0;
}

bool HeadViewControl::LoadImage(const std::wstring& path) {
  auto loaded = std::make_unique<Gdiplus::Bitmap>(path.c_str());
  if (loaded->GetLastStatus() != Gdiplus::Ok || loaded->GetWidth() == 0 || loaded->GetHeight() == 0) return false;
  const double w = loaded->GetWidth();
  const double h = loaded->GetHeight();
  int width = static_cast<int>(w), height = static_cast<int>(h);
  if (h < w && w > kMaxSize) {
    width = kMaxSize;
    height = static_cast<int>(kMaxSize / (w / h));
  } else if (h >= w && h > kMaxSize) {
    width = static_cast<int>(kMaxSize * (w / h));
    height = kMaxSize;
  }
  if (width != static_cast<int>(w) || height != static_cast<int>(h)) {
    std::unique_ptr<Gdiplus::Bitmap> shrunk = DrawInto(loaded.get(), width, height, WholeImage(loaded.get()), true);
    if (!shrunk) return false;
    loaded = std::move(shrunk);
  }
  full_ = std::move(loaded);
  path_ = path;
  return true;
}

SIZE HeadViewControl::GetImageSize() const {
  if (!full_) return SIZE{0, 0};
  return SIZE{static_cast<LONG>(full_->GetWidth()), static_cast<LONG>(full_->GetHeight())};
}

void HeadViewControl::CreateDisplayImage(int width, int height) {
  if (!full_) return;
  display_ = DrawInto(full_.get(), width, height, WholeImage(full_.get()), true);
}

void HeadViewControl::UpdateIntermediate(int frame_width) {
  if (!full_ || frame_width <= 0 || std::abs(frame_width - intermediate_width_) <= kIntermediateStep) return;
  const float crop = frame_width * scale_;
  if (static_cast<int>(crop) < kIntermediateThreshold) return;
  const int width = static_cast<int>(full_->GetWidth() * kOutputSize / crop);
  const int height = static_cast<int>(full_->GetHeight() * kOutputSize / crop);
  std::unique_ptr<Gdiplus::Bitmap> made = DrawInto(full_.get(), width, height, WholeImage(full_.get()), true);
  if (!made) return;
  intermediate_ = std::move(made);
  intermediate_width_ = frame_width;
  intermediate_scale_ = width / (full_->GetWidth() / scale_);
}

Gdiplus::Bitmap* HeadViewControl::GetCropBitmap(bool final, int left, int top, int right, int bottom) {
  const Gdiplus::REAL x = static_cast<Gdiplus::REAL>(left), y = static_cast<Gdiplus::REAL>(top);
  const Gdiplus::REAL w = static_cast<Gdiplus::REAL>(right - left), h = static_cast<Gdiplus::REAL>(bottom - top);
  if (w <= 0 || h <= 0) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> result;
  if (scale_ <= 1) {
    if (!display_) return nullptr;
    result = DrawInto(display_.get(), right - left, bottom - top, Gdiplus::RectF(x, y, w, h), true);
  } else if (!final && static_cast<int>(w * scale_) >= kIntermediateThreshold) {
    // The drag's fast path: a 200 x 200 crop of the pre-scaled picture.
    if (!intermediate_) return nullptr;
    const float s = intermediate_scale_;
    result = DrawInto(intermediate_.get(), kOutputSize, kOutputSize, Gdiplus::RectF(x * s, y * s, w * s, h * s), false);
  } else {
    if (!full_) return nullptr;
    const float s = scale_;
    result = DrawInto(full_.get(), kOutputSize, kOutputSize, Gdiplus::RectF(x * s, y * s, w * s, h * s), true);
  }
  if (!result) return nullptr;
  crop_ = std::move(result);
  return crop_.get();
}

void HeadViewControl::PaintBkImage(HDC dc) {
  if (!display_) return;
  Gdiplus::Graphics graphics(dc);
  const RECT rc = GetPos();
  graphics.DrawImage(display_.get(), static_cast<INT>(rc.left), static_cast<INT>(rc.top),
                     static_cast<INT>(display_->GetWidth()), static_cast<INT>(display_->GetHeight()));
}

int HeadSelectControl::HitTest(int x, int y) const {
  if (Contains(handles_[3], x, y)) return kHitBottomRight;
  if (Contains(handles_[1], x, y)) return kHitTopRight;
  if (Contains(handles_[0], x, y)) return kHitTopLeft;
  if (Contains(handles_[2], x, y)) return kHitBottomLeft;
  if (Contains(inner_, x, y)) return kHitInside;
  return kHitNone;
}

void HeadSelectControl::Paint(HDC dc, const RECT& update_rect) {
  ui::Control::Paint(dc, update_rect);
  RECT rc = GetPos();
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  const int side = std::min(rc.right - rc.left, rc.bottom - rc.top);
  rc.right = rc.left + side;
  rc.bottom = rc.top + side;
  const int half = kHandleSize / 2;

  const Gdiplus::Color green(0xFF, 0x2C, 0xCF, 0x9E);
  Gdiplus::Graphics graphics(dc);
  Gdiplus::Pen dashed(green, 1);
  const Gdiplus::REAL dashes[] = {10, 4};
  dashed.SetDashPattern(dashes, 2);
  graphics.DrawRectangle(&dashed, static_cast<INT>(rc.left + half - 1), static_cast<INT>(rc.top + half - 1),
                         static_cast<INT>(side - 2 * (half - 1)), static_cast<INT>(side - 2 * (half - 1)));
  Gdiplus::SolidBrush fill(Gdiplus::Color(0x3C, 0x2C, 0xCF, 0x9E));
  graphics.FillRectangle(&fill, static_cast<INT>(rc.left + half), static_cast<INT>(rc.top + half),
                         static_cast<INT>(side - 2 * half + 1), static_cast<INT>(side - 2 * half + 1));

  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(0x61, 0x61, 0x61));
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
  const POINT corners[4] = {{rc.left, rc.top},
                            {rc.right - kHandleSize, rc.top},
                            {rc.left, rc.bottom - kHandleSize},
                            {rc.right - kHandleSize, rc.bottom - kHandleSize}};
  for (int i = 0; i < 4; ++i) {
    handles_[i] = RECT{corners[i].x, corners[i].y, corners[i].x + kHandleSize, corners[i].y + kHandleSize};
    ::Rectangle(dc, handles_[i].left, handles_[i].top, handles_[i].right, handles_[i].bottom);
  }
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);

  inner_ = RECT{rc.left + half, rc.top + half, rc.right - half, rc.bottom - half};
  SetHighQuality(graphics);
  Gdiplus::Pen circle(green, 2);
  graphics.DrawEllipse(&circle, static_cast<INT>(inner_.left), static_cast<INT>(inner_.top),
                       static_cast<INT>(inner_.right - inner_.left), static_cast<INT>(inner_.bottom - inner_.top));
}

bool HeadPreviewControl::SetMask(const std::wstring& path, RECT padding) {
  padding_ = padding;
  Gdiplus::Bitmap mask(path.c_str());
  has_mask_ = mask.GetLastStatus() == Gdiplus::Ok && mask.GetWidth() > 0;
  return has_mask_;
}

void HeadPreviewControl::Init() {
  ui::Control::Init();
  shown_ = nullptr;
}

void HeadPreviewControl::Paint(HDC dc, const RECT& update_rect) {
  ui::Control::Paint(dc, update_rect);
  if (!shown_) return;
  const RECT rc = GetPos();
  const Gdiplus::RectF dest(static_cast<Gdiplus::REAL>(rc.left + padding_.left),
                            static_cast<Gdiplus::REAL>(rc.top + padding_.top),
                            static_cast<Gdiplus::REAL>(rc.right - rc.left - padding_.left - padding_.right),
                            static_cast<Gdiplus::REAL>(rc.bottom - rc.top - padding_.top - padding_.bottom));
  Gdiplus::Graphics graphics(dc);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
  if (has_mask_) {
    Gdiplus::GraphicsPath circle;
    circle.AddEllipse(dest);
    graphics.SetClip(&circle);
  }
  graphics.DrawImage(shown_, dest);
  graphics.ResetClip();
}

}  // namespace vel_comp
