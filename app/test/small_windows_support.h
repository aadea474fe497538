// Support of the tests of the small windows (proxy, link status, toast,
// About): they run with the product's own skins and language table, copied
// beside the test program, in a folder of their own.
#ifndef APP_TEST_SMALL_WINDOWS_SUPPORT_H_
#define APP_TEST_SMALL_WINDOWS_SUPPORT_H_

#include <windows.h>

#include <string>

#include "app/test/app_test_support.h"

namespace ui {
class Control;
class Window;
}  // namespace ui

namespace app_test {

// Starts the UI toolkit once, on the UI thread, with the default (Chinese)
// theme beside the program, or the theme that VEL_TEST_THEME names ("enus",
// with the English language table).
void EnsureProductToolkit();

// When VEL_SCREENSHOT_DIR names a folder, writes the window's painted client
// area there as <name>.bmp, for a person to look at; otherwise does nothing.
void SaveScreenshot(ui::Window* window, const std::wstring& name);

// The toolkit window of a native window handle, null for none.
ui::Window* ToolkitWindow(HWND hwnd);

// Waits generously (about a minute) on the UI thread until |done| holds.
bool WaitLong(const std::function<bool()>& done);

// The work area of the monitor that holds |hwnd|.
RECT WorkAreaOf(HWND hwnd);

// The colour (0xRRGGBB) of the window's client pixel at (x, y), read back
// from the toolkit's off-screen bitmap after the window has painted.
bool ReadClientPixel(ui::Window* window, int x, int y, DWORD* rgb);

}  // namespace app_test

#endif  // APP_TEST_SMALL_WINDOWS_SUPPORT_H_
