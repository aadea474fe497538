#include "localcloud/libs/image_ole/picture.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace image_ole {

namespace {

// Pictures larger than this (all frames together, 32-bit pixels) keep only
// their first frame.
const unsigned long long kMaxFramePixels = 16ull * 1024 * 1024;
// Files larger than this are not read.
const unsigned long long kMaxFileSize = 64ull * 1024 * 1024;
// GIF delays below this are shown at this pace, as browsers do.
const UINT kMinDelayMs = 20;
const UINT kDefaultDelayMs = 100;

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  LARGE_INTEGER size = {};
  bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
            static_cast<unsigned long long>(size.QuadPart) <= kMaxFileSize;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
         read == bytes.size();
  }
  ::CloseHandle(file);
  return ok;
}

std::vector<UINT> FrameDelays(Gdiplus::Bitmap& bitmap, size_t count) {
  std::vector<UINT> delays(count, kDefaultDelayMs);
  UINT size = bitmap.GetPropertyItemSize(PropertyTagFrameDelay);
  if (size == 0)
    return delays;
  std::vector<char> buffer(size);
  auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
  if (bitmap.GetPropertyItem(PropertyTagFrameDelay, size, item) != Gdiplus::Ok)
    return delays;
  size_t values = item->length / sizeof(LONG);
  const LONG* hundredths = static_cast<const LONG*>(item->value);
  for (size_t i = 0; i < count && i < values; ++i) {
    UINT ms = static_cast<UINT>(std::max<LONG>(hundredths[i], 0)) * 10;
    delays[i] = ms == 0 ? kDefaultDelayMs : std::max(ms, kMinDelayMs);
  }
  return delays;
}

}  // namespace

void EnsureGdiplus() {
  static ULONG_PTR token = 0;
  if (token)
    return;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
}

Picture::Picture() = default;
Picture::~Picture() = default;

void Picture::Clear() {
  frames_.clear();
  delays_.clear();
  width_ = height_ = 0;
}

bool Picture::Load(const std::wstring& path) {
  Clear();
  EnsureGdiplus();
  std::string bytes;
  if (!ReadFileBytes(path, bytes))
    return false;
  IStream* stream =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  if (!stream)
    return false;
  std::unique_ptr<Gdiplus::Bitmap> source(Gdiplus::Bitmap::FromStream(stream));
  if (!source || source->GetLastStatus() != Gdiplus::Ok || source->GetWidth() == 0 ||
      source->GetHeight() == 0) {
    source.reset();
    stream->Release();
    return false;
  }
  width_ = static_cast<int>(source->GetWidth());
  height_ = static_cast<int>(source->GetHeight());
  GUID time_dimension = Gdiplus::FrameDimensionTime;
  size_t count = source->GetFrameCount(&time_dimension);
  if (count < 1 || static_cast<unsigned long long>(width_) * height_ * count > kMaxFramePixels)
    count = 1;
  std::vector<UINT> delays = FrameDelays(*source, count);
  // Each frame is copied out, so neither the decoder nor the stream stays.
  for (size_t i = 0; i < count; ++i) {
    if (count > 1)
      source->SelectActiveFrame(&time_dimension, static_cast<UINT>(i));
    auto frame = std::make_unique<Gdiplus::Bitmap>(width_, height_, PixelFormat32bppPARGB);
    {
      Gdiplus::Graphics canvas(frame.get());
      canvas.DrawImage(source.get(), 0, 0, width_, height_);
    }
    frames_.push_back(std::move(frame));
    delays_.push_back(delays[i]);
  }
  source.reset();
  stream->Release();
  return true;
}

void Picture::Draw(Gdiplus::Graphics& graphics, const RECT& dest, size_t frame) const {
  if (frames_.empty())
    return;
  frame = std::min(frame, frames_.size() - 1);
  graphics.DrawImage(frames_[frame].get(),
                     Gdiplus::Rect(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top),
                     0, 0, width_, height_, Gdiplus::UnitPixel);
}

}  // namespace image_ole
