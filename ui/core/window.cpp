/*
 * Runs one toolkit window: it makes the Win32 window, turns its messages into events for a tree of
 * controls, and carries the object through to destruction. The window procedure finds the object
 * by a pointer stored with the handle; message filters look first, then the built-in cases, and
 * whatever is left unhandled goes on to the previous procedure. Raw pointers to the focused,
 * pressed, hovered and entered controls link one message to the next, so a dying control must be
 * unregistered here. Controls are deleted through a queue, and the final notice waits until no
 * handler is running.
 */
#include "ui/core/window.h"

#include <algorithm>
#include <cwchar>

#include "ui/animation/timer_manager.h"
#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/control_kinds.h"
#include "ui/core/global_resources.h"
#include "ui/core/pointer_cursor.h"
#include "ui/core/screen_metrics.h"
#include "ui/render/dib_painter.h"
#include "ui/utils/multi_lang_support.h"

namespace ui {

namespace {

// The superclassed window's object is kept under this property, which leaves GWLP_USERDATA to the
// class being extended.
const wchar_t kSuperClassProperty[] = L"WndX";
// Time left for the fade between Close() and the WM_CLOSE it posts.
const UINT kCloseDelayMs = 300;
// Used until the tooltip window exists; from then on its own initial delay is asked for.
const DWORD kDefaultHoverTimeMs = 400;
// Whether a window with a shadow draws it apart unless told otherwise: a
// layered window hands its whole picture to the system on every paint,
// which costs Wine two copies of the whole window however little changed.
const bool kSeparateShadowByDefault = true;

// Each half is a signed 16-bit number: x = -5, left of the primary screen or of the client area,
// arrives as 65531, and the cast to short brings -5 back.
POINT PointFromLParam(LPARAM lparam) {
  return POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

// PtInRect leaves out the right and bottom edges: with a control from 0 to 10, x = 9 hits and x =
// 10 belongs to its neighbour.
Control* CALLBACK HitTestProc(Control* control, LPVOID data) {
  RECT rc = control->GetPos(true);
  return ::PtInRect(&rc, *static_cast<POINT*>(data)) ? control : nullptr;
}

// Unnamed controls are passed over; the others match without regard to case.
Control* CALLBACK NameNoCaseProc(Control* control, LPVOID data) {
  const wchar_t* name = static_cast<const wchar_t*>(data);
  std::wstring own = control->GetName();
  if (own.empty()) return nullptr;
  return _wcsicmp(own.c_str(), name) == 0 ? control : nullptr;
}

}  // namespace

Window::Window() {
  LOGFONTW logfont = {};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(logfont), &logfont);
  // Only the face and metrics of the stock font are wanted, not its character set. The font made
  // here is the window's own and is deleted in the destructor; the stock object is not.
  logfont.lfCharSet = DEFAULT_CHARSET;
  default_font_ = ::CreateFontIndirectW(&logfont);
}

Window::~Window() {
  // Controls still queued are deleted here, since the posted message that would have done it can
  // no longer reach this object.
  for (Control* control : delayed_cleanup_) delete control;
  delayed_cleanup_.clear();
  delete root_;
  root_ = nullptr;
  if (default_font_) ::DeleteObject(default_font_);
  name_map_.clear();
  option_groups_.clear();
  shadow_window_.reset();
  if (tooltip_window_) ::DestroyWindow(tooltip_window_);
  if (offscreen_dc_) ::DeleteDC(offscreen_dc_);
  DibPainter::DeleteBitmap(offscreen_bitmap_);
  if (paint_dc_) ::ReleaseDC(hwnd_, paint_dc_);
}

bool Window::RegisterWindowClass() {
  std::wstring class_name = GetWindowClassName();
  WNDCLASSW window_class = {};
  window_class.style = GetClassStyle();
  window_class.lpfnWndProc = &Window::WindowProc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = class_name.c_str();
  if (::RegisterClassW(&window_class)) return true;
  // Windows of the same class name share one registration, so a class that is there already counts
  // as success; the style given by the first one stays.
  return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Builds a class on top of an existing one: its description is copied, its procedure remembered
// and SuperClassProc put in its place. System classes are looked up first, then those of this
// module.
bool Window::RegisterSuperClass() {
  std::wstring super_name = GetSuperClassName();
  std::wstring class_name = GetWindowClassName();
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  if (!::GetClassInfoExW(nullptr, super_name.c_str(), &window_class) &&
      !::GetClassInfoExW(instance, super_name.c_str(), &window_class)) {
    return false;
  }
  // Kept in each object and set before registering: a second window finds the class already
  // registered, yet still needs the procedure to pass its messages to.
  old_wnd_proc_ = window_class.lpfnWndProc;
  window_class.lpfnWndProc = &Window::SuperClassProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name.c_str();
  if (::RegisterClassExW(&window_class)) return true;
  return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND Window::Create(HWND parent, const wchar_t* name, DWORD style, DWORD ex_style, bool layered,
                    const RECT& rc) {
  // An empty superclass name selects an ordinary class of the window's own.
  bool registered = GetSuperClassName().empty() ? RegisterWindowClass() : RegisterSuperClass();
  if (!registered) return nullptr;
  layered_ = layered;
  // Noted before |layered| adds the same flag: a caller that asks for WS_EX_LAYERED itself keeps
  // the shadow inside the window.
  const bool layered_asked = (ex_style & WS_EX_LAYERED) != 0;
  if (layered) ex_style |= WS_EX_LAYERED;
  std::wstring class_name = GetWindowClassName();
  // A window whose skin fails to build is destroyed inside this call, and a
  // skinned window deletes itself then: only locals are used afterwards.
  HWND hwnd = ::CreateWindowExW(ex_style, class_name.c_str(), name, style, rc.left, rc.top,
                                rc.right - rc.left, rc.bottom - rc.top, parent, nullptr,
                                ::GetModuleHandleW(nullptr), this);
  if (!hwnd) return nullptr;
  // Read back from the window, since the system may add a caption that |style| did not ask for.
  // WS_CAPTION is two bits: a window with either one, such as a plain border, loses both.
  LONG current = ::GetWindowLongW(hwnd, GWL_STYLE);
  if (current & WS_CAPTION) ::SetWindowLongW(hwnd, GWL_STYLE, current & ~WS_CAPTION);
  // Only the shadow needs alpha: it goes into a window of its own. A form
  // that paints alpha content keeps its shadow in the window.
  const bool separate = separate_shadow_ < 0 ? kSeparateShadowByDefault : separate_shadow_ > 0;
  // A negative separate_shadow_ takes the default, zero keeps the shadow in the window and a
  // positive value parts it. Rounded window corners in either direction also keep it in.
  if (layered && !layered_asked && separate && IsShadowAttached() &&
      shadow_.GetShadowBox() && round_corner_.cx == 0 && round_corner_.cy == 0) {
    SeparateShadow();
  }
  return hwnd;
}

// The object arrives as the last argument of CreateWindowExW and is tied to the handle at
// WM_NCCREATE. Messages sent before that, such as WM_GETMINMAXINFO, find no object and get the
// default treatment.
LRESULT CALLBACK Window::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    CREATESTRUCTW* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    self = static_cast<Window*>(create->lpCreateParams);
    // Set here, not after CreateWindowExW returns: the messages sent during creation already need
    // the handle.
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY && self) {
      // The previous procedure runs first, while the object is still there. The link is cut before
      // OnNcDestroyed, which may delete the object, so afterwards only the local result is
      // touched. This message skips RunHandler, and with it the filters.
      LRESULT result = ::CallWindowProcW(self->old_wnd_proc_, hwnd, message, wparam, lparam);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->OnNcDestroyed(hwnd);
      return result;
    }
  }
  if (self) return self->RunHandler(hwnd, message, wparam, lparam);
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// Works as WindowProc does, but ties the object to the handle with a window property.
LRESULT CALLBACK Window::SuperClassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    CREATESTRUCTW* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    self = static_cast<Window*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetPropW(hwnd, kSuperClassProperty, static_cast<HANDLE>(self));
  } else {
    self = static_cast<Window*>(::GetPropW(hwnd, kSuperClassProperty));
    if (message == WM_NCDESTROY && self) {
      LRESULT result = ::CallWindowProcW(self->old_wnd_proc_, hwnd, message, wparam, lparam);
      ::RemovePropW(hwnd, kSuperClassProperty);
      // Cleared before the final notice, which therefore gets the handle as an argument.
      self->hwnd_ = nullptr;
      self->OnNcDestroyed(hwnd);
      return result;
    }
  }
  if (self) return self->RunHandler(hwnd, message, wparam, lparam);
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Window::RunHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Counts the handlers on the stack, since a handler may send messages that come back into this
  // window.
  ++handler_depth_;
  LRESULT result = HandleMessage(message, wparam, lparam);
  // Done after the handlers, so the shadow follows a move they have already dealt with. At
  // WM_DESTROY the handle is still valid, and the shadow can take its property off the window.
  if (shadow_window_ && hwnd == hwnd_) {
    if (message == WM_WINDOWPOSCHANGED && lparam) {
      FollowPlacement(reinterpret_cast<const WINDOWPOS*>(lparam)->flags);
    } else if (message == WM_DESTROY) {
      shadow_window_.reset();
    }
  }
  // Only the outermost handler gives the delayed notice. The flag is reset first, because nothing
  // of the object may be touched once the call returns.
  if (--handler_depth_ == 0 && final_message_pending_) {
    final_message_pending_ = false;
    OnFinalMessage(hwnd);  // may delete this window
  }
  return result;
}

// Holds back the final notice while a handler is running. If a click handler destroys the window,
// WM_NCDESTROY arrives at depth 1 and only sets the flag; when the click handler returns, the
// depth drops to 0 and RunHandler calls OnFinalMessage. Calling it at once could delete the object
// beneath its own handler.
void Window::OnNcDestroyed(HWND hwnd) {
  if (handler_depth_ > 0) {
    final_message_pending_ = true;
    return;
  }
  OnFinalMessage(hwnd);
}

// When RouteMessage leaves |handled| false, its result is dropped and the previous procedure
// supplies the answer. A case that returns 0 without setting the flag has thus only listened in.
LRESULT Window::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  bool handled = false;
  LRESULT result = RouteMessage(message, wparam, lparam, handled);
  if (handled) return result;
  return CallWindowProc(message, wparam, lparam);
}

LRESULT Window::CallWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  return ::CallWindowProcW(old_wnd_proc_, hwnd_, message, wparam, lparam);
}

LRESULT Window::PostMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return ::PostMessageW(hwnd_, message, wparam, lparam);
}

LRESULT Window::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return ::SendMessageW(hwnd_, message, wparam, lparam);
}

// Tells the close listeners and deletes nothing.
void Window::OnFinalMessage(HWND hwnd) { NotifyWindowClose(); }

LRESULT Window::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  handled = false;
  // Before the filters, which may take the message for themselves.
  if (ScreenMetrics::IsDisplayChange(message)) ScreenMetrics::Refresh();
  // A copy, as a filter may add or remove filters while it runs. One removed meanwhile is still
  // called for this message, so it must live until routing ends.
  std::vector<IUIMessageFilter*> filters = message_filters_;
  for (IUIMessageFilter* filter : filters) {
    LRESULT result = filter->MessageHandler(message, wparam, lparam, handled);
    // Mouse moves go on to the remaining filters and to OnMouseMove even when taken, to keep the
    // hover and enter state current; the filter's result is then replaced by 0.
    if (handled && message != WM_MOUSEMOVE) return result;
  }

  switch (message) {
    case WM_SIZE:
      if (focus_) focus_->SendEvent(kEventWindowSize);
      if (root_) root_->Arrange();
      // Minimizing matches neither case and leaves the shadow's state as it was.
      if (wparam == SIZE_MAXIMIZED) {
        shadow_.SetMaximized(true);
      } else if (wparam == SIZE_RESTORED) {
        shadow_.SetMaximized(false);
      }
      handled = true;
      return 0;
    case WM_KILLFOCUS:
      // A scroll bar being dragged would otherwise wait for a button-up that may go to another
      // window, so it is sent one now.
      if (pushed_ && IsScrollBarControl(pushed_)) {
        ::ReleaseCapture();
        mouse_captured_ = false;
        Control* pushed = pushed_;
        // Cleared before the event, so a handler that comes back into this window, or deletes the
        // control, finds no press under way.
        pushed_ = nullptr;
        pushed->SendEvent(kEventMouseButtonUp, wparam, lparam);
      }
      return 0;
    case WM_PAINT:
      Paint(wparam == kOwnPaintRequest);
      handled = true;
      return 0;
    // Ends the input under way while the controls still exist. |handled| stays false, so the
    // previous procedure then acts on the close; DefWindowProcW answers it by destroying the
    // window.
    case WM_CLOSE: {
      if (entered_) entered_->SendEvent(kEventMouseLeave);
      if (pushed_) pushed_->SendEvent(kEventMouseButtonUp);
      SetFocus(nullptr);
      HWND owner = ::GetWindow(hwnd_, GW_OWNER);
      if (owner) ::SetFocus(owner);
      return 0;
    }
    case WM_ERASEBKGND:
      handled = true;
      // Claims the background is erased, so nothing is drawn before WM_PAINT and the window does
      // not flicker.
      return 1;
    case WM_SETCURSOR: {
      ForgetPointerHidden();
      // Over borders and other non-client parts the previous procedure picks the cursor.
      if (LOWORD(lparam) != HTCLIENT) return 0;
      if (mouse_captured_) {
        handled = true;
        return 0;
      }
      // This message carries a hit-test code instead of a position, so the pointer is asked for.
      POINT pt;
      ::GetCursorPos(&pt);
      ::ScreenToClient(hwnd_, &pt);
      last_mouse_pos_ = pt;
      Control* control = FindControlAt(pt);
      if (control) {
        control->SendEvent(kEventSetCursor, wparam, lparam);
        handled = true;
      }
      return 0;
    }
    // Handed back to the child that sent it, with the number shifted by kReflectedMessageBase, so
    // the child's own code can answer and its result reaches the system.
    case WM_NOTIFY: {
      NMHDR* header = reinterpret_cast<NMHDR*>(lparam);
      handled = true;
      if (!header) return 0;
      return ::SendMessageW(header->hwndFrom, kReflectedMessageBase + message, wparam, lparam);
    }
    case WM_COMMAND:
      // Without a control handle the command comes from a menu or an accelerator, and there is no
      // child to hand it to.
      if (!lparam) return 0;
      handled = true;
      return ::SendMessageW(reinterpret_cast<HWND>(lparam), kReflectedMessageBase + message,
                            wparam, lparam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      if (!lparam) return 0;
      handled = true;
      // The result is the brush the system paints the child's background with, so it must be
      // returned unchanged.
      return ::SendMessageW(reinterpret_cast<HWND>(lparam), kReflectedMessageBase + message,
                            wparam, lparam);
    case WM_CONTEXTMENU: {
      POINT pt = PointFromLParam(lparam);
      ::ScreenToClient(hwnd_, &pt);
      last_mouse_pos_ = pt;
      // The event goes to the control that was pressed, not to the one now under the pointer; with
      // nothing pressed no event is sent. A rich edit has its press ended but gets no menu event.
      if (pushed_) {
        ::ReleaseCapture();
        mouse_captured_ = false;
        Control* pushed = pushed_;
        pushed_ = nullptr;
        if (!IsRichEditControl(pushed)) {
          pushed->SendEvent(kEventInternalMenu, wparam, reinterpret_cast<LPARAM>(pushed));
        }
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (focus_) {
        // Remembered so that the key-up reaches the control that saw the key-down, even if the
        // focus moves in between.
        key_down_ = focus_;
        focus_->SendEvent(kEventKeyDown, wparam, lparam, static_cast<wchar_t>(wparam));
      }
      return 0;
    case WM_KEYUP:
      if (key_down_) {
        Control* key_down = key_down_;
        key_down_ = nullptr;
        key_down->SendEvent(kEventKeyUp, wparam, lparam, static_cast<wchar_t>(wparam));
      }
      return 0;
    case WM_CHAR:
      if (focus_) focus_->SendEvent(kEventChar, wparam, lparam, static_cast<wchar_t>(wparam));
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(wparam, lparam, handled);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      ::SetFocus(hwnd_);
      POINT pt = PointFromLParam(lparam);
      last_mouse_pos_ = pt;
      Control* control = FindControlAt(pt);
      if (!control || control->GetWindow() != this) return 0;
      // The focus change and the event below run handlers that may delete the control; the weak
      // flag tells whether it is still there.
      std::weak_ptr<vbase::WeakFlag> alive = control->GetWeakFlag();
      if (message == WM_LBUTTONDOWN) pushed_ = control;
      // A double click follows a first press that has already moved the focus.
      if (message != WM_LBUTTONDBLCLK) control->SetFocus();
      if (alive.expired()) return 0;
      ::SetCapture(hwnd_);
      mouse_captured_ = true;
      EventType type = message == WM_LBUTTONDOWN    ? kEventMouseButtonDown
                       : message == WM_RBUTTONDOWN  ? kEventMouseRightButtonDown
                                                    : kEventInternalDoubleClick;
      control->SendEvent(type, wparam, lparam);
      // For a right press or double click pushed_ is set only after the event. Had the handler
      // deleted the control, UnregisterControl would have had no pointer to clear, hence the
      // second check.
      if (message != WM_LBUTTONDOWN && !alive.expired()) pushed_ = control;
      return 0;
    }
    case WM_LBUTTONUP: {
      last_mouse_pos_ = PointFromLParam(lparam);
      // The release goes to the control that was pressed, wherever the pointer is now; without a
      // press the capture is left alone.
      if (!pushed_) return 0;
      ::ReleaseCapture();
      mouse_captured_ = false;
      Control* pushed = pushed_;
      pushed_ = nullptr;
      pushed->SendEvent(kEventMouseButtonUp, wparam, lparam);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Wheel positions come in screen coordinates, unlike those of the button messages.
      POINT pt = PointFromLParam(lparam);
      ::ScreenToClient(hwnd_, &pt);
      last_mouse_pos_ = pt;
      Control* control = FindControlAt(pt);
      if (!control || control->GetWindow() != this) return 0;
      // The distance is signed: one notch back is -120 and arrives as 65416. Passed on as a WPARAM
      // it wraps again, so a receiver must cast it back to a signed type.
      int delta = static_cast<short>(HIWORD(wparam));
      control->SendEvent(kEventMouseScrollWheel, static_cast<WPARAM>(delta), lparam);
      return 0;
    }
    case WM_MOUSEHOVER:
      OnMouseHover(lparam, handled);
      return 0;
    case WM_MOUSELEAVE:
      if (tooltip_window_) {
        ::SendMessageW(tooltip_window_, TTM_TRACKACTIVATE, FALSE,
                       reinterpret_cast<LPARAM>(&tooltip_));
      }
      // A move to (-1, -1) lies outside the client area, so no control is found there and the
      // entered one gets its leave event. The flag is cleared only afterwards; otherwise
      // OnMouseMove would ask for tracking again with the pointer already gone.
      if (mouse_tracking_) ::SendMessageW(hwnd_, WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1));
      mouse_tracking_ = false;
      return 0;
    case kMsgDeleteQueuedControls: {
      std::vector<Control*> queue;
      // Deleting a control may queue others. They land in the emptied member queue and post a
      // message of their own, instead of changing the list being walked.
      queue.swap(delayed_cleanup_);
      for (Control* control : queue) delete control;
      return 0;
    }
    default:
      return 0;
  }
}

void Window::OnMouseMove(WPARAM wparam, LPARAM lparam, bool& handled) {
  // The system reports a hover or a leave once per request, so the first move after either one
  // asks again.
  if (!mouse_tracking_) {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = hwnd_;
    track.dwHoverTime = tooltip_window_ ? static_cast<DWORD>(::SendMessageW(
                                              tooltip_window_, TTM_GETDELAYTIME, TTDT_INITIAL, 0))
                                        : kDefaultHoverTimeMs;
    ::_TrackMouseEvent(&track);
    mouse_tracking_ = true;
  }
  POINT pt = PointFromLParam(lparam);
  last_mouse_pos_ = pt;
  hover_ = FindControlAt(pt);
  if (hover_ && hover_->GetWindow() != this) return;
  // The old control hears its leave before the new one hears its enter. entered_ is cleared first,
  // so a handler sees no control as entered in between.
  if (entered_ != hover_ && entered_) {
    Control* entered = entered_;
    entered_ = nullptr;
    entered->SendEvent(kEventMouseLeave);
    if (tooltip_window_) {
      ::SendMessageW(tooltip_window_, TTM_TRACKACTIVATE, FALSE,
                     reinterpret_cast<LPARAM>(&tooltip_));
    }
  }
  // hover_ is read again, since the leave handler may have had that control unregistered.
  if (hover_ != entered_ && hover_) {
    Control* hover = hover_;
    entered_ = hover;
    hover->SendEvent(kEventMouseEnter);
  }
  // A pressed control keeps getting the moves after the pointer has left it, as dragging needs.
  if (pushed_) {
    pushed_->SendEvent(kEventMouseMove, wparam, lparam);
  } else if (hover_) {
    hover_->SendEvent(kEventMouseMove, wparam, lparam);
  }
}

void Window::OnMouseHover(LPARAM lparam, bool& handled) {
  // The hover request is used up; the next move makes a new one.
  mouse_tracking_ = false;
  POINT pt = PointFromLParam(lparam);
  Control* control = FindControlAt(pt);
  if (!control) return;
  if (entered_) entered_->SendEvent(kEventMouseHover, 0, lparam);
  // Kept in a member because tooltip_ holds a pointer to the text after this call returns.
  tooltip_text_ = control->GetToolTipText();
  tooltip_ = TOOLINFOW{};
  // The size without the newest field, which older versions of the common controls also accept.
  tooltip_.cbSize = TTTOOLINFOW_V2_SIZE;
  tooltip_.uFlags = TTF_IDISHWND;
  tooltip_.hwnd = hwnd_;
  // The whole window is a single tool under its own handle; each hover gives it the text and
  // rectangle of the control beneath.
  tooltip_.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tooltip_.hinst = ::GetModuleHandleW(nullptr);
  tooltip_.lpszText = const_cast<wchar_t*>(tooltip_text_.c_str());
  tooltip_.rect = control->GetPos(true);
  // Made on the first hover and kept; later hovers only update the tool.
  if (!tooltip_window_) {
    tooltip_window_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr,
                                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                                        nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(tooltip_window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tooltip_));
  }
  ::SendMessageW(tooltip_window_, TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
  ::SendMessageW(tooltip_window_, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tooltip_));
  ::SendMessageW(tooltip_window_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tooltip_));
  handled = true;
}

// Does not close in place: WM_CLOSE is posted with |code| as its wparam, so the caller's code
// finishes first.
void Window::Close(UINT code) {
  if (!::IsWindow(hwnd_)) return;
  if (root_ && GlobalResources::IsVistaOrLater()) {
    // Fade out first; the window goes once the fade has had its time.
    root_->SetFadeVisible(false);
    HWND hwnd = hwnd_;
    // Captures the handle and the code by value and does not reach for members.
    auto post_close = ToWeakCallback([hwnd, code]() { ::PostMessageW(hwnd, WM_CLOSE, code, 0); });
    TimerManager::GetInstance()->AddTimer(close_flag_.GetWeakFlag(), post_close, kCloseDelayMs,
                                          1);
  } else {
    ::PostMessageW(hwnd_, WM_CLOSE, code, 0);
  }
}

void Window::CenterWindow() {
  RECT window_rect;
  ::GetWindowRect(hwnd_, &window_rect);
  HWND owner = ::GetWindow(hwnd_, GW_OWNER);
  // The owner's monitor decides, so a dialog opens on the screen its owner is on.
  HMONITOR monitor = ::MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(monitor, &info);
  RECT work = info.rcWork;
  RECT reference = work;
  // A minimized owner has no useful place on screen; the window is then centred in the work area.
  if (owner && !::IsIconic(owner)) ::GetWindowRect(owner, &reference);
  int width = window_rect.right - window_rect.left;
  int height = window_rect.bottom - window_rect.top;
  // Centred on the reference, then moved into the work area along each axis.
  auto fit = [](int start, int length, LONG low, LONG high) {
    if (start < low) return static_cast<int>(low);
    if (start + length > high) return static_cast<int>(high - length);
    return start;
  };
  // With a work area from 0 to 1920, an owner from 1700 to 1900 and a window 400 wide, the start
  // is 1800 - 200 = 1600; the end, 2000, is past 1920, so x becomes 1520.
  int x = fit((reference.left + reference.right) / 2 - width / 2, width, work.left, work.right);
  int y = fit((reference.top + reference.bottom) / 2 - height / 2, height, work.top, work.bottom);
  ::SetWindowPos(hwnd_, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Both sizes are loaded with LR_SHARED: the system owns the icons, and they must not be destroyed
// here.
void Window::SetIcon(UINT resource_id) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  HICON big = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(resource_id), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXICON),
                                              ::GetSystemMetrics(SM_CYICON), LR_SHARED));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  HICON small = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(resource_id), IMAGE_ICON,
                   ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

// Without |contains_shadow|, |rc| is the visible part and is grown by the shadow: with margins of
// 10, 100 to 300 becomes 90 to 310.
void Window::SetPos(const RECT& rc, UINT flags, HWND insert_after, bool contains_shadow) {
  RECT target = rc;
  if (!contains_shadow) {
    RECT margin = GetShadowMargin();
    target.left -= margin.left;
    target.top -= margin.top;
    target.right += margin.right;
    target.bottom += margin.bottom;
  }
  ::SetWindowPos(hwnd_, insert_after, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, flags);
}

// A zero length stays zero instead of turning negative: with margins of 10 on each side 400
// becomes 380, and 0 remains 0.
SIZE Window::ShadowSizeOut(SIZE size) const {
  RECT margin = GetShadowMargin();
  if (size.cx != 0) size.cx -= margin.left + margin.right;
  if (size.cy != 0) size.cy -= margin.top + margin.bottom;
  return size;
}

// The reverse of ShadowSizeOut: 380 becomes 400, and zero again stays zero.
SIZE Window::ShadowSizeIn(SIZE size) const {
  RECT margin = GetShadowMargin();
  if (size.cx != 0) size.cx += margin.left + margin.right;
  if (size.cy != 0) size.cy += margin.top + margin.bottom;
  return size;
}

SIZE Window::GetMinInfo(bool contains_shadow) const {
  return contains_shadow ? min_info_ : ShadowSizeOut(min_info_);
}

// Limits are stored with the shadow included, using the margin at the time of the call; a later
// change of margin does not adjust them.
void Window::SetMinInfo(int cx, int cy, bool contains_shadow) {
  min_info_ = contains_shadow ? SIZE{cx, cy} : ShadowSizeIn(SIZE{cx, cy});
}

SIZE Window::GetMaxInfo(bool contains_shadow) const {
  return contains_shadow ? max_info_ : ShadowSizeOut(max_info_);
}

void Window::SetMaxInfo(int cx, int cy, bool contains_shadow) {
  max_info_ = contains_shadow ? SIZE{cx, cy} : ShadowSizeIn(SIZE{cx, cy});
}

SIZE Window::GetInitSize(bool contains_shadow) const {
  return contains_shadow ? init_size_ : ShadowSizeOut(init_size_);
}

void Window::SetInitSize(int cx, int cy, bool contains_shadow) {
  if (!contains_shadow) {
    RECT margin = GetShadowMargin();
    // Added to a zero length too, unlike in ShadowSizeIn.
    cx += margin.left + margin.right;
    cy += margin.top + margin.bottom;
  }
  init_size_ = SIZE{cx, cy};
  // The window is resized at once only while no root is attached; later calls just record the
  // size.
  if (!root_ && hwnd_) {
    ::SetWindowPos(hwnd_, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

void Window::SetTextId(const std::wstring& id) {
  ::SetWindowTextW(hwnd_, MutiLanSupport::GetInstance()->GetStringById(id).c_str());
}

// Returns null for each control, so the search never ends on a match and the whole tree gets
// entered. Of two controls with the same name, the one visited later holds the entry.
Control* CALLBACK Window::RegisterNameProc(Control* control, LPVOID window) {
  std::wstring name = control->GetName();
  if (!name.empty()) static_cast<Window*>(window)->name_map_[name] = control;
  return nullptr;
}

bool Window::AttachRoot(Box* root) {
  // Comes first, so the focused control of the old tree gets its kill-focus events while that tree
  // is intact.
  SetFocus(nullptr);
  key_down_ = nullptr;
  hover_ = nullptr;
  entered_ = nullptr;
  pushed_ = nullptr;
  if (root_) {
    // Not deleted at once: the call may come from a handler of a control inside the old tree.
    DeleteControlLater(root_);
  }
  root_ = root;
  show_animation_pending_ = true;
  SetArrange(true);
  // A null root only detaches the old tree.
  if (!root) return false;
  root->SetWindowAndParent(this, root->GetParent(), true);
  root->FindControl(&Window::RegisterNameProc, this, 0);
  return true;
}

// For a subtree added after the root: sets its window and enters its names. A null |parent| keeps
// the parent the control already has.
bool Window::RegisterControlTree(Control* control, Box* parent) {
  if (!control) return false;
  if (!parent) parent = control->GetParent();
  control->SetWindowAndParent(this, parent, true);
  control->FindControl(&Window::RegisterNameProc, this, 0);
  return true;
}

// Drops the window's raw pointers to |control|, which later messages would otherwise follow after
// its deletion. The focus goes without kill-focus events, and option groups are left to
// LeaveOptionGroup.
void Window::UnregisterControl(Control* control) {
  if (key_down_ == control) key_down_ = nullptr;
  if (hover_ == control) hover_ = nullptr;
  if (entered_ == control) entered_ = nullptr;
  if (pushed_ == control) pushed_ = nullptr;
  if (focus_ == control) focus_ = nullptr;
  // A control deleted later must not take away the entry of a newer
  // control that took its name meanwhile (a list row rebuilt in place).
  auto named = name_map_.find(control->GetName());
  if (named != name_map_.end() && named->second == control) name_map_.erase(named);
}

Control* Window::FindControl(const std::wstring& name) const {
  auto it = name_map_.find(name);
  return it == name_map_.end() ? nullptr : it->second;
}

Control* Window::FindControlAt(POINT pt) const {
  if (!root_) return nullptr;
  return root_->FindControl(&HitTestProc, &pt, kFindVisible | kFindHitTest | kFindTopFirst);
}

// Searches the live tree below |parent|, or below the root if it is null, instead of the name map;
// equal names in different subtrees can thus be told apart.
Control* Window::FindSubControl(Control* parent, const std::wstring& name) const {
  Control* start = parent ? parent : root_;
  if (!start || name.empty()) return nullptr;
  return start->FindControl(&NameNoCaseProc, const_cast<wchar_t*>(name.c_str()), 0);
}

void Window::SetFocus(Control* control) {
  if (::GetFocus() != hwnd_ && control != focus_) ::SetFocus(hwnd_);
  if (control == focus_) return;
  if (focus_) {
    Control* old = focus_;
    // The first event may delete the control, so the second is sent only if it still lives. By
    // then focus_ is null, and a handler that asks finds nothing focused.
    std::weak_ptr<vbase::WeakFlag> alive = old->GetWeakFlag();
    old->SendEvent(kEventInternalKillFocus);
    focus_ = nullptr;
    if (!alive.expired()) {
      EventArgs event;
      event.type = kEventKillFocus;
      event.sender = old;
      event.tick_count = ::GetTickCount();
      event.mouse_point = last_mouse_pos_;
      old->DispatchEvent(event);
    }
  }
  if (!control) return;
  // The old control has lost the focus by now: if the new one is hidden, disabled or of another
  // window, nothing has it.
  if (control->GetWindow() != this || !control->IsVisible() || !control->IsEnabled()) return;
  focus_ = control;
  control->SendEvent(kEventInternalSetFocus);
  // Left out if the handler has already moved the focus on.
  if (focus_ == control) SendNotify(control, kEventSetFocus);
}

// Unlike SetFocus(nullptr), leaves the system's focus alone and keeps focus_ set during both
// events.
void Window::KillFocus() {
  if (!focus_) return;
  Control* old = focus_;
  std::weak_ptr<vbase::WeakFlag> alive = old->GetWeakFlag();
  old->SendEvent(kEventInternalKillFocus);
  if (!alive.expired()) old->SendEvent(kEventKillFocus);
  focus_ = nullptr;
}

// Creates the group on its first member; a control already in it is refused with false.
bool Window::JoinOptionGroup(const std::wstring& group, Control* control) {
  std::vector<Control*>& members = option_groups_[group];
  if (std::find(members.begin(), members.end(), control) != members.end()) return false;
  members.push_back(control);
  return true;
}

// The pointer must not be kept: the group is erased when its last member leaves.
std::vector<Control*>* Window::GetOptionGroup(const std::wstring& group) {
  auto it = option_groups_.find(group);
  return it == option_groups_.end() ? nullptr : &it->second;
}

void Window::LeaveOptionGroup(const std::wstring& group, Control* control) {
  auto it = option_groups_.find(group);
  if (it == option_groups_.end()) return;
  std::vector<Control*>& members = it->second;
  members.erase(std::remove(members.begin(), members.end(), control), members.end());
  if (members.empty()) option_groups_.erase(it);
}

// Filters are called in the order added and stay the caller's property. One added twice is called
// twice and must be removed twice.
void Window::AddMessageFilter(IUIMessageFilter* filter) { message_filters_.push_back(filter); }

bool Window::RemoveMessageFilter(IUIMessageFilter* filter) {
  auto it = std::find(message_filters_.begin(), message_filters_.end(), filter);
  if (it == message_filters_.end()) return false;
  message_filters_.erase(it);
  return true;
}

// Takes |control|, which must not be null, out of its parent now and deletes it once the message
// loop gets to the queue. It must not be queued twice, as each entry is deleted.
void Window::DeleteControlLater(Control* control) {
  control->SetWindowAndParent(this, nullptr, false);
  // One posted message empties the whole queue: a list emptied of hundreds
  // of rows costs one round trip to the Wine server, not one per row.
  if (delayed_cleanup_.empty()) PostMessage(kMsgDeleteQueuedControls);
  delayed_cleanup_.push_back(control);
}

// Builds the event and hands it straight to the control's DispatchEvent; the result is true
// whatever the handlers did.
bool Window::SendNotify(Control* control, EventType type, WPARAM wparam, LPARAM lparam) {
  EventArgs event;
  event.type = type;
  event.sender = control;
  event.tick_count = ::GetTickCount();
  event.mouse_point = last_mouse_pos_;
  event.wparam = wparam;
  event.lparam = lparam;
  control->DispatchEvent(event);
  return true;
}

void Window::NotifyWindowClose() {
  EventArgs event;
  event.type = kEventWindowClose;
  event.tick_count = ::GetTickCount();
  event.mouse_point = last_mouse_pos_;
  // Listeners for the close event come first, then those for all events.
  for (int type : {static_cast<int>(kEventWindowClose), static_cast<int>(kEventAll)}) {
    auto it = window_events_.find(type);
    if (it == window_events_.end()) continue;
    // Copied, so a handler may attach others during the walk; they are not called in this pass.
    EventCallbackList handlers = it->second;
    for (const EventCallback& handler : handlers) {
      // A false result ends this list only; the listeners for all events still get their turn.
      if (!handler(&event)) break;
    }
  }
}

void Window::AttachWindowEvent(EventType type, const EventCallback& callback) {
  window_events_[type].push_back(callback);
}

std::wstring Window::GetClassAttributeList(const std::wstring& class_name) const {
  auto it = class_attributes_.find(class_name);
  return it == class_attributes_.end() ? std::wstring() : it->second;
}

// A second call with the same name replaces the earlier attributes.
void Window::AddClass(const std::wstring& class_name, const std::wstring& attribute_list) {
  class_attributes_[class_name] = attribute_list;
}

void Window::SetWindowResourcePath(const std::wstring& path) {
  resource_path_ = path;
  // Ends the path with a separator so that file names can be appended directly; an empty path
  // stays empty.
  if (!resource_path_.empty() && resource_path_.back() != L'\\' && resource_path_.back() != L'/') {
    resource_path_ += L'\\';
  }
}

}  // namespace ui
