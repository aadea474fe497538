/*
 * Opens a pop-up menu, fits it to the monitor and ends it. ShowPopup stores the anchor and creates
 * the window with an empty rectangle; PlacePopup gives it its size and position from the content.
 * Losing the focus, Escape and an activated entry each lead to Close.
 */
#include "ui/control/menu.h"

#include <algorithm>

namespace ui {

namespace {

const wchar_t kMenuTitle[] = L"菜单";
const wchar_t kMenuElementTag[] = L"MenuElement";

}  // namespace

void CMenuWnd::ShowPopup(const wchar_t* skin_file, int direction, int x, int y) {
  // Stored before Create, because messages handled during creation can already need the skin name
  // and the anchor.
  anchor_x_ = x;
  anchor_y_ = y;
  direction_ = direction;
  skin_file_ = skin_file;
  HWND hwnd = Create(owner_, kMenuTitle, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true,
                     RECT{0, 0, 0, 0});
  if (!hwnd) return;
  HWND top = hwnd;
  while (HWND parent = ::GetParent(top)) top = parent;
  ::ShowWindow(hwnd, SW_SHOW);
  ::SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
}

BOOL CMenuWnd::PlacePopup() {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& monitor = info.rcMonitor;
  const RECT& work = info.rcWork;

  SIZE size = {0, 0};
  if (root_) size = root_->EstimateSize(SIZE{work.right - work.left, work.bottom - work.top});
  RECT margin = GetShadowMargin();
  // The estimate includes the shadow margin; the visible part alone is fitted to the anchor and
  // the monitor.
  const int w = size.cx - margin.left - margin.right;
  const int h = size.cy - margin.top - margin.bottom;

  int x = anchor_x_;
  int y = anchor_y_;
  // Direction 0 flips up when the bottom would be crossed: y = 1000, h = 200 and a monitor bottom
  // of 1080 give 800. Otherwise the menu goes up, but stays below the anchor when there is no room
  // above.
  if (direction_ == 0) {
    if (y + h > monitor.bottom) y -= h;
  } else if (y - h >= monitor.top) {
    y -= h;
  }
  if (y < monitor.top) y = monitor.top;
  if (x > monitor.right - w) x = monitor.right - w;
  // The left edge is checked last, so it wins when the menu is wider than the monitor.
  if (x < monitor.left) x = monitor.left;

  ::SetWindowPos(hwnd_, HWND_TOPMOST, x - margin.left, y - margin.top,
                 w + margin.left + margin.right, h + margin.top + margin.bottom, SWP_SHOWWINDOW);
  return ::SetForegroundWindow(hwnd_);
}

LRESULT CMenuWnd::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KILLFOCUS) {
    Close(1);
    return 0;
  }
  if (message == WM_KEYDOWN && wparam == VK_ESCAPE) Close(1);
  return WindowImplBase::HandleMessage(message, wparam, lparam);
}

Control* CMenuWnd::CreateControl(const std::wstring& tag) {
  if (tag.compare(0, 11, kMenuElementTag) == 0 && tag.size() == 11) return new CMenuElementUI();
  return nullptr;
}

bool CMenuElementUI::ButtonUp(EventArgs& event) {
  // A select handler may destroy the menu, and this entry with it.
  CMenuWnd* menu = dynamic_cast<CMenuWnd*>(window_);
  std::weak_ptr<vbase::WeakFlag> menu_alive;
  if (menu) menu_alive = menu->GetWeakFlag();
  bool activated = ListContainerElement::ButtonUp(event);
  if (activated && menu && !menu_alive.expired()) menu->Close(1);
  return activated;
}

}  // namespace ui
