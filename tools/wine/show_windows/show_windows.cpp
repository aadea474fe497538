// Restores the minimised top-level windows of one window class, as a click
// on their taskbar buttons would, and sets them side by side across the
// middle of the screen (in the order of their processes). A display without
// a window manager (the Xvfb that tools/wine/session.sh starts) has no
// taskbar, and a chat window that a message opens starts minimised; each
// client would centre its own, one over the other.
//   show_windows.exe <window class>     prints how many it restored; exits 0
//                                       when it restored any
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: show_windows.exe <window class>\n");
    return 2;
  }
  std::vector<std::pair<DWORD, HWND>> windows;
  int restored = 0;
  for (HWND window = ::FindWindowExW(nullptr, nullptr, argv[1], nullptr); window;
       window = ::FindWindowExW(nullptr, window, argv[1], nullptr)) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    windows.emplace_back(process, window);
    if (!::IsIconic(window)) continue;
    // Asynchronous: a busy owner must not hold this tool up.
    ::ShowWindowAsync(window, SW_RESTORE);
    ++restored;
  }
  std::sort(windows.begin(), windows.end());
  ::Sleep(300);  // the restores take effect in their owners' threads

  int total_width = 0;
  for (const auto& entry : windows) {
    RECT rc;
    if (::GetWindowRect(entry.second, &rc)) total_width += rc.right - rc.left;
  }
  const int gap = 16;
  total_width += gap * (static_cast<int>(windows.size()) - 1);
  int x = std::max(0, (::GetSystemMetrics(SM_CXSCREEN) - total_width) / 2);
  for (const auto& entry : windows) {
    RECT rc;
    if (!::GetWindowRect(entry.second, &rc)) continue;
    ::SetWindowPos(entry.second, nullptr, x, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    x += rc.right - rc.left + gap;
  }
  std::printf("%d\n", restored);
  return restored > 0 ? 0 : 1;
}
