#include "ui/core/shadow_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "ui/render/render_helper.h"
#include "ui/render/scoped_memory_dc.h"

namespace ui {

namespace {

const wchar_t kShadowClassName[] = L"UiShadowWindow";
// Set on a window whose shadow is drawn apart; holds the shadow window.
const wchar_t kShadowProperty[] = L"UiShadowApart";
// Each handover of the shadow costs a copy of the whole window on some
// systems: while its window fades, the shadow follows in a few steps.
const int kFadeStep = 51;

// The nearest shown window above |hwnd|: hidden ones (such as the IME
// window the system keeps for each top-level window) show nothing.
HWND ShownWindowAbove(HWND hwnd) {
  HWND above = ::GetWindow(hwnd, GW_HWNDPREV);
  while (above && !::IsWindowVisible(above)) above = ::GetWindow(above, GW_HWNDPREV);
  return above;
}

void KeepBeneathContent(HWND shadow) {
  HWND content = reinterpret_cast<HWND>(::GetWindowLongPtrW(shadow, GWLP_USERDATA));
  if (!content || !::IsWindowVisible(shadow) || ShownWindowAbove(shadow) == content) return;
  ::SetWindowPos(shadow, content, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

LRESULT CALLBACK ShadowWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_PAINT:
      // Wine raises a window the X server exposes, without a word to it:
      // the shadow goes back beneath its window.
      ::ValidateRect(hwnd, nullptr);
      KeepBeneathContent(hwnd);
      return 0;
    case WM_WINDOWPOSCHANGED:
      if (!(reinterpret_cast<const WINDOWPOS*>(lparam)->flags & SWP_NOZORDER)) KeepBeneathContent(hwnd);
      return ::DefWindowProcW(hwnd, message, wparam, lparam);
    default:
      return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

bool RegisterShadowClass() {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = &ShadowWindowProc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = kShadowClassName;
  if (::RegisterClassW(&window_class)) return true;
  return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

ShadowWindow::ShadowWindow(HWND content) : content_(content) {
  if (!RegisterShadowClass()) return;
  DWORD ex_style = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
  if (::GetWindowLongW(content, GWL_EXSTYLE) & WS_EX_TOPMOST) ex_style |= WS_EX_TOPMOST;
  // Owned by the window's owner, not by the window: an owned window always
  // lies above its owner, and the shadow must lie beneath.
  hwnd_ = ::CreateWindowExW(ex_style, kShadowClassName, L"", WS_POPUP, 0, 0, 0, 0,
                            ::GetWindow(content, GW_OWNER), nullptr, ::GetModuleHandleW(nullptr),
                            nullptr);
  if (!hwnd_) return;
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(content_));
  ::SetPropW(content_, kShadowProperty, hwnd_);
}

ShadowWindow::~ShadowWindow() {
  if (::IsWindow(content_)) ::RemovePropW(content_, kShadowProperty);
  // Gone already when the owner went first; the handle may name another
  // window by now.
  if (hwnd_ && ::IsWindow(hwnd_) && IsShadowWindow(hwnd_) &&
      ::GetWindowLongPtrW(hwnd_, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(content_)) {
    ::DestroyWindow(hwnd_);
  }
  ReleasePicture();
}

bool ShadowWindow::NeedsPicture(SIZE size) const {
  return !picture_ || size.cx != picture_size_.cx || size.cy != picture_size_.cy;
}

void ShadowWindow::ReleasePicture() {
  RenderHelper::DeleteDib32(picture_);
  picture_ = nullptr;
  picture_size_ = SIZE{0, 0};
}

void ShadowWindow::SetPicture(const void* bits, SIZE size, const RECT& content, int corner) {
  if (!hwnd_ || !bits || size.cx <= 0 || size.cy <= 0) return;
  ReleasePicture();
  void* own_bits = nullptr;
  HBITMAP bitmap = RenderHelper::CreateDib32(nullptr, size.cx, size.cy, &own_bits);
  if (!bitmap || !own_bits) {
    RenderHelper::DeleteDib32(bitmap);
    return;
  }
  // |bits| run bottom-up, the picture's rows top-down. What the window
  // covers stays clear but for its corner pixels, which the window leaves
  // out of its region: seen through a fading window is only what lies
  // behind, and the shadow shows the same wherever the system stacks it.
  const auto* source = static_cast<const DWORD*>(bits);
  auto* pixels = static_cast<DWORD*>(own_bits);
  for (int y = 0; y < size.cy; ++y) {
    DWORD* row = pixels + static_cast<size_t>(y) * size.cx;
    std::memcpy(row, source + static_cast<size_t>(size.cy - 1 - y) * size.cx, static_cast<size_t>(size.cx) * 4);
    if (y < content.top || y >= content.bottom) continue;
    const bool edge = y < content.top + corner || y >= content.bottom - corner;
    const int left = std::max<int>(0, edge ? content.left + corner : content.left);
    const int right = std::min<int>(size.cx, edge ? content.right - corner : content.right);
    if (right > left) std::memset(row + left, 0, static_cast<size_t>(right - left) * 4);
  }
  picture_ = bitmap;
  picture_size_ = size;
  presented_alpha_ = -1;
  Present();
}

void ShadowWindow::SetAlpha(int alpha) {
  alpha_ = alpha;
  if (!picture_ || presented_alpha_ < 0) return;
  const bool end = alpha == 0 || alpha == 255;
  if (alpha == presented_alpha_ || (!end && std::abs(alpha - presented_alpha_) < kFadeStep)) return;
  Present();
}

bool ShadowWindow::Present() {
  RECT rc;
  ::GetWindowRect(content_, &rc);
  POINT position = {rc.left, rc.top};
  POINT source = {0, 0};
  SIZE size = picture_size_;
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(alpha_), AC_SRC_ALPHA};
  ScopedMemoryDC picture_dc;
  picture_dc.Select(picture_);
  if (!::UpdateLayeredWindow(hwnd_, nullptr, &position, &size, picture_dc.Get(), &source, 0, &blend,
                             ULW_ALPHA)) {
    return false;
  }
  presented_alpha_ = alpha_;
  return true;
}

void ShadowWindow::Follow(bool wanted) {
  if (!hwnd_) return;
  RECT rc;
  ::GetWindowRect(content_, &rc);
  const bool fits = picture_ && rc.right - rc.left == picture_size_.cx &&
                    rc.bottom - rc.top == picture_size_.cy && presented_alpha_ >= 0;
  const bool show =
      wanted && fits && ::IsWindowVisible(content_) && !::IsIconic(content_);
  const UINT quiet = SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  if (!show) {
    if (::IsWindowVisible(hwnd_)) {
      ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                     quiet | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    }
    return;
  }
  const bool content_topmost = (::GetWindowLongW(content_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  const bool own_topmost = (::GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  // Beneath its window, in the same band of topmost or ordinary windows.
  if (own_topmost != content_topmost) {
    ::SetWindowPos(hwnd_, content_topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   quiet | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (!::IsWindowVisible(hwnd_)) {
    // Shown apart first: some systems raise a window to the top as they
    // show it, whatever it was to be placed after.
    ::SetWindowPos(hwnd_, nullptr, rc.left, rc.top, 0, 0, quiet | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  }
  ::SetWindowPos(hwnd_, content_, rc.left, rc.top, 0, 0, quiet | SWP_NOSIZE);
}

bool ShadowWindow::IsShadowWindow(HWND hwnd) {
  wchar_t name[64] = {};
  ::GetClassNameW(hwnd, name, 64);
  return std::wcscmp(name, kShadowClassName) == 0;
}

bool ShadowWindow::HasShadowApart(HWND hwnd) { return ::GetPropW(hwnd, kShadowProperty) != nullptr; }

}  // namespace ui
