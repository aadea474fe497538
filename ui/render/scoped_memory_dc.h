#ifndef UI_RENDER_SCOPED_MEMORY_DC_H_
#define UI_RENDER_SCOPED_MEMORY_DC_H_

#include <windows.h>

namespace ui {

// A memory device context borrowed for one drawing scope. Making and deleting
// a memory DC costs tens of microseconds under Wine, far more than the blit
// it serves, so painting borrows them from a small pool of the UI thread and
// hands them back in their initial state: no bitmap of the caller's selected,
// no clip region, window origin (0, 0), stretch mode back to the default.
// Scopes nest (a translucent control paints into one while its images blit
// from another); each scope holds its own context.
class ScopedMemoryDC {
 public:
  ScopedMemoryDC();
  ~ScopedMemoryDC();
  ScopedMemoryDC(const ScopedMemoryDC&) = delete;
  ScopedMemoryDC& operator=(const ScopedMemoryDC&) = delete;

  HDC Get() const { return dc_; }
  // Selects |bitmap| for the rest of the scope (null keeps the current one).
  void Select(HBITMAP bitmap);

 private:
  HDC dc_ = nullptr;
  HGDIOBJ initial_bitmap_ = nullptr;
};

}  // namespace ui

#endif  // UI_RENDER_SCOPED_MEMORY_DC_H_
