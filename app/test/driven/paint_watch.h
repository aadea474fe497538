// A watch on a window's own paints, for benchmarks that stamp what a
// window shows when it paints it (never forcing a paint of their own): the
// driven client's actions and the benchmark programs that hold real
// windows themselves.
#ifndef APP_TEST_DRIVEN_PAINT_WATCH_H_
#define APP_TEST_DRIVEN_PAINT_WATCH_H_

#include <windows.h>

#include <functional>
#include <string>

namespace app_test {

// From now on |observer| runs after each WM_PAINT that |hwnd| handles (the
// window's own paints, whenever they come), with the shared clock's time
// at the end of that paint. One observer per |name|: a later one replaces
// it, a null one ends it. The watch ends with the window.
using PaintObserver = std::function<void(double painted_at)>;
void WatchPaints(HWND hwnd, const std::string& name, const PaintObserver& observer);

}  // namespace app_test

#endif  // APP_TEST_DRIVEN_PAINT_WATCH_H_
