#ifndef UI_IMAGE_IMAGE_H_
#define UI_IMAGE_IMAGE_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// A parsed image string: file='...' dest='l,t,r,b' source='l,t,r,b'
// corner='l,t,r,b' fade='0-255' xtiled='true' ytiled='true'; a string without
// pairs is simply a file name.
class ImageAttribute {
 public:
  ImageAttribute() { Init(); }
  void Init();
  // Stores |image_string| as image string and file, then parses its pairs.
  void SetImageString(const std::wstring& image_string);
  // Parses the pairs of |str| over the current values; never fails, stops at
  // the first malformed pair.
  static void ModifyAttribute(ImageAttribute& attribute, const std::wstring& str);

  std::wstring image_string;
  std::wstring file;
  RECT dest;
  RECT source;
  RECT corner;
  BYTE fade;
  bool x_tiled;
  bool y_tiled;
};

// A decoded image shared by every record that names the same file; one 32-bit
// bitmap per frame.
class ImageInfo {
 public:
  ImageInfo() = default;
  ImageInfo(const ImageInfo&) = delete;
  ImageInfo& operator=(const ImageInfo&) = delete;
  ~ImageInfo();

  // Decodes a file with GDI+, all frames of an animated GIF included; null on
  // any failure.
  static std::unique_ptr<ImageInfo> LoadFromFile(const std::wstring& path);

  int GetFrameCount() const { return static_cast<int>(frames_.size()); }
  HBITMAP GetHBitmap(int index) const;
  bool IsAnimated() const { return frames_.size() > 1; }
  // Delay of a frame in hundredths of a second as stored in the file; -1
  // when there is no delay record or the index is out of range.
  int GetRawFrameDelay(int index) const;

  int width = 0;
  int height = 0;
  std::wstring path;
  bool has_alpha = false;
  bool cached = false;

 private:
  std::vector<UINT> frame_delays_;
  std::vector<HBITMAP> frames_;

  friend class ImageInfoLoader;
};

// A control's image: its parsed string, the GIF frame position and the
// shared decoded image once it has been fetched.
class Image {
 public:
  Image() = default;
  void SetImageString(const std::wstring& image_string);
  void ClearCache();
  // Delay of the current frame in milliseconds, 0 when not animated.
  int GetCurrentFrameDelay() const;
  bool IsValid() const { return image_cache && image_cache->GetFrameCount() > 0; }
  HBITMAP GetCurrentHBitmap() const;
  bool IncrementCurrentFrame();

  ImageAttribute image_attribute;
  int current_frame = 0;
  bool playing = false;
  std::shared_ptr<ImageInfo> image_cache;
};

}  // namespace ui

#endif  // UI_IMAGE_IMAGE_H_
