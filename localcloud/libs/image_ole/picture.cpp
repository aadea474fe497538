/*
 * Turns an image file into 32-bit frames in memory and draws any one of them scaled. Load first
 * asks a process-wide cache, keyed by path, file size and write time; on a miss it reads the file,
 * lets GDI+ decode it from a memory stream, copies the frames out and offers them to the cache.
 * Pictures and cache share one unchanging Decoded through shared_ptr, so dropping a cache entry
 * doesn't disturb a picture still using it. A mutex guards the cache's list, while a Picture has
 * no lock of its own.
 */
#include "localcloud/libs/image_ole/picture.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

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

// Fails for an empty file, which also keeps &bytes[0] valid, and for one over the limit. That
// limit keeps the size within the 32-bit counts that ReadFile and the memory stream take.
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
    // A short read counts as a failure, so a half-read file is not decoded.
    ok = ::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
         read == bytes.size();
  }
  ::CloseHandle(file);
  return ok;
}

// Delays come in hundredths of a second: 7 gives 70 ms, 1 gives 10 ms and is raised to 20, and 0
// or a negative value gives 100. Frames without a value of their own keep the default.
std::vector<UINT> FrameDelays(Gdiplus::Bitmap& bitmap, size_t count) {
  std::vector<UINT> delays(count, kDefaultDelayMs);
  UINT size = bitmap.GetPropertyItemSize(PropertyTagFrameDelay);
  if (size == 0)
    return delays;
  // The item's value pointer leads into this same buffer, so the buffer has to live until the last
  // delay is read.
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

// Decoded pictures kept for their file: small ones only, the oldest
// forgotten first. Several threads may load pictures.
class DecodedCache {
 public:
  static const size_t kMaxEntries = 128;
  // At 4 bytes a pixel one entry takes up to 256 KB, so 128 entries hold at most 32 MB.
  static const unsigned long long kMaxPixels = 256ull * 256;  // all frames of one picture

  static DecodedCache& Get() {
    // Never destroyed: its bitmaps must not outlive GDI+ at exit.
    static DecodedCache* cache = new DecodedCache();
    return *cache;
  }

  // The match on path is exact, so another spelling of the same file is a miss. The returned
  // pointer shares ownership, so the entry may be dropped once the lock is released.
  std::shared_ptr<const Picture::Decoded> Find(const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& file) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.path == path && SameFile(entry.file, file)) return entry.decoded;
    }
    return nullptr;
  }

  void Keep(const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& file,
            const std::shared_ptr<const Picture::Decoded>& decoded) {
    // The cast makes the product 64-bit, so large pictures can't overflow it. A 128 x 128 picture
    // with 4 frames just fits; with 5 it isn't kept.
    if (static_cast<unsigned long long>(decoded->width) * decoded->height * decoded->frames.size() > kMaxPixels)
      return;
    std::lock_guard<std::mutex> guard(mutex_);
    // Removing the path's earlier entry first keeps one entry per path and may free a place, so
    // the oldest is dropped only when the list is still full.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.path == path; }),
                   entries_.end());
    if (entries_.size() >= kMaxEntries)
      entries_.pop_front();
    entries_.push_back(Entry{path, file, decoded});
  }

 private:
  struct Entry {
    std::wstring path;
    WIN32_FILE_ATTRIBUTE_DATA file;
    std::shared_ptr<const Picture::Decoded> decoded;
  };

  static bool SameFile(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b) {
    return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
           ::CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
  }

  std::mutex mutex_;
  std::deque<Entry> entries_;
};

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
  decoded_.reset();
}

// Clearing first means that a failed load leaves the picture empty and not showing the former
// file.
bool Picture::Load(const std::wstring& path) {
  Clear();
  EnsureGdiplus();
  // The file's size and time tell a changed file from the one decoded.
  WIN32_FILE_ATTRIBUTE_DATA file = {};
  // Taken before the bytes are read: if the file changes in between, the entry carries the older
  // stamp and the next lookup misses.
  const bool known = ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &file) != 0;
  if (known) {
    decoded_ = DecodedCache::Get().Find(path, file);
    if (decoded_)
      return true;
  }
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
    // GDI+ may read from the stream as long as the bitmap lives, so the bitmap goes first, here
    // and after the copying below.
    source.reset();
    stream->Release();
    return false;
  }
  auto decoded = std::make_shared<Decoded>();
  decoded->width = static_cast<int>(source->GetWidth());
  decoded->height = static_cast<int>(source->GetHeight());
  const int width = decoded->width, height = decoded->height;
  GUID time_dimension = Gdiplus::FrameDimensionTime;
  size_t count = source->GetFrameCount(&time_dimension);
  // 20 frames of 1000 x 1000 make 20,000,000 pixels, over the limit of 16,777,216, so only the
  // first stays.
  if (count < 1 || static_cast<unsigned long long>(width) * height * count > kMaxFramePixels)
    count = 1;
  std::vector<UINT> delays = FrameDelays(*source, count);
  // Each frame is copied out, so neither the decoder nor the stream stays.
  for (size_t i = 0; i < count; ++i) {
    if (count > 1)
      source->SelectActiveFrame(&time_dimension, static_cast<UINT>(i));
    auto frame = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
    {
      Gdiplus::Graphics canvas(frame.get());
      // Giving the width and height makes the copy pixel for pixel; without them GDI+ would scale
      // by the resolution stored in the file.
      canvas.DrawImage(source.get(), 0, 0, width, height);
    }
    decoded->frames.push_back(std::move(frame));
    decoded->delays.push_back(delays[i]);
  }
  source.reset();
  stream->Release();
  decoded_ = decoded;
  if (known)
    DecodedCache::Get().Keep(path, file, decoded_);
  return true;
}

void Picture::Draw(Gdiplus::Graphics& graphics, const RECT& dest, size_t frame) const {
  if (empty())
    return;
  // A frame past the end shows the last one. The check for empty above keeps size() - 1 from
  // wrapping.
  frame = std::min(frame, decoded_->frames.size() - 1);
  graphics.DrawImage(decoded_->frames[frame].get(),
                     Gdiplus::Rect(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top),
                     0, 0, decoded_->width, decoded_->height, Gdiplus::UnitPixel);
}

}  // namespace image_ole
