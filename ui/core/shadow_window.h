#ifndef UI_CORE_SHADOW_WINDOW_H_
#define UI_CORE_SHADOW_WINDOW_H_

#include <windows.h>

namespace ui {

// The drop shadow of an opaque toolkit window, drawn apart: a layered,
// click-through window that never activates, lies directly beneath its
// window and shows the shadow band the window paints around its content.
// The window itself then stays an ordinary one, painted by copying what
// changed, instead of handing its whole picture to the system on each paint
// as a layered window must.
class ShadowWindow {
 public:
  explicit ShadowWindow(HWND content);
  ~ShadowWindow();
  ShadowWindow(const ShadowWindow&) = delete;
  ShadowWindow& operator=(const ShadowWindow&) = delete;

  HWND GetHWND() const { return hwnd_; }
  // Whether the picture held is not one of |size| (the window's whole size).
  bool NeedsPicture(SIZE size) const;
  // Takes the shadow from |bits|, a premultiplied bottom-up 32-bit picture of
  // the whole window of |size|: everything but |content|, which stays clear
  // except its corners of |corner| pixels.
  void SetPicture(const void* bits, SIZE size, const RECT& content, int corner);
  // Blends the shadow with |alpha| while its window fades.
  void SetAlpha(int alpha);
  // Places the shadow beneath its window and shows it while |wanted|, the
  // window shows, is not minimized and the picture held has its size;
  // hides it otherwise.
  void Follow(bool wanted);

  // Whether |hwnd| is a shadow window, or a window whose shadow is drawn
  // apart (both are parts of one toolkit window, not windows of their own).
  static bool IsShadowWindow(HWND hwnd);
  static bool HasShadowApart(HWND hwnd);

 private:
  bool Present();
  void ReleasePicture();

  HWND content_ = nullptr;
  HWND hwnd_ = nullptr;
  HBITMAP picture_ = nullptr;
  SIZE picture_size_ = {0, 0};
  int alpha_ = 255;
  int presented_alpha_ = -1;
};

}  // namespace ui

#endif  // UI_CORE_SHADOW_WINDOW_H_
