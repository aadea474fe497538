/*
 * Runs a frameless form by its window messages, from building the control tree at WM_CREATE to
 * deleting the object after the last message. HandleMessage sends a message first to its own
 * handler, then to RouteMessage, then to CallWindowProc, and stops as soon as the handled flag
 * comes back true. The non-client handlers depend on each other: OnNcCalcSize gives the whole
 * window to the client area, so OnNcHitTest has to work out borders and caption from client
 * coordinates. The button handler sends system commands back through the same dispatch.
 */
#include "ui/core/window_impl_base.h"

#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/control_kinds.h"
#include "ui/core/window_builder.h"

namespace ui {

namespace {

const wchar_t kLoadFailedText[] = L"加载资源文件失败";
const wchar_t kLoadFailedCaption[] = L"UI";
const int kAutoSizeProbe = 99999;

}  // namespace

// The flag starts out true, so a handler or override that never touches it ends the dispatch with
// its own result. A result returned with the flag false is dropped.
LRESULT WindowImplBase::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  bool handled = true;
  LRESULT result = 0;
  switch (message) {
    case WM_CREATE: result = OnCreate(message, wparam, lparam, handled); break;
    case WM_DESTROY: result = OnDestroy(message, wparam, lparam, handled); break;
    case WM_SIZE: result = OnSize(message, wparam, lparam, handled); break;
    case WM_SETFOCUS: result = OnSetFocus(message, wparam, lparam, handled); break;
    case WM_KILLFOCUS: result = OnKillFocus(message, wparam, lparam, handled); break;
    case WM_CLOSE: result = OnClose(message, wparam, lparam, handled); break;
    case WM_GETMINMAXINFO: result = OnGetMinMaxInfo(message, wparam, lparam, handled); break;
    case WM_NCCALCSIZE: result = OnNcCalcSize(message, wparam, lparam, handled); break;
    case WM_NCHITTEST: result = OnNcHitTest(message, wparam, lparam, handled); break;
    case WM_NCPAINT: result = OnNcPaint(message, wparam, lparam, handled); break;
    case WM_NCACTIVATE: result = OnNcActivate(message, wparam, lparam, handled); break;
    case WM_KEYDOWN: result = OnKeyDown(message, wparam, lparam, handled); break;
    case WM_CHAR: result = OnChar(message, wparam, lparam, handled); break;
    case WM_SYSCOMMAND: result = OnSysCommand(message, wparam, lparam, handled); break;
    case WM_MOUSEMOVE: result = OnMouseMove(message, wparam, lparam, handled); break;
    case WM_LBUTTONDOWN: result = OnLButtonDown(message, wparam, lparam, handled); break;
    case WM_LBUTTONUP: result = OnLButtonUp(message, wparam, lparam, handled); break;
    case WM_MOUSEWHEEL: result = OnMouseWheel(message, wparam, lparam, handled); break;
    case WM_MOUSEHOVER: result = OnMouseHover(message, wparam, lparam, handled); break;
    default: handled = false; break;
  }
  if (handled) return result;
  result = RouteMessage(message, wparam, lparam, handled);
  if (handled) return result;
  return CallWindowProc(message, wparam, lparam);
}

LRESULT WindowImplBase::OnCreate(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  ::SetWindowLongW(hwnd_, GWL_STYLE, GetStyle());
  // Paint builds its offscreen context and bitmap from this one, and fetches another only when it
  // is null.
  paint_dc_ = ::GetDC(hwnd_);
  // Must come before GetWindowResourcePath below, which supplies the folder part of the skin path.
  SetWindowResourcePath(GetSkinFolder());

  WindowBuilder builder;
  std::wstring skin = GetWindowResourcePath() + GetSkinFile();
  auto hook = ToWeakCallback([this](const std::wstring& tag) { return CreateControl(tag); });
  Control* built = builder.Create(skin, hook, this);
  // The root must be a Box. Any other control is deleted here because nothing has taken it over
  // yet, and deleting null is harmless when the build gave nothing.
  Box* root = dynamic_cast<Box*>(built);
  if (!root) {
    delete built;
    ::MessageBoxW(nullptr, kLoadFailedText, kLoadFailedCaption, MB_ICONERROR);
    // Returning -1 from WM_CREATE makes the system destroy the window, and the creating call gets
    // a null handle.
    return -1;
  }
  AttachRoot(shadow_.WrapRoot(root));
  // Runs once the tree is attached, so an override can find its controls, and before the sizing
  // below, so what it changes still counts in the estimate.
  InitWindow();

  // One automatic dimension is enough for both to be taken from the estimate.
  if (root_->GetFixedWidth() == kSizeAuto || root_->GetFixedHeight() == kSizeAuto) {
    SIZE size = root_->EstimateSize(SIZE{kAutoSizeProbe, kAutoSizeProbe});
    if (size.cx < root_->GetMinWidth()) size.cx = root_->GetMinWidth();
    // A negative maximum width means no limit: an estimate of 500 becomes 400 under a maximum of
    // 400 but stays 500 under -1. Applied after the minimum, the maximum wins when the two
    // conflict.
    if (root_->GetMaxWidth() >= 0 && size.cx > root_->GetMaxWidth()) {
      size.cx = root_->GetMaxWidth();
    }
    if (size.cy < root_->GetMinHeight()) size.cy = root_->GetMinHeight();
    // The maximum height bounds whatever its sign, as in the layouts.
    if (size.cy > root_->GetMaxHeight()) size.cy = root_->GetMaxHeight();
    ::MoveWindow(hwnd_, 0, 0, size.cx, size.cy, FALSE);
  }

  for (const wchar_t* name : {L"closebtn", L"minbtn", L"maxbtn", L"restorebtn"}) {
    Control* button = FindControl(name);
    // A skin may leave out any of these names or give one to a control that is not a button; both
    // are passed over.
    if (button && IsControlButton(button)) {
      button->AttachEvent(kEventClick, vbase::BindWeakMember(&WindowImplBase::OnButtonClick, this,
                                                             std::placeholders::_1));
    }
  }
  return 0;
}

// Tells the buttons apart by the sender's name at the time of the click, so renaming one after
// OnCreate changes or removes its action.
bool WindowImplBase::OnButtonClick(EventArgs* event) {
  std::wstring name = event->sender->GetName();
  if (name == L"closebtn") {
    Close(1);
  } else if (name == L"minbtn") {
    ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
  return true;
}

// The object frees itself here, so it must have been created with new, and nothing may touch it
// after this call.
void WindowImplBase::OnFinalMessage(HWND hwnd) {
  NotifyWindowClose();
  // No root is attached when OnCreate failed to load the skin.
  if (root_) UnregisterControl(root_);
  delete this;
}

// Like the other handlers that only clear the flag, this is a hook: the message goes on to default
// processing, which for WM_CLOSE destroys the window. An override that sets the flag to true keeps
// the window open.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

// Keeps default processing from drawing a standard title bar on activation, except while
// minimized. TRUE on deactivation lets the change go ahead; FALSE there would refuse it.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wparam, LPARAM, bool& handled) {
  handled = !::IsIconic(hwnd_);
  return wparam ? FALSE : TRUE;
}

LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM lparam, bool& handled) {
  handled = true;
  // Returning 0 with the proposed rectangle untouched leaves no non-client frame.
  if (!::IsZoomed(hwnd_)) return 0;
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info);
  NCCALCSIZE_PARAMS* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
  // A maximized window gets the monitor's work area as its client area, which keeps the taskbar
  // uncovered. The rectangle comes first in the structure, so the write also fits when lparam
  // points to a plain RECT.
  if (params) params->rgrc[0] = info.rcWork;
  return WVR_HREDRAW | WVR_VREDRAW;
}

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, bool& handled) {
  handled = true;
  return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lparam, bool& handled) {
  handled = true;
  // The casts keep the sign: on a monitor left of the primary one, x can be -100, which LOWORD
  // alone would give as 65436.
  POINT pt = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  ::ScreenToClient(hwnd_, &pt);
  RECT frame;
  ::GetClientRect(hwnd_, &frame);
  // The shadow lies inside the client area, so the visible frame starts further in. With margins
  // of 10, a 400 by 300 client area leaves a frame from (10, 10) to (390, 290).
  RECT margin = GetShadowMargin();
  frame.left += margin.left;
  frame.top += margin.top;
  frame.right -= margin.right;
  frame.bottom -= margin.bottom;

  // A maximized window offers no resize borders.
  if (!::IsZoomed(hwnd_)) {
    const RECT& box = size_box_;
    // Splits a top or bottom border into corner, middle, corner. With that frame and a size box of
    // 4, the point (12, 12) gives HTTOPLEFT and (200, 12) gives HTTOP.
    auto horizontal_edge = [&](LRESULT left, LRESULT right, LRESULT middle) -> LRESULT {
      if (pt.x >= frame.left && pt.x < frame.left + box.left) return left;
      if (pt.x > frame.right - box.right && pt.x <= frame.right) return right;
      return middle;
    };
    if (pt.y < frame.top + box.top) {
      if (pt.y < frame.top) return HTCLIENT;
      return horizontal_edge(HTTOPLEFT, HTTOPRIGHT, HTTOP);
    }
    if (pt.y > frame.bottom - box.bottom) {
      if (pt.y > frame.bottom) return HTCLIENT;
      return horizontal_edge(HTBOTTOMLEFT, HTBOTTOMRIGHT, HTBOTTOM);
    }
    if (pt.x < frame.left + box.left) return pt.x < frame.left ? HTCLIENT : HTLEFT;
    if (pt.x > frame.right - box.right) return pt.x > frame.right ? HTCLIENT : HTRIGHT;
  }

  const RECT& caption = caption_rect_;
  // The caption's left, top and right are insets from the frame, but its bottom is measured down
  // from the frame's top: 30 there ends the caption at y = 40 when the frame starts at 10.
  if (pt.x >= frame.left + caption.left && pt.x < frame.right - caption.right &&
      pt.y >= frame.top + caption.top && pt.y < frame.top + caption.bottom) {
    Control* control = FindControlAt(pt);
    // HTCAPTION lets the system drag the window. Buttons stay HTCLIENT so that they receive their
    // clicks.
    if (control && !IsAnyButton(control)) return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lparam, bool& handled) {
  MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT work = monitor.rcWork;
  // The maximized position is relative to the monitor, not the desktop: a work area starting at
  // 1980 on a monitor starting at 1920 gives 60.
  info->ptMaxPosition.x = work.left - monitor.rcMonitor.left;
  info->ptMaxPosition.y = work.top - monitor.rcMonitor.top;
  info->ptMaxSize.x = work.right - work.left;
  info->ptMaxSize.y = work.bottom - work.top;
  SIZE max_info = GetMaxInfo(true);
  SIZE min_info = GetMinInfo(true);
  // Zero means the form sets no limit, and the system's value stays.
  if (max_info.cx != 0) info->ptMaxTrackSize.x = max_info.cx;
  if (max_info.cy != 0) info->ptMaxTrackSize.y = max_info.cy;
  if (min_info.cx != 0) info->ptMinTrackSize.x = min_info.cx;
  if (min_info.cy != 0) info->ptMinTrackSize.y = min_info.cy;
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, bool& handled) {
  if (!::IsIconic(hwnd_) && (round_corner_.cx != 0 || round_corner_.cy != 0)) {
    RECT rc;
    ::GetWindowRect(hwnd_, &rc);
    ::OffsetRect(&rc, -rc.left, -rc.top);
    // Region coordinates start at the window's own corner, hence the shift to zero. The extra 1
    // makes up for the right and bottom edges the region excludes. SetWindowRgn hands the region
    // to the system, so it must not be deleted here.
    HRGN region = ::CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1,
                                       round_corner_.cx, round_corner_.cy);
    ::SetWindowRgn(hwnd_, region, TRUE);
  }
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  // Stays true on every path because routing and default processing are done here; clearing it
  // would make HandleMessage run both again.
  handled = true;
  // Closing becomes a WM_CLOSE, so an OnClose override sees it too.
  if (wparam == SC_CLOSE) {
    ::SendMessageW(hwnd_, WM_CLOSE, 0, 0);
    return 0;
  }
  bool routed = false;
  LRESULT result = RouteMessage(message, wparam, lparam, routed);
  if (routed) return result;
  return CallWindowProc(message, wparam, lparam);
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LONG WindowImplBase::GetStyle() {
  LONG style = ::GetWindowLongW(hwnd_, GWL_STYLE);
  // WS_CAPTION covers the border and dialog frame bits; the other style bits, such as the sizing
  // frame, are kept.
  return style & ~WS_CAPTION;
}

}  // namespace ui
