// Shared pieces of the whiteboard benchmarks: a stroke operation, a
// millisecond reading, and a 32-bit off-screen target with GDI+ started.
#ifndef BENCHMARKS_BOARD_BENCHMARK_UTIL_H_
#define BENCHMARKS_BOARD_BENCHMARK_UTIL_H_

#include <windows.h>

#include <algorithm>
#include <chrono>
// GDI+ needs min and max in the global namespace.
using std::max;
using std::min;
#include <gdiplus.h>

#include "gui/video/board_layer_control.h"

namespace board_bench {

using Clock = std::chrono::steady_clock;

inline ui::MultiBoardOpInfo Op(int type, float x, float y, DWORD color) {
  ui::MultiBoardOpInfo op;
  op.type = type;
  op.x = x;
  op.y = y;
  op.color = color;
  return op;
}

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// GDI+ for the process's lifetime and a DIB selected into a memory DC that
// the board layers paint into.
class PaintTarget {
 public:
  explicit PaintTarget(const RECT& area) {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = area.right;
    info.bmiHeader.biHeight = area.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = ::CreateCompatibleDC(nullptr);
    old_ = ::SelectObject(dc_, bitmap_);
  }
  ~PaintTarget() {
    ::SelectObject(dc_, old_);
    ::DeleteDC(dc_);
    ::DeleteObject(bitmap_);
    Gdiplus::GdiplusShutdown(token_);
  }
  PaintTarget(const PaintTarget&) = delete;
  PaintTarget& operator=(const PaintTarget&) = delete;

  HDC dc() const { return dc_; }

 private:
  ULONG_PTR token_ = 0;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace board_bench

#endif  // BENCHMARKS_BOARD_BENCHMARK_UTIL_H_
