/*
 * Helpers for the window tests: they start the toolkit with the product's skins, find the toolkit
 * object behind a native handle, wait, and read or save what a window has painted. Pixels come
 * from the toolkit's off-screen bitmap, not from the screen, so a window has to have painted
 * before it is read.
 */
#include "app/test/small_windows_support.h"

#include "ui/core/global_resources.h"
#include "ui/core/window.h"

namespace app_test {

void EnsureProductToolkit() {
  // Read and written on the UI thread only, so it needs no lock.
  static bool started = false;
  RunOnUiThread([] {
    if (started)
      return;
    started = true;
    // Stays empty when the variable is not set, which selects the default theme.
    wchar_t theme[32] = {};
    ::GetEnvironmentVariableW(L"VEL_TEST_THEME", theme, 32);
    const bool english = std::wstring(theme) == L"enus";
    const std::wstring folder = english ? L"enus" : L"default";
    // The English theme goes with the English language table.
    if (english)
      ui::GlobalResources::SetLanguagePath(ProgramFolder() + L"lang\\en_US\\");
    ui::GlobalResources::Startup(ProgramFolder() + L"themes\\" + folder + L"\\", nullptr);
  });
}

ui::Window* ToolkitWindow(HWND hwnd) {
  if (!::IsWindow(hwnd))
    return nullptr;
  // Valid only for windows that keep their ui::Window pointer in the user data; other windows must
  // not be passed in.
  return reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool WaitLong(const std::function<bool()>& done) { return WaitOnUiThreadUntil(done, 6000); }

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

bool ReadClientPixel(ui::Window* window, int x, int y, DWORD* rgb) {
  const DWORD* bits = static_cast<const DWORD*>(window->GetBackgroundBits());
  RECT client;
  if (!bits || !::GetClientRect(window->GetHWND(), &client))
    return false;
  // A point outside the client area returns false and leaves *rgb as it was.
  if (x < 0 || y < 0 || x >= client.right || y >= client.bottom)
    return false;
  // Rows run bottom-up in the off-screen bitmap.
  *rgb = bits[(client.bottom - 1 - y) * client.right + x] & 0x00FFFFFF;
  return true;
}

void SaveScreenshot(ui::Window* window, const std::wstring& name) {
  wchar_t folder[MAX_PATH] = {};
  if (!::GetEnvironmentVariableW(L"VEL_SCREENSHOT_DIR", folder, MAX_PATH))
    return;
  ::RedrawWindow(window->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const void* bits = window->GetBackgroundBits();
  RECT client;
  if (!bits || !::GetClientRect(window->GetHWND(), &client))
    return;
  // Four bytes per pixel, so rows need no padding: 300 by 200 pixels take 240000 bytes.
  const DWORD size = static_cast<DWORD>(client.right * client.bottom * 4);
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = client.right;
  info.biHeight = client.bottom;  // bottom-up, as painted
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  file.bfType = 0x4D42;
  // The pixels follow both headers directly, at 14 + 40 = 54 bytes.
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + size;
  std::string data(reinterpret_cast<const char*>(&file), sizeof(file));
  data.append(reinterpret_cast<const char*>(&info), sizeof(info));
  data.append(static_cast<const char*>(bits), size);
  WriteTextFile(std::wstring(folder) + L"\\" + name + L".bmp", data);
}

}  // namespace app_test
