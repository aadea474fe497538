#include "ui/render/scoped_memory_dc.h"

#include <vector>

namespace ui {

namespace {

// Contexts waiting to be borrowed again, per painting thread (in practice
// the UI thread alone). A thread that ends leaves its few contexts behind.
const size_t kMaxIdle = 4;

std::vector<HDC>& IdleContexts() {
  thread_local std::vector<HDC>* idle = new std::vector<HDC>();
  return *idle;
}

// Selecting a bitmap re-initialises a DC, font included. Under Wine a
// screen-compatible DC then asks the X resource database how to smooth the
// font (several file look-ups) unless the font states its quality itself; a
// font that says so makes every later selection cheap. These DCs draw no
// text of their own, so the font is never seen.
void SelectQuietFont(HDC dc) {
  static HFONT font = [] {
    LOGFONTW logfont = {};
    logfont.lfHeight = -12;
    logfont.lfWeight = FW_NORMAL;
    logfont.lfCharSet = DEFAULT_CHARSET;
    logfont.lfQuality = ANTIALIASED_QUALITY;
    return ::CreateFontIndirectW(&logfont);
  }();
  if (font) ::SelectObject(dc, font);
}

}  // namespace

ScopedMemoryDC::ScopedMemoryDC() {
  std::vector<HDC>& idle = IdleContexts();
  if (!idle.empty()) {
    dc_ = idle.back();
    idle.pop_back();
  } else {
    // Compatible with the screen: any 32-bit DIB section can be selected.
    dc_ = ::CreateCompatibleDC(nullptr);
    if (dc_) SelectQuietFont(dc_);
  }
  if (dc_) initial_bitmap_ = ::GetCurrentObject(dc_, OBJ_BITMAP);
}

ScopedMemoryDC::~ScopedMemoryDC() {
  if (!dc_) return;
  ::SelectObject(dc_, initial_bitmap_);
  ::SelectClipRgn(dc_, nullptr);
  ::SetWindowOrgEx(dc_, 0, 0, nullptr);
  ::SetStretchBltMode(dc_, BLACKONWHITE);
  std::vector<HDC>& idle = IdleContexts();
  if (idle.size() < kMaxIdle) {
    idle.push_back(dc_);
  } else {
    ::DeleteDC(dc_);
  }
}

void ScopedMemoryDC::Select(HBITMAP bitmap) {
  if (dc_ && bitmap) ::SelectObject(dc_, bitmap);
}

}  // namespace ui
