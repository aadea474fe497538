/*
 * Puts its own window procedure in front of a window's, so that observers run after each WM_PAINT
 * the window has handled. WatchPaints installs it with the first observer and keeps the former
 * procedure in a map keyed by window; WatchedWindowProc passes messages on to that procedure and
 * then calls the observers. The map has no lock, so both belong on the UI thread.
 */
#include "app/test/driven/paint_watch.h"

#include <map>

#include "app/test/driven/shared_clock.h"

namespace app_test {

namespace {

struct PaintWatch {
  WNDPROC previous = nullptr;
  std::map<std::string, PaintObserver> observers;
};

std::map<HWND, PaintWatch>& PaintWatches() {
  static std::map<HWND, PaintWatch> watches;  // UI thread only
  return watches;
}

LRESULT CALLBACK WatchedWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto found = PaintWatches().find(hwnd);
  if (found == PaintWatches().end())
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  const WNDPROC previous = found->second.previous;
  // WM_NCDESTROY is a window's last message: the entry goes now, before Windows can give the same
  // handle value to another window.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    PaintWatches().erase(found);
    return ::CallWindowProcW(previous, hwnd, message, wparam, lparam);
  }
  const LRESULT result = ::CallWindowProcW(previous, hwnd, message, wparam, lparam);
  if (message == WM_PAINT) {
    const double painted_at = SharedClockMs();
    // Looked up again, since handling the paint may have destroyed the window and erased the
    // entry.
    found = PaintWatches().find(hwnd);
    if (found == PaintWatches().end())
      return result;
    // A copy: an observer may end its own watch.
    const std::map<std::string, PaintObserver> observers = found->second.observers;
    for (const auto& entry : observers)
      entry.second(painted_at);
  }
  return result;
}

}  // namespace

void WatchPaints(HWND hwnd, const std::string& name, const PaintObserver& observer) {
  if (!::IsWindow(hwnd))
    return;
  auto found = PaintWatches().find(hwnd);
  if (found == PaintWatches().end()) {
    if (!observer)
      return;
    PaintWatch& watch = PaintWatches()[hwnd];
    watch.previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchedWindowProc)));
    found = PaintWatches().find(hwnd);
  }
  if (observer)
    found->second.observers[name] = observer;
  else
    found->second.observers.erase(name);
}

}  // namespace app_test
