/*
 * Parses image strings into attributes, decodes files with GDI+ into one premultiplied 32-bit
 * bitmap per frame, and steps through the frames for animation. ImageInfoLoader fills an
 * ImageInfo, which owns its bitmaps and deletes them in its destructor. Image shares an ImageInfo
 * but keeps its own frame position, so two records of one picture can stand at different frames.
 * Its getters give 0, null or false while image_cache is empty.
 */
#include "ui/image/image.h"

#include <gdiplus.h>

#include <cstring>
#include <cwchar>

#include "ui/render/render_helper.h"
#include "ui/utils/attribute_parse.h"

namespace ui {

namespace {

void SetUnset(RECT& rc) { rc.left = rc.top = rc.right = rc.bottom = -1; }

}  // namespace

void ImageAttribute::Init() {
  image_string.clear();
  file.clear();
  SetUnset(dest);
  SetUnset(source);
  corner = RECT{0, 0, 0, 0};
  fade = 255;
  x_tiled = false;
  y_tiled = false;
}

void ImageAttribute::SetImageString(const std::wstring& str) {
  Init();
  image_string = str;
  // The whole string serves as the file name until a file or res pair replaces it. A plain "a.png"
  // is read by the parser as a key with no '=' after it, which ends the parse and leaves the name
  // in place.
  file = str;
  ModifyAttribute(*this, str);
}

// Walks the string once, reading a key, '=' and a quoted value per round. Pairs applied before a
// malformed one keep their effect, and a value cannot contain a single quote, since the next one
// ends it.
void ImageAttribute::ModifyAttribute(ImageAttribute& attribute, const std::wstring& str) {
  const wchar_t* p = str.c_str();
  while (*p) {
    while (*p && *p <= L' ') ++p;
    std::wstring key;
    while (*p && *p != L'=' && *p > L' ') key.push_back(*p++);
    while (*p == L' ') ++p;
    if (*p != L'=') break;
    ++p;
    while (*p == L' ') ++p;
    if (*p != L'\'') break;
    ++p;
    std::wstring value;
    while (*p && *p != L'\'') value.push_back(*p++);
    if (*p != L'\'') break;
    ++p;
    // An empty value leaves the field as it was, and an unknown key is passed over without ending
    // the parse.
    if (!value.empty()) {
      if (key == L"file" || key == L"res") {
        attribute.file = value;
      } else if (key == L"dest") {
        attribute.dest = ParseRectAttribute(value.c_str());
      } else if (key == L"source") {
        attribute.source = ParseRectAttribute(value.c_str());
      } else if (key == L"corner") {
        attribute.corner = ParseRectAttribute(value.c_str());
      } else if (key == L"fade") {
        // Only the low byte is kept: '255' gives 255, '256' gives 0, and so does text that has no
        // digits.
        attribute.fade = static_cast<BYTE>(wcstoul(value.c_str(), nullptr, 10) & 0xFF);
      } else if (key == L"xtiled") {
        attribute.x_tiled = (value == L"true");
      } else if (key == L"ytiled") {
        attribute.y_tiled = (value == L"true");
      }
    }
    // Another pair follows only after exactly one blank that is not the end.
    if (*p != L' ') break;
    ++p;
    if (!*p) break;
  }
}

ImageInfo::~ImageInfo() {
  for (HBITMAP bitmap : frames_) RenderHelper::DeleteDib32(bitmap);
}

HBITMAP ImageInfo::GetHBitmap(int index) const {
  if (index < 0 || index >= static_cast<int>(frames_.size())) return nullptr;
  return frames_[index];
}

int ImageInfo::GetRawFrameDelay(int index) const {
  if (index < 0 || index >= static_cast<int>(frame_delays_.size())) return -1;
  return static_cast<int>(frame_delays_[index]);
}

// Decoding needs the private parts of ImageInfo.
class ImageInfoLoader {
 public:
  static std::unique_ptr<ImageInfo> Load(const std::wstring& path) {
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path.c_str()));
    // GDI+ can return an object for a file it failed to open, so the status is tested as well as
    // the pointer.
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;

    UINT dimension_count = bitmap->GetFrameDimensionsCount();
    if (dimension_count == 0) return nullptr;
    std::vector<GUID> dimensions(dimension_count);
    bitmap->GetFrameDimensionsList(dimensions.data(), dimension_count);
    UINT frame_count = bitmap->GetFrameCount(&dimensions[0]);
    if (frame_count == 0) return nullptr;

    std::unique_ptr<ImageInfo> info(new ImageInfo());
    if (frame_count > 1) {
      UINT size = bitmap->GetPropertyItemSize(PropertyTagFrameDelay);
      // A file with several frames but no delay record is refused as a whole.
      if (size == 0) return nullptr;
      std::vector<BYTE> buffer(size);
      Gdiplus::PropertyItem* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
      if (bitmap->GetPropertyItem(PropertyTagFrameDelay, size, item) != Gdiplus::Ok) {
        return nullptr;
      }
      // The item's value points into the same buffer, so the delays are copied out before the
      // buffer goes.
      const UINT* delays = static_cast<const UINT*>(item->value);
      UINT delay_count = item->length / sizeof(UINT);
      info->frame_delays_.assign(delays, delays + delay_count);
    }

    GUID time_dimension = Gdiplus::FrameDimensionTime;
    for (UINT i = 0; i < frame_count; ++i) {
      // CopyFrame reads whichever frame is active, so the selection has to come first.
      if (frame_count > 1) bitmap->SelectActiveFrame(&time_dimension, i);
      HBITMAP frame = CopyFrame(*bitmap);
      // Dropping info here also deletes the frames copied so far, through its destructor.
      if (!frame) return nullptr;
      info->frames_.push_back(frame);
    }

    info->width = static_cast<int>(bitmap->GetWidth());
    info->height = static_cast<int>(bitmap->GetHeight());
    info->path = path;

    Gdiplus::PixelFormat format = bitmap->GetPixelFormat();
    info->has_alpha = (format & PixelFormatAlpha) != 0;
    if (format & PixelFormatIndexed) {
      int palette_size = bitmap->GetPaletteSize();
      if (palette_size > 0) {
        std::vector<BYTE> palette_buffer(palette_size);
        Gdiplus::ColorPalette* palette =
            reinterpret_cast<Gdiplus::ColorPalette*>(palette_buffer.data());
        if (bitmap->GetPalette(palette, palette_size) == Gdiplus::Ok) {
          // An indexed format holds its transparency in the palette, so the palette's flag
          // replaces the answer taken from the format.
          info->has_alpha = (palette->Flags & Gdiplus::PaletteFlagsHasAlpha) != 0;
        }
      }
    }
    // A format with an alpha channel may still hold an opaque picture, so here the pixels decide.
    // This needs frames_ to be filled already.
    if (format == PixelFormat32bppARGB) info->has_alpha = AnyPixelTranslucent(*info);
    return info;
  }

 private:
  // The current frame as a top-down 32-bit DIB of premultiplied pixels, the
  // form AlphaBlend reads with per-pixel alpha.
  static HBITMAP CopyFrame(Gdiplus::Bitmap& bitmap) {
    const UINT width = bitmap.GetWidth();
    const UINT height = bitmap.GetHeight();
    Gdiplus::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData data = {};
    // Locking in this format makes GDI+ convert and premultiply the pixels, whatever format the
    // file uses.
    if (bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) !=
        Gdiplus::Ok) {
      return nullptr;
    }
    void* bits = nullptr;
    HBITMAP frame = RenderHelper::CreateDib32(nullptr, static_cast<int>(width),
                                              static_cast<int>(height), &bits);
    if (frame && bits) {
      // Rows are copied singly because the source steps by Stride, which may be negative, while
      // the target's rows are exactly width * 4 bytes apart.
      for (UINT y = 0; y < height; ++y) {
        memcpy(static_cast<BYTE*>(bits) + static_cast<size_t>(y) * width * 4,
               static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
               static_cast<size_t>(width) * 4);
      }
    }
    // Reached also when no bitmap could be made, so the lock is released either way.
    bitmap.UnlockBits(&data);
    return frame;
  }

  static bool AnyPixelTranslucent(const ImageInfo& info) {
    for (HBITMAP frame : info.frames_) {
      DIBSECTION section = {};
      if (::GetObjectW(frame, sizeof(section), &section) != sizeof(section)) continue;
      const BYTE* bits = static_cast<const BYTE*>(section.dsBm.bmBits);
      if (!bits || section.dsBm.bmBitsPixel != 32) continue;
      size_t pixels = static_cast<size_t>(section.dsBm.bmWidth) * std::abs(section.dsBm.bmHeight);
      for (size_t i = 0; i < pixels; ++i) {
        // Bytes lie in the order blue, green, red, alpha, so the fourth is alpha; one value below
        // 255 in any frame settles it.
        if (bits[i * 4 + 3] != 255) return true;
      }
    }
    return false;
  }
};

std::unique_ptr<ImageInfo> ImageInfo::LoadFromFile(const std::wstring& path) {
  return ImageInfoLoader::Load(path);
}

void Image::SetImageString(const std::wstring& image_string) {
  current_frame = 0;
  playing = false;
  // The old picture goes with the old string; the image is not valid again until image_cache is
  // set anew.
  image_cache.reset();
  image_attribute.SetImageString(image_string);
}

void Image::ClearCache() {
  current_frame = 0;
  playing = false;
  image_cache.reset();
}

int Image::GetCurrentFrameDelay() const {
  if (!image_cache) return 0;
  if (current_frame >= image_cache->GetFrameCount()) return 0;
  int raw = image_cache->GetRawFrameDelay(current_frame);
  if (raw < 0) return 0;
  // Hundredths of a second become milliseconds: a raw 2 gives 20 and is played as 100, a raw 4
  // gives 40 and is played as 50, a raw 10 stays 100.
  int delay = raw * 10;
  // Browsers' convention: very short delays play at a sane speed.
  if (delay < 30) return 100;
  if (delay < 50) return 50;
  return delay;
}

HBITMAP Image::GetCurrentHBitmap() const {
  if (!image_cache) return nullptr;
  return image_cache->GetHBitmap(current_frame);
}

bool Image::IncrementCurrentFrame() {
  if (!image_cache || image_cache->GetFrameCount() == 0) return false;
  // Wraps to the start: three frames run 0, 1, 2, 0. A single frame stays at 0 and still returns
  // true.
  current_frame = (current_frame + 1) % image_cache->GetFrameCount();
  return true;
}

}  // namespace ui
