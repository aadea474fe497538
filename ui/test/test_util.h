#ifndef UI_TEST_TEST_UTIL_H_
#define UI_TEST_TEST_UTIL_H_

#include <windows.h>

#include <functional>
#include <string>

namespace ui_test {

// Starts the toolkit once for the test program with the default theme that
// the build copies beside it.
void EnsureToolkit();
// Runs the thread's message loop until |done| is true or |limit_ms| passed;
// returns |done|'s final answer. The default only ends a hung test.
bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms = 30000);
void PumpFor(DWORD ms);
// Keeps the thread busy, handling none of its messages, until the toolkit's
// animation timer has ticked |ticks| more times.
bool WaitForTimerTicks(LONG ticks, DWORD limit_ms = 30000);
// Moves the real pointer to the screen's corner, away from every test window,
// so that it raises no hover, tooltip or enter events there.
void ParkCursor();
// Writes a UTF-8 skin file under the theme folder and returns its path
// relative to the theme.
std::wstring WriteSkin(const std::wstring& folder, const std::wstring& file,
                       const std::string& utf8_text);
// Absolute path of a file of ui/test/data, copied beside the tests.
std::wstring TestDataPath(const std::wstring& name);
// Reads one client pixel of a window as shown on the screen (BitBlt from the
// screen DC), as 0xRRGGBB.
DWORD ReadWindowPixel(HWND hwnd, int x, int y);
// Saves a window's client area as PNG (for looking at it while debugging).
bool SaveWindowPng(HWND hwnd, const std::wstring& path);

}  // namespace ui_test

#endif  // UI_TEST_TEST_UTIL_H_
