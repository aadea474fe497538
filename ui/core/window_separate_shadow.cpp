// A window whose shadow is drawn apart (shadow_window.h): an ordinary
// window cut to its content by a region, with a layered shadow window
// beneath it that follows it around.
#include <algorithm>

#include "ui/core/box.h"
#include "ui/core/window.h"

namespace ui {

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void Window::SeparateShadow() {
  shadow_window_ = std::make_unique<ShadowWindow>(hwnd_);
  if (!shadow_window_->GetHWND()) {
    shadow_window_.reset();
    return;
  }
  layered_ = false;
  layered_picture_valid_ = false;
  // The window stays layered, with no picture, until its first paint while
  // visible: an ordinary window shown before it has painted is seen empty
  // (or where it was made, before its form places it).
  veiled_ = true;
  UpdateContentRegion();
  if (::IsWindowVisible(hwnd_) && root_) Invalidate(root_->GetPos(true));
}

void Window::ShowOrdinary() {
  veiled_ = false;
  RECT client;
  ::GetClientRect(hwnd_, &client);
  auto copy_picture = [&] {
    HDC window_dc = ::GetDC(hwnd_);
    ::BitBlt(window_dc, 0, 0, client.right, client.bottom, offscreen_dc_, 0, 0, SRCCOPY);
    ::ReleaseDC(hwnd_, window_dc);
  };
  // The picture is in place before the window shows, and again once it
  // does: the system may give the shown window a new surface.
  copy_picture();
  // Giving a layered window its alpha shows it (Wine maps it only then);
  // an opaque one then leaves the layered windows.
  ::SetLayeredWindowAttributes(hwnd_, 0, static_cast<BYTE>(std::clamp(window_alpha_, 0, 255)), LWA_ALPHA);
  if (window_alpha_ >= 255) {
    ::SetWindowLongW(hwnd_, GWL_EXSTYLE, ::GetWindowLongW(hwnd_, GWL_EXSTYLE) & ~WS_EX_LAYERED);
  }
  // The cached device context was made for the layered window.
  if (paint_dc_) {
    ::ReleaseDC(hwnd_, paint_dc_);
    paint_dc_ = ::GetDC(hwnd_);
  }
  copy_picture();
  shadow_window_->SetAlpha(window_alpha_);
}

void Window::FollowPlacement(UINT flags) {
  const UINT unmoved = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  if ((flags & unmoved) == unmoved && !(flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) return;
  // Shown veiled: the next paint shows it, also when nothing is invalid.
  if ((flags & SWP_SHOWWINDOW) && veiled_) RequestPaint();
  if (!(flags & SWP_NOSIZE)) UpdateContentRegion();
  FollowWithShadow();
}

void Window::FollowWithShadow() {
  const RECT margin = GetShadowMargin();
  const bool band = margin.left > 0 || margin.top > 0 || margin.right > 0 || margin.bottom > 0;
  shadow_window_->Follow(band && !::IsZoomed(hwnd_));
}

void Window::UpdateContentRegion() {
  RECT rc;
  ::GetWindowRect(hwnd_, &rc);
  const SIZE size = {rc.right - rc.left, rc.bottom - rc.top};
  const RECT margin = GetShadowMargin();
  if (size.cx == region_size_.cx && size.cy == region_size_.cy && SameRect(margin, region_margin_)) {
    return;
  }
  region_size_ = size;
  region_margin_ = margin;
  const RECT content = {margin.left, margin.top, size.cx - margin.right, size.cy - margin.bottom};
  const bool band = !SameRect(margin, RECT{0, 0, 0, 0});
  if (!band || content.right <= content.left || content.bottom <= content.top) {
    ::SetWindowRgn(hwnd_, nullptr, ::IsWindowVisible(hwnd_));
    return;
  }
  HRGN region = ::CreateRectRgnIndirect(&content);
  const int cut = kContentCornerCut;
  for (POINT corner : {POINT{content.left, content.top}, POINT{content.right - cut, content.top},
                       POINT{content.left, content.bottom - cut},
                       POINT{content.right - cut, content.bottom - cut}}) {
    HRGN pixel = ::CreateRectRgn(corner.x, corner.y, corner.x + cut, corner.y + cut);
    ::CombineRgn(region, region, pixel, RGN_DIFF);
    ::DeleteObject(pixel);
  }
  // The system owns the region from here on.
  ::SetWindowRgn(hwnd_, region, ::IsWindowVisible(hwnd_));
}

void Window::ApplySeparateAlpha(int alpha) {
  shadow_window_->SetAlpha(alpha);
  // A veiled window shows nothing yet: it takes the alpha reached when its
  // first paint shows it.
  if (veiled_) return;
  const LONG ex_style = ::GetWindowLongW(hwnd_, GWL_EXSTYLE);
  if (alpha < 255) {
    if (!(ex_style & WS_EX_LAYERED)) ::SetWindowLongW(hwnd_, GWL_EXSTYLE, ex_style | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(hwnd_, 0, static_cast<BYTE>(alpha < 0 ? 0 : alpha), LWA_ALPHA);
  } else if (ex_style & WS_EX_LAYERED) {
    ::SetWindowLongW(hwnd_, GWL_EXSTYLE, ex_style & ~WS_EX_LAYERED);
    // What the system showed of the layered window is gone with it.
    ::InvalidateRect(hwnd_, nullptr, FALSE);
  }
  // A window made layered may be restacked by the system without a word
  // (Wine maps it anew): the shadow goes back beneath it at each step.
  FollowWithShadow();
}

}  // namespace ui
