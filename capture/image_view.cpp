/*
 * Loads one picture and paints it into a control, fitted, zoomed or turned. SetImagePath keeps a
 * JPEG as compressed bytes to be decoded while painting, and has GDI+ decode other formats at
 * once. Paint settles scale and offsets, then BuildCache scales the pixels into a DIB section that
 * is blended onto the screen. picture_width_ and picture_height_ are the full upright size that
 * layout uses, while pixels_width_ and pixels_height_ describe the pixels held, which may be
 * coarser for a JPEG. Changes to the scale, the turn or the pixels must be followed by DropCache
 * before the next paint.
 */
#include "capture/image_view.h"

#include <gdiplus.h>

#include <algorithm>
#include <memory>

#include "capture/exif_orientation.h"
#include "capture/jpeg_decoder.h"
#include "capture/picture_header.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "capture/zoom_image.h"
#include "libyuv/rotate_argb.h"
#include "libyuv/scale_argb.h"

UiImageView::~UiImageView() { FreeCache(); }

namespace {

// The whole file, when it is a JPEG picture no larger than the decoder's cap.
std::vector<uint8_t> ReadJpegFile(const std::wstring& path, int* width, int* height) {
  // An empty result sends SetImagePath on to GDI+; it covers a file that cannot be opened, another
  // format, one over 256 MB, a short read and a header without a readable size.
  std::vector<uint8_t> bytes;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return bytes;
  // A JPEG starts with FF D8 FF; anything else goes to GDI+ unread.
  uint8_t head[3] = {};
  DWORD read = 0;
  LARGE_INTEGER size = {};
  const bool jpeg = ::ReadFile(file, head, sizeof(head), &read, nullptr) && read == sizeof(head) && head[0] == 0xFF &&
                    head[1] == 0xD8 && head[2] == 0xFF && ::GetFileSizeEx(file, &size) &&
                    size.QuadPart <= 256 * 1024 * 1024;
  if (jpeg) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    // The file position already stands behind these three bytes, so they are copied instead of
    // read again.
    memcpy(bytes.data(), head, sizeof(head));
    DWORD rest = 0;
    const DWORD wanted = static_cast<DWORD>(bytes.size() - sizeof(head));
    if (!::ReadFile(file, bytes.data() + sizeof(head), wanted, &rest, nullptr) || rest != wanted ||
        !ReadJpegSize(bytes.data(), bytes.size(), width, height))
      bytes.clear();
  }
  ::CloseHandle(file);
  return bytes;
}

// Whether the file declares a picture larger than the JPEG decoder's cap:
// decoding it whole (GDI+ does, on this thread) would take gigabytes.
bool DeclaresTooManyPixels(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  uint8_t head[kPictureHeaderBytes] = {};
  DWORD read = 0;
  const bool ok = ::ReadFile(file, head, sizeof(head), &read, nullptr) != FALSE;
  ::CloseHandle(file);
  int64_t width = 0, height = 0;
  // A short file is judged by the bytes it has, and an unrecognised header counts as not too
  // large, which leaves the decision to GDI+. The product is taken in 64 bits because the sides
  // come straight from the header.
  return ok && ReadPictureHeaderSize(head, read, &width, &height) && width * height > kMaxJpegPixels;
}

}  // namespace

// Returns 1 for a JPEG, before it has been decoded, otherwise the number of frames GDI+ reports,
// or 0 when nothing could be loaded. The earlier picture is gone in each of these cases.
int UiImageView::SetImagePath(const std::wstring& path) {
  snap_ = false;
  path_ = path;
  rotation_ = 0;
  // 0 stands for not chosen yet: the next Paint, which knows the control's size, replaces it with
  // the fitted scale.
  scale_ = 0;
  picture_.clear();
  picture_width_ = picture_height_ = 0;
  pixels_width_ = pixels_height_ = 0;
  jpeg_rotate_flip_ = 0;
  jpeg_.reset();
  refining_pixels_ = 0;
  // A decode still running for the earlier picture carries the old number, and its result is
  // thrown away on arrival.
  ++picture_generation_;
  DropCache();
  int jpeg_width = 0, jpeg_height = 0;
  std::vector<uint8_t> jpeg = ReadJpegFile(path, &jpeg_width, &jpeg_height);
  if (!jpeg.empty()) {
    // Decoded on first paint, as finely as the fitted scale needs.
    const size_t head = std::min(jpeg.size(), kExifSearchBytes);
    jpeg_rotate_flip_ = ZoomImage::OrientationToRotateFlip(ReadJpegExifOrientation(jpeg.data(), head));
    // Shared and constant, so a decode on another thread can read the bytes without a copy and
    // keeps them alive after jpeg_ is reset.
    jpeg_ = std::make_shared<const std::vector<uint8_t>>(std::move(jpeg));
    const bool turned = (jpeg_rotate_flip_ & 1) != 0;  // a quarter or three-quarter turn
    // Layout needs the upright size before any pixel exists: a 4000 x 3000 file with a quarter
    // turn is laid out as 3000 x 4000.
    picture_width_ = turned ? jpeg_height : jpeg_width;
    picture_height_ = turned ? jpeg_width : jpeg_height;
    Invalidate();
    return 1;
  }
  int frames = 0;
  if (DeclaresTooManyPixels(path)) {
    Invalidate();
    return frames;
  }
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path.c_str()));
  if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) {
    frames = static_cast<int>(bitmap->GetFrameCount(&Gdiplus::FrameDimensionTime));
    const int width = static_cast<int>(bitmap->GetWidth());
    const int height = static_cast<int>(bitmap->GetHeight());
    // Pictures without alpha are read as they are (no premultiplying) and
    // made opaque here; turning them upright is done on the pixels, which
    // is much faster than the decoder's own rotation of a large photo.
    const bool alpha = Gdiplus::IsAlphaPixelFormat(bitmap->GetPixelFormat()) != FALSE;
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    if (width > 0 && height > 0 &&
        bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, alpha ? PixelFormat32bppPARGB : PixelFormat32bppRGB,
                         &data) == Gdiplus::Ok) {
      picture_.resize(static_cast<size_t>(width) * height);
      // Copied row by row because the stride may be wider than the pixels, or negative when the
      // rows are stored bottom-up.
      for (int y = 0; y < height; ++y)
        memcpy(&picture_[static_cast<size_t>(y) * width], static_cast<const BYTE*>(data.Scan0) + y * data.Stride,
               width * 4);
      bitmap->UnlockBits(&data);
      if (!alpha) {
        for (uint32_t& pixel : picture_) pixel |= 0xFF000000u;
      }
      pixels_width_ = width;
      pixels_height_ = height;
      ApplyRotateFlip(ZoomImage::GetRotateFlipTypeOfFile(bitmap.get(), path));
      // Taken only after the turn, which may have swapped the two sides.
      picture_width_ = pixels_width_;
      picture_height_ = pixels_height_;
    }
  }
  Invalidate();
  return frames;
}

// Works in tenths with a floor of one: 1000 x 500 in a 400 x 400 control gives the ratios 4 and 8,
// so 0.4, and a ratio of 0.2 is raised to 1, so 0.1, the lower limit Zoom has too. Pictures that
// fit already are not enlarged.
float UiImageView::CalcFitScale(int aw, int ah, int w, int h) {
  if (w <= aw && h <= ah)
    return 1.0f;
  if (w <= 0 || h <= 0)
    return 1.0f;
  // The smaller ratio, so the fitted picture never overflows either side.
  float k = static_cast<float>(std::min(aw * 10.0 / w, ah * 10.0 / h));
  if (k < 1)
    k = 1;
  return k / 10;
}

// Direction 1 makes the picture smaller and 0 larger, by 0.1 within 0.1 to 5.0; other values do
// nothing. snap_ is set at the limits, and on the way up from 1.0 onwards.
void UiImageView::Zoom(int direction) {
  float s = scale_;
  if (direction == 1) {
    // Compared in single precision: 0.1f widened to double lies above 0.1,
    // and the lower limit would never be seen as reached.
    if (s <= 0.1f) {
      snap_ = true;
      return;
    }
    s -= 0.1f;
    if (s < 0.1f)
      s = 0.1f;
  } else if (direction == 0) {
    if (s >= 5.0f)
      return;
    s += 0.1f;
    // Stops at exactly 1.0 on the way up from a fitted scale, so 0.95 goes to 1.0 and not 1.05. A
    // step from 1.0 itself gives 1.1f, which as a double lies just above 1.1 and therefore is not
    // pulled back.
    if (static_cast<double>(s) > 1.0 && static_cast<double>(s) < 1.1) {
      s = 1.0f;
      snap_ = true;
    } else if (static_cast<double>(s) > 5.0) {
      s = 5.0f;
      snap_ = true;
    } else if (s >= 1.0f) {
      snap_ = true;
    }
  } else {
    return;
  }
  DropCache();
  if (s > 0) {
    scale_ = s;
    Invalidate();
  }
}

void UiImageView::TurnPicture(int quarter_turns) {
  static const libyuv::RotationMode kModes[4] = {libyuv::kRotate0, libyuv::kRotate90, libyuv::kRotate180,
                                                 libyuv::kRotate270};
  // The mask also brings negative counts into range: -1 becomes 3. With no pixels yet there is
  // nothing to turn, and the caller's own record of the turn has to do.
  quarter_turns &= 3;
  if (quarter_turns == 0 || picture_.empty())
    return;
  std::vector<uint32_t> turned(picture_.size());
  const bool swap = quarter_turns % 2 == 1;
  // The target stride follows the new width: 400 x 300 pixels become 300 wide, so 1200 bytes a
  // row.
  libyuv::ARGBRotate(reinterpret_cast<const uint8_t*>(picture_.data()), pixels_width_ * 4,
                     reinterpret_cast<uint8_t*>(turned.data()), (swap ? pixels_height_ : pixels_width_) * 4,
                     pixels_width_, pixels_height_, kModes[quarter_turns]);
  picture_.swap(turned);
  if (swap)
    std::swap(pixels_width_, pixels_height_);
}

void UiImageView::MirrorPicture() {
  for (int y = 0; y < pixels_height_; ++y) {
    uint32_t* row = &picture_[static_cast<size_t>(y) * pixels_width_];
    std::reverse(row, row + pixels_width_);
  }
}

void UiImageView::ApplyRotateFlip(int rotate_flip) {
  // GDI+ RotateFlipType: 0..3 quarter turns clockwise, 4..7 the same turns
  // followed by a horizontal flip.
  if (rotate_flip <= 0 || rotate_flip > 7)
    return;
  // Turn first, then mirror: type 5 is one quarter turn and a flip, and the reverse order would
  // leave the picture upside down by comparison.
  TurnPicture(rotate_flip & 3);
  if (rotate_flip >= 4)
    MirrorPicture();
}

void UiImageView::Rotate() {
  offset_x_ = offset_y_ = 0;
  DropCache();
  // Adding 450 is a full circle and a quarter, so 270 gives 720 and wraps to 0. The angle is kept
  // even while a JPEG has no pixels, because InstallJpegPixels applies it later.
  rotation_ = (rotation_ + 450) % 360;
  TurnPicture(1);
  std::swap(picture_width_, picture_height_);
  Invalidate();
}

void UiImageView::SetNormalScale() {
  DropCache();
  scale_ = 1.0f;
  Invalidate();
}

// Only marks the scaled pixels as stale; the bitmap itself stays for BuildCache to fill again, and
// FreeCache is what deletes it.
void UiImageView::DropCache() { cache_valid_ = false; }

namespace {

struct DecodedJpeg {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  bool ok = false;
};

}  // namespace

void UiImageView::EnsureResolution(int cw, int ch) {
  if (!jpeg_)
    return;
  // More pixels than the file has are never asked for: a 6000 x 4000 picture shown at 0.2 needs
  // 1200 x 800, and at 5.0 still 6000 x 4000.
  const int need_width = std::min(cw, picture_width_), need_height = std::min(ch, picture_height_);
  if (!picture_.empty() && pixels_width_ >= need_width && pixels_height_ >= need_height)
    return;
  // The decoder works on the file's own orientation: a quarter turn, of the
  // file or the user's, swaps the sides asked for.
  const bool swapped = ((jpeg_rotate_flip_ & 1) != 0) != ((rotation_ / 90) % 2 == 1);
  // Two quarter turns, one from the file and one from the user, cancel out here, and the sides
  // stay as they are.
  const int min_width = swapped ? need_height : need_width, min_height = swapped ? need_width : need_height;
  std::shared_ptr<const std::vector<uint8_t>> jpeg = jpeg_;
  auto decode = [jpeg, min_width, min_height] {
    auto decoded = std::make_shared<DecodedJpeg>();
    decoded->ok = DecodeJpeg(jpeg->data(), jpeg->size(), min_width, min_height, &decoded->pixels, &decoded->width,
                             &decoded->height);
    return decoded;
  };
  if (!picture_.empty()) {
    // Coarser pixels show, scaled up, while finer ones are decoded.
    const int64_t wanted = static_cast<int64_t>(need_width) * need_height;
    // refining_pixels_ is the area of the latest decode under way; repeated paints that need no
    // more than that do not start another.
    if (refining_pixels_ >= wanted)
      return;
    refining_pixels_ = wanted;
    const int generation = picture_generation_;
    auto install = ToWeakCallback([this, generation](std::shared_ptr<DecodedJpeg> decoded) {
      if (generation != picture_generation_)
        return;
      refining_pixels_ = 0;
      // Results may arrive out of order, so a coarser one that comes in after a finer one is
      // dropped.
      if (decoded->ok && static_cast<int64_t>(decoded->width) * decoded->height >
                             static_cast<int64_t>(pixels_width_) * pixels_height_) {
        InstallJpegPixels(&decoded->pixels, decoded->width, decoded->height);
        Invalidate();
      }
    });
    if (vbase::ThreadManager::PostTaskAndReply(kThreadGlobalMisc, decode, install))
      return;
    refining_pixels_ = 0;  // no worker thread here: decoded now instead
  }
  // Without any pixels to show, or without a worker, the caller waits for the decode.
  std::shared_ptr<DecodedJpeg> decoded = decode();
  // Dropping the bytes as well keeps later paints from trying the same broken file again.
  if (!decoded->ok) {
    jpeg_.reset();
    picture_.clear();
    picture_width_ = picture_height_ = pixels_width_ = pixels_height_ = 0;
    return;
  }
  InstallJpegPixels(&decoded->pixels, decoded->width, decoded->height);
}

// The decoder delivers the file's own orientation, so the file's turn comes first and the user's
// turns follow. picture_width_ and picture_height_ are upright already and stay unchanged. The
// caller's vector is left with the old pixels.
void UiImageView::InstallJpegPixels(std::vector<uint32_t>* pixels, int width, int height) {
  picture_.swap(*pixels);
  pixels_width_ = width;
  pixels_height_ = height;
  ApplyRotateFlip(jpeg_rotate_flip_);
  TurnPicture(rotation_ / 90);
  DropCache();
}

// cache_bits_ points into the bitmap's memory and ends with it; the zero capacities make
// BuildCache create a new one.
void UiImageView::FreeCache() {
  if (cache_)
    ::DeleteObject(cache_);
  cache_ = nullptr;
  cache_bits_ = nullptr;
  cache_valid_ = false;
  cache_width_ = cache_height_ = 0;
  cache_capacity_width_ = cache_capacity_height_ = 0;
}

// x, y, w and h name the wanted part in coordinates of the picture scaled to scaled_width x
// scaled_height.
bool UiImageView::BuildCache(int scaled_width, int scaled_height, int x, int y, int w, int h) {
  // Comes before the validity test because it may install finer pixels, which makes the cached
  // ones stale.
  EnsureResolution(scaled_width, scaled_height);
  if (cache_valid_ && cache_x_ == x && cache_y_ == y && cache_width_ == w && cache_height_ == h &&
      cache_scaled_width_ == scaled_width && cache_scaled_height_ == scaled_height)
    return true;
  // The bitmap is kept while it is large enough: new pages cost more than
  // the scaling itself (under Wine above all), and every zoom step needs one.
  if (!cache_ || w > cache_capacity_width_ || h > cache_capacity_height_) {
    FreeCache();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    cache_ = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!cache_)
      return false;
    cache_bits_ = static_cast<uint32_t*>(bits);
    cache_capacity_width_ = w;
    cache_capacity_height_ = h;
  }
  cache_valid_ = true;
  cache_x_ = x;
  cache_y_ = y;
  cache_width_ = w;
  cache_height_ = h;
  cache_scaled_width_ = scaled_width;
  cache_scaled_height_ = scaled_height;
  // Rows are as wide as the bitmap was created, not as wide as this part: 600 pixels in an 800
  // wide bitmap still step by 3200 bytes.
  const int stride = cache_capacity_width_ * 4;
  if (picture_.empty())
    return false;
  const uint8_t* source = reinterpret_cast<const uint8_t*>(picture_.data());
  uint8_t* target = reinterpret_cast<uint8_t*>(cache_bits_);
  if (w == scaled_width && h == scaled_height) {
    libyuv::ARGBScale(source, pixels_width_ * 4, pixels_width_, pixels_height_, target, stride, w, h,
                      libyuv::kFilterBilinear);
  } else {
    // The visible part only: the matching part of the picture, scaled.
    const double fx = static_cast<double>(pixels_width_) / scaled_width;
    const double fy = static_cast<double>(pixels_height_) / scaled_height;
    // With 1500 pixels standing for a scaled width of 6000, fx is 0.25, so a part at x 800 and 400
    // wide reads 100 pixels from 200 on. The limits keep the part inside the picture and at least
    // one pixel wide and high after rounding.
    const int sx = std::min(pixels_width_ - 1, static_cast<int>(x * fx));
    const int sy = std::min(pixels_height_ - 1, static_cast<int>(y * fy));
    const int sw = std::max(1, std::min(pixels_width_ - sx, static_cast<int>(w * fx + 0.5)));
    const int sh = std::max(1, std::min(pixels_height_ - sy, static_cast<int>(h * fy + 0.5)));
    libyuv::ARGBScale(source + (static_cast<size_t>(sy) * pixels_width_ + sx) * 4, pixels_width_ * 4, sw, sh,
                      target, stride, w, h, libyuv::kFilterBilinear);
  }
  ::GdiFlush();
  return true;
}

void UiImageView::Paint(HDC dc, const RECT& update_rect) {
  const RECT rc = GetPos();
  RECT overlap;
  if (!::IntersectRect(&overlap, &update_rect, &rc) || !HasPicture())
    return;
  const int aw = rc.right - rc.left, ah = rc.bottom - rc.top;
  if (scale_ <= 0) {
    scale_ = CalcFitScale(aw, ah, picture_width_, picture_height_);
    DropCache();
  }
  const int cw = std::max(1, static_cast<int>(picture_width_ * scale_));
  const int ch = std::max(1, static_cast<int>(picture_height_ * scale_));
  if (cw > aw) {
    // Half the overhang, as a negative number: a scaled width of 1000 in 400 gives -300, so the
    // offset may run from -300 to 300.
    const int d = (aw - cw) / 2;
    offset_x_ = std::min(std::max(offset_x_, d), -d);
  } else {
    offset_x_ = 0;
  }
  if (ch > ah) {
    const int d = (ah - ch) / 2;
    offset_y_ = std::min(std::max(offset_y_, d), -d);
  } else {
    offset_y_ = 0;
  }
  const int x0 = rc.left + (aw - cw) / 2, y0 = rc.top + (ah - ch) / 2;
  draggable_ = cw > aw || ch > ah;
  picture_rect_.left = std::max(static_cast<int>(rc.left), x0 + offset_x_);
  picture_rect_.top = std::max(static_cast<int>(rc.top), y0 + offset_y_);
  picture_rect_.right = std::min(static_cast<int>(picture_rect_.left) + cw, static_cast<int>(rc.right));
  picture_rect_.bottom = std::min(static_cast<int>(picture_rect_.top) + ch, static_cast<int>(rc.bottom));
  const int w = picture_rect_.right - picture_rect_.left, h = picture_rect_.bottom - picture_rect_.top;
  if (w <= 0 || h <= 0)
    return;
  // In that example x0 lies 300 left of the control, so an offset of -300 starts at column 0 and
  // shows the left edge, and 300 starts at 600 and shows the right one.
  const int src_x = picture_rect_.left - x0 + offset_x_, src_y = picture_rect_.top - y0 + offset_y_;
  int cache_left = 0, cache_top = 0;
  // The whole scaled picture is kept while it is not much larger than the
  // control (dragging then only copies); zoomed further in, only the part
  // in view is scaled, which keeps each zoom step and drag cheap.
  const int64_t scaled_pixels = static_cast<int64_t>(cw) * ch;
  // In an 800 x 600 control the second limit is 1920000 pixels, which a scaled size of 1600 x 1200
  // just meets.
  if (scaled_pixels <= kMaxCachePixels && scaled_pixels <= 4 * static_cast<int64_t>(aw) * ah) {
    if (!BuildCache(cw, ch, 0, 0, cw, ch))
      return;
    cache_left = src_x;
    cache_top = src_y;
  } else if (!BuildCache(cw, ch, src_x, src_y, w, h)) {
    return;
  }
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, cache_);
  // AC_SRC_ALPHA expects colours already multiplied by their alpha, which is why SetImagePath
  // reads pictures with alpha as PARGB and sets the top byte of the others.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::AlphaBlend(dc, picture_rect_.left, picture_rect_.top, w, h, memory, cache_left, cache_top, w, h, blend);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}
