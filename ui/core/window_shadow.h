#ifndef UI_CORE_WINDOW_SHADOW_H_
#define UI_CORE_WINDOW_SHADOW_H_

#include <windows.h>

namespace ui {

class Box;

// The drop shadow of a top-level window: a box wrapped around the skin's root
// whose background is a nine-grid shadow picture and whose padding keeps the
// content inside a 14-pixel band.
class WindowShadow {
 public:
  static const int kShadowWidth = 14;
  // The round of the content's corners inside the band.
  static const int kContentRound = 3;

  bool IsShadowAttached() const { return attached_; }
  void SetShadowAttached(bool attached) { attached_ = attached; }
  // The margin while attached, otherwise all zero.
  RECT GetMargin() const;
  // Returns the root to attach: |skin_root| itself, or the shadow box that
  // now owns it.
  Box* WrapRoot(Box* skin_root);
  void SetMaximized(bool maximized);
  Box* GetShadowBox() const { return shadow_box_; }

 private:
  RECT margin_ = {kShadowWidth, kShadowWidth, kShadowWidth, kShadowWidth};
  bool attached_ = true;
  Box* shadow_box_ = nullptr;
};

}  // namespace ui

#endif  // UI_CORE_WINDOW_SHADOW_H_
