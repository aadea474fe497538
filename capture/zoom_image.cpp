/*
 * Scales, converts and measures pictures through GDI+, which the program must have started
 * beforehand. For Zoom, a caller fills in the zoom type, the fields that type uses and
 * output_path_; Zoom then loads the source, turns it upright, asks NeedZoom, has CalcZoomSize work
 * out the target and hands a redrawn bitmap to SaveImage. Its false covers a refusal, nothing to
 * scale and a failure alike. ConvertFormat goes straight from loading to saving, MakeThumbnail is
 * a Zoom to a fixed size, and ReadPictureHeader works on the first bytes without GDI+.
 */
#include "capture/zoom_image.h"

#include <stdint.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/log/log.h"
#include "capture/exif_orientation.h"
#include "capture/jpeg_decoder.h"
#include "capture/picture_header.h"

namespace vel_comp {

bool GetImageEncoderClsid(const std::wstring& mime, CLSID* clsid) {
  UINT count = 0;
  UINT bytes = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
    return false;
  // `bytes` exceeds count * sizeof(ImageCodecInfo): GDI+ puts the strings that MimeType and its
  // like point to behind the array, so the buffer must outlive the search.
  std::vector<BYTE> buffer(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
    return false;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType && mime == codecs[i].MimeType) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace vel_comp

namespace {

const int kSaveQuality = 95;
const PROPID kExifOrientation = 0x0112;

bool IsExistingFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A picture loaded from a file, or nothing when GDI+ cannot read it.
std::unique_ptr<Gdiplus::Image> LoadImageFile(const std::wstring& path) {
  std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile(path.c_str()));
  // FromFile can hand back an object even for an unreadable file; its status tells.
  if (image && image->GetLastStatus() != Gdiplus::Ok)
    image.reset();
  return image;
}

// Turns `image` (loaded from `path`) upright by its EXIF orientation.
void ApplyOrientation(Gdiplus::Image* image, const std::wstring& path) {
  // A quarter turn swaps width and height, so callers read the size after this.
  const int rotate_flip = ZoomImage::GetRotateFlipTypeOfFile(image, path);
  if (rotate_flip != 0)
    image->RotateFlip(static_cast<Gdiplus::RotateFlipType>(rotate_flip));
}

}  // namespace

ZoomImage::ZoomImage()
    : zoom_type_(kZoomNone),
      area_flag_(false),
      max_width_(1280),
      max_height_(1280),
      target_width_(0),
      target_height_(0),
      scale_(0.0f) {}

bool ZoomImage::Zoom(const std::wstring& source, const std::wstring& mime) {
  if (!IsExistingFile(source))
    return false;
  if (zoom_type_ == kZoomNone)
    return false;
  if (zoom_type_ == kZoomFixedSize && (target_width_ <= 0 || target_height_ <= 0))
    return false;
  if (zoom_type_ == kZoomScale && static_cast<double>(scale_) <= 1e-7)
    return false;

  std::unique_ptr<Gdiplus::Image> image = LoadImageFile(source);
  if (!image)
    return false;
  GUID format;
  if (image->GetRawFormat(&format) != Gdiplus::Ok)
    return false;
  if (format == Gdiplus::ImageFormatGIF)  // scaling would lose the animation
    return false;
  // Must come before measuring: 4000 x 3000 with orientation 6 counts as 3000 x 4000 from here on.
  ApplyOrientation(image.get(), source);
  const int width = static_cast<int>(image->GetWidth());
  const int height = static_cast<int>(image->GetHeight());
  if (!NeedZoom(width, height))
    return false;

  CalcZoomSize(width, height);
  // Cutting fractions can reach 0: a width of 10 at scale 0.05 gives 0.5, hence 0.
  if (target_width_ <= 0 || target_height_ <= 0)
    return false;
  // A new bitmap has no EXIF data, so the upright output is not turned a second time by a viewer.
  Gdiplus::Bitmap bitmap(target_width_, target_height_, PixelFormat32bppARGB);
  if (bitmap.GetLastStatus() != Gdiplus::Ok)
    return false;
  {
    Gdiplus::Graphics graphics(&bitmap);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    const Gdiplus::Status status = graphics.DrawImage(image.get(), 0, 0, target_width_, target_height_);
    if (status != Gdiplus::Ok)
      VLOG_APP(L"ZoomImage Error: {0}") << static_cast<int64_t>(status);
  }
  return SaveImage(kSaveQuality, mime, &bitmap, output_path_);
}

// Orientation is not applied and the zoom fields are not read; of the object's settings only
// output_path_ matters here.
bool ZoomImage::ConvertFormat(const std::wstring& source, const std::wstring& mime) {
  if (!IsExistingFile(source))
    return false;
  std::unique_ptr<Gdiplus::Image> image = LoadImageFile(source);
  if (!image)
    return false;
  return SaveImage(kSaveQuality, mime, image.get(), output_path_);
}

bool ZoomImage::NeedZoom(int width, int height) const {
  switch (zoom_type_) {
    case kZoomFixedSize:
      // Any difference counts, so smaller pictures are enlarged too.
      return width != target_width_ || height != target_height_;
    case kZoomScale:
      return scale_ < 1.0f || scale_ > 1.0f;
    case kZoomFitMax:
      if (area_flag_)  // 64-bit: huge pictures must not wrap around
        return static_cast<int64_t>(width) * height > static_cast<int64_t>(max_width_) * max_height_;
      return width > max_width_ || height > max_height_;
    default:
      return false;
  }
}

// Takes the upright size and changes only the target fields. A fixed size, or a side of 0 in
// kZoomFitMax, leaves them as they were.
void ZoomImage::CalcZoomSize(int width, int height) {
  if (zoom_type_ == kZoomScale) {
    target_width_ = static_cast<int>(width * scale_);
    target_height_ = static_cast<int>(height * scale_);
  } else if (zoom_type_ == kZoomFitMax && width > 0 && height > 0) {
    if (area_flag_) {
      // Solves for sides with the source's ratio whose product is the allowed area: 3000 x 4000
      // gives sqrt(1638400 * 0.75) = 1108 and sqrt(1638400 / 0.75) = 1478. Floats keep area * w
      // from overflowing an int.
      const float area = static_cast<float>(max_width_) * static_cast<float>(max_height_);
      const float w = static_cast<float>(width);
      const float h = static_cast<float>(height);
      target_width_ = static_cast<int>(std::sqrt(static_cast<double>(area * w / h)));
      target_height_ = static_cast<int>(std::sqrt(static_cast<double>(area * h / w)));
    } else {
      const float fx = static_cast<float>(max_width_) / static_cast<float>(width);
      const float fy = static_cast<float>(max_height_) / static_cast<float>(height);
      // The smaller factor keeps both sides within the limits: 1000 x 2560 has 1.28 and 0.5, so it
      // becomes 500 x 1280.
      const float f = fx < fy ? fx : fy;
      target_width_ = static_cast<int>(width * f);
      target_height_ = static_cast<int>(height * f);
    }
  }
}

// GDI+ cannot save over the file an image was loaded from, and the source is still open while Zoom
// and ConvertFormat save, so `path` must differ from it.
bool ZoomImage::SaveImage(int quality, const std::wstring& mime, Gdiplus::Image* image,
                          const std::wstring& path) {
  CLSID encoder;
  if (image == nullptr || !vel_comp::GetImageEncoderClsid(mime, &encoder))
    return false;
  ULONG quality_value = static_cast<ULONG>(quality);
  Gdiplus::EncoderParameters parameters;
  parameters.Count = 1;
  parameters.Parameter[0].Guid = Gdiplus::EncoderQuality;
  parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
  parameters.Parameter[0].NumberOfValues = 1;
  // The parameter holds a pointer, so quality_value has to live until Save returns.
  parameters.Parameter[0].Value = &quality_value;
  const Gdiplus::Status status = image->Save(path.c_str(), &encoder, &parameters);
  if (status != Gdiplus::Ok) {
    VLOG_APP(L"SaveImage Error: {0}") << static_cast<int64_t>(status);
    return false;
  }
  return true;
}

// The type comes from the file's contents, not its extension. An empty path returns quietly, while
// an unreadable file is logged.
std::wstring ZoomImage::GetMimeType(const std::wstring& path) {
  if (path.empty())
    return std::wstring();
  std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile(path.c_str()));
  Gdiplus::Status status = image ? image->GetLastStatus() : Gdiplus::OutOfMemory;
  if (status != Gdiplus::Ok) {
    VLOG_ERR(L"Image {0} error {1}") << path << static_cast<int64_t>(status);
    return std::wstring();
  }
  GUID format;
  status = image->GetRawFormat(&format);
  if (status != Gdiplus::Ok) {
    VLOG_ERR(L"Image {0} error {1}") << path << static_cast<int64_t>(status);
    return std::wstring();
  }
  return GetMimeTypeByFormat(format);
}

std::wstring ZoomImage::GetMimeTypeByFormat(const GUID& raw_format) {
  if (raw_format == Gdiplus::ImageFormatGIF)
    return L"image/gif";
  if (raw_format == Gdiplus::ImageFormatJPEG)
    return L"image/jpeg";
  if (raw_format == Gdiplus::ImageFormatPNG)
    return L"image/png";
  if (raw_format == Gdiplus::ImageFormatBMP)
    return L"image/bmp";
  // Other formats, such as TIFF, may load well but get no name.
  return std::wstring();
}

int ZoomImage::GetRotateFlipType(Gdiplus::Image* image) {
  if (image == nullptr)
    return 0;
  // The size covers the PropertyItem and the value behind it; item->value points into the buffer,
  // which must live until the value is read.
  const UINT size = image->GetPropertyItemSize(kExifOrientation);
  if (size == 0)
    return 0;
  std::vector<BYTE> buffer(size);
  auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
  if (image->GetPropertyItem(kExifOrientation, size, item) != Gdiplus::Ok || item->value == nullptr ||
      item->length < sizeof(USHORT))
    return 0;
  return OrientationToRotateFlip(*static_cast<const USHORT*>(item->value));
}

int ZoomImage::GetRotateFlipTypeOfFile(Gdiplus::Image* image, const std::wstring& path) {
  if (image == nullptr)
    return 0;
  // Only when GDI+ reports no tag, and only for a JPEG, are the file's first bytes searched.
  if (image->GetPropertyItemSize(kExifOrientation) != 0)
    return GetRotateFlipType(image);
  GUID format;
  if (image->GetRawFormat(&format) != Gdiplus::Ok || format != Gdiplus::ImageFormatJPEG)
    return 0;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 0;
  std::vector<uint8_t> head(kExifSearchBytes);
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &read, nullptr);
  ::CloseHandle(file);
  return ok ? OrientationToRotateFlip(ReadJpegExifOrientation(head.data(), read)) : 0;
}

// Rotation comes first, then the flip: orientation 5 is a quarter turn clockwise and then a
// left-right mirror. 1 and values outside the range need no turn.
int ZoomImage::OrientationToRotateFlip(int orientation) {
  switch (orientation) {
    case 2: return Gdiplus::RotateNoneFlipX;
    case 3: return Gdiplus::Rotate180FlipNone;
    case 4: return Gdiplus::Rotate180FlipX;
    case 5: return Gdiplus::Rotate90FlipX;
    case 6: return Gdiplus::Rotate90FlipNone;
    case 7: return Gdiplus::Rotate270FlipX;
    case 8: return Gdiplus::Rotate270FlipNone;
    default: return 0;
  }
}

bool ZoomImage::CalcThumbnailSize(const std::wstring& path, int& width, int& height) {
  if (path.empty() || !IsExistingFile(path))
    return false;
  int w = 0;
  int h = 0;
  // An existing file that cannot be loaded leaves 0 x 0, which FitThumbnailSize turns into the
  // placeholder size.
  if (std::unique_ptr<Gdiplus::Image> image = LoadImageFile(path)) {
    ApplyOrientation(image.get(), path);
    w = static_cast<int>(image->GetWidth());
    h = static_cast<int>(image->GetHeight());
  }
  return FitThumbnailSize(w, h, width, height);
}

// Writes both outputs in each case; true means they are not simply `w` and `h`. With limits of 270
// x 180, a 1000 x 500 picture has factors 0.27 and 0.36 and becomes 270 x 135.
bool ZoomImage::FitThumbnailSize(int w, int h, int& width, int& height) {
  width = w;
  height = h;
  if (w == 0 || h == 0) {
    width = kThumbnailWidth;
    height = kUnknownThumbnailHeight;
    return true;
  }
  if (w > kThumbnailWidth || h > kThumbnailHeight) {
    const float fx = static_cast<float>(kThumbnailWidth) / static_cast<float>(w);
    const float fy = static_cast<float>(kThumbnailHeight) / static_cast<float>(h);
    const float f = fx < fy ? fx : fy;
    width = static_cast<int>(w * f);
    height = static_cast<int>(h * f);
    return true;
  }
  return false;
}

// Stretches to exactly the thumbnail size, while CalcThumbnailSize keeps the ratio. A GIF or a
// source already that size gives false and no file.
bool ZoomImage::MakeThumbnail(const std::wstring& source, const std::wstring& thumbnail) {
  ZoomImage zoom;
  zoom.zoom_type_ = kZoomFixedSize;
  zoom.target_width_ = kThumbnailWidth;
  zoom.target_height_ = kThumbnailHeight;
  zoom.output_path_ = thumbnail;
  return zoom.Zoom(source, L"image/jpeg");
}

// The outputs are set only on success. At most the first kExifSearchBytes are read, so a JPEG
// whose frame header lies beyond them is refused.
bool ZoomImage::ReadPictureHeader(const std::wstring& path, std::wstring* mime, int* width, int* height) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  // A JPEG's frame header and EXIF block lie in its first segments.
  std::vector<uint8_t> head(kExifSearchBytes);
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &read, nullptr);
  ::CloseHandle(file);
  const char* type = ok ? PictureHeaderMimeType(head.data(), read) : nullptr;
  if (type == nullptr)
    return false;
  int64_t w = 0;
  int64_t h = 0;
  int orientation = 0;
  if (std::string(type) == "image/jpeg") {
    int jpeg_width = 0;
    int jpeg_height = 0;
    if (!ReadJpegSize(head.data(), read, &jpeg_width, &jpeg_height))
      return false;
    w = jpeg_width;
    h = jpeg_height;
    orientation = ReadJpegExifOrientation(head.data(), read);
  } else if (!ReadPictureHeaderSize(head.data(), read, &w, &h)) {
    return false;
  }
  // Both sides are known to be positive when the product is formed, so its limit bounds each side
  // before the narrowing to int.
  if (w <= 0 || h <= 0 || w * h > kMaxJpegPixels)
    return false;
  // Orientations 5 to 8 turn the picture a quarter.
  const bool turned = orientation >= 5 && orientation <= 8;
  mime->assign(type, type + std::char_traits<char>::length(type));
  *width = static_cast<int>(turned ? h : w);
  *height = static_cast<int>(turned ? w : h);
  return true;
}
