/*
 * Copies a window's client area, or a rectangle of it, into an in-memory 32-bit bitmap, paints the
 * mouse cursor on top and passes the pixels to a frame store. CaptureFrame drives a grab: it works
 * out the size, has PrepareBitmap clear or rebuild the bitmap, copies the window, calls DrawCursor
 * and stores the result. The bitmap, its memory DC and the pixel pointer are made and dropped
 * together, so a non-null bitmap_ after PrepareBitmap means that all three can be used.
 */
#include "module/video/screen_capture.h"

#include <cstring>
#include <string>

namespace vel_comp {

ScreenCapture::ScreenCapture() = default;

ScreenCapture::~ScreenCapture() { DeleteBitmap(); }

void ScreenCapture::DeleteBitmap() {
  // The previous object goes back into the DC first, because GDI does not delete a bitmap that is
  // still selected into one.
  if (memory_dc_) {
    ::SelectObject(memory_dc_, old_bitmap_);
    ::DeleteDC(memory_dc_);
    memory_dc_ = nullptr;
  }
  if (bitmap_) ::DeleteObject(bitmap_);
  bitmap_ = nullptr;
  pixels_ = nullptr;
  width_ = 0;
  height_ = 0;
}

void ScreenCapture::PrepareBitmap(HDC window_dc, int width, int height) {
  // The size is compared before rounding, so 641 x 481 would not match a 640 x 480 bitmap;
  // CaptureFrame therefore passes width_ and height_ when the rounded size is unchanged.
  if (bitmap_ && width == width_ && height == height_) {
    std::memset(pixels_, 0, static_cast<size_t>(width_) * height_ * 4);
    return;
  }
  DeleteBitmap();
  width -= width % 2;
  height -= height % 2;
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: rows stored bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * height * 4;
  memory_dc_ = ::CreateCompatibleDC(window_dc);
  if (!memory_dc_) return;
  void* bits = nullptr;
  bitmap_ = ::CreateDIBSection(memory_dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_ || !bits) {
    DeleteBitmap();
    return;
  }
  old_bitmap_ = ::SelectObject(memory_dc_, bitmap_);
  pixels_ = static_cast<uint8_t*>(bits);
  width_ = width;
  height_ = height;
}

void ScreenCapture::CaptureFrame() {
  if (!::IsWindow(source_window_)) return;
  HDC window_dc = ::GetDC(source_window_);
  if (!window_dc) return;
  RECT rect = region_;
  if (!use_region_) ::GetClientRect(source_window_, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The bitmap is kept while the asked size maps onto it.
  if (!(bitmap_ && width - width % 2 == width_ && height - height % 2 == height_))
    PrepareBitmap(window_dc, width, height);
  else
    PrepareBitmap(window_dc, width_, height_);
  if (!bitmap_) {
    ::ReleaseDC(source_window_, window_dc);
    return;
  }
  const int left = use_region_ ? region_.left : 0;
  const int top = use_region_ ? region_.top : 0;
  ::BitBlt(memory_dc_, 0, 0, width_, height_, window_dc, left, top, SRCCOPY);
  DrawCursor(memory_dc_, source_window_);
  ::ReleaseDC(source_window_, window_dc);
  ::GdiFlush();
  // The flush above completes batched GDI drawing before the pixels are read directly from memory.
  frame_store_.AddVideoFrame(true, pixels_, static_cast<size_t>(width_) * height_ * 4, width_,
                             height_, std::string(), VideoFrameStore::kFrameArgbBottomUp);
}

void ScreenCapture::DrawCursor(HDC dc, HWND window) {
  CURSORINFO cursor = {};
  cursor.cbSize = sizeof(cursor);
  if (!::GetCursorInfo(&cursor) || !(cursor.flags & CURSOR_SHOWING) || !cursor.hCursor) return;
  POINT point = cursor.ptScreenPos;
  ICONINFO icon = {};
  if (::GetIconInfo(cursor.hCursor, &icon)) {
    // The reported position is that of the hotspot, while drawing starts at the icon's corner:
    // position 500 with hotspot 5 draws from 495.
    point.x -= static_cast<LONG>(icon.xHotspot);
    point.y -= static_cast<LONG>(icon.yHotspot);
    // GetIconInfo creates these bitmaps for the caller, so keeping them would leak GDI objects on
    // each grab.
    if (icon.hbmMask) ::DeleteObject(icon.hbmMask);
    if (icon.hbmColor) ::DeleteObject(icon.hbmColor);
  }
  ::ScreenToClient(window, &point);
  // With a region the bitmap's origin is the region's corner, not that of the client area.
  if (use_region_) {
    point.x -= region_.left;
    point.y -= region_.top;
  }
  ::DrawIconEx(dc, point.x, point.y, cursor.hCursor, 0, 0, 0, nullptr, DI_NORMAL | DI_COMPAT);
}

}  // namespace vel_comp
