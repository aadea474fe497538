// The screen-share grabber: a GDI copy of a window's client area, or of an
// area of it, with the mouse cursor drawn in. Each grab goes into the
// grabber's own frame store as the local frame, from which the capture tool
// composes its output. Used on the screen-capture thread under the tool's
// lock.
#ifndef MODULE_VIDEO_SCREEN_CAPTURE_H_
#define MODULE_VIDEO_SCREEN_CAPTURE_H_

#include <windows.h>

#include "base/callback/weak_callback.h"
#include "module/video/video_frame_store.h"

namespace vel_comp {

class ScreenCapture : public virtual vbase::SupportWeakCallback {
 public:
  ScreenCapture();
  ~ScreenCapture() override;
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // Grabs the source once; nothing happens without a live source window or
  // when no bitmap can be made for its size.
  void CaptureFrame();
  // Makes the bitmap |width| x |height| (rounded down to even numbers), or
  // clears it when it already has that size.
  void PrepareBitmap(HDC window_dc, int width, int height);

  void SetSourceWindow(HWND window) { source_window_ = window; }
  HWND source_window() const { return source_window_; }
  void SetRegion(const RECT& region) { region_ = region; }
  const RECT& region() const { return region_; }
  void SetUseRegion(bool use) { use_region_ = use; }
  bool use_region() const { return use_region_; }
  VideoFrameStore* frame_store() { return &frame_store_; }

 private:
  void DrawCursor(HDC dc, HWND window);
  void DeleteBitmap();

  HWND source_window_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HDC memory_dc_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  uint8_t* pixels_ = nullptr;  // B, G, R, A per pixel, rows bottom-up
  int width_ = 0;
  int height_ = 0;
  RECT region_ = {0, 0, 0, 0};
  bool use_region_ = false;
  VideoFrameStore frame_store_;
};

}  // namespace vel_comp

#endif  // MODULE_VIDEO_SCREEN_CAPTURE_H_
