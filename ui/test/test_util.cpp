/*
 * Helpers that let window tests run on a live desktop: they start the toolkit once, drive the
 * calling thread's message queue, write skin files into the theme and read back what the screen
 * shows. Waiting is built on PumpUntil, which PumpFor and through it ParkCursor use, while
 * WaitForTimerTicks leaves the queue alone. Both picture readers copy from the screen DC, so the
 * window must be visible and uncovered at the moment of the call.
 */
#include "ui/test/test_util.h"

#include <gdiplus.h>

#include <vector>

#include "ui/animation/timer_manager.h"
#include "ui/core/global_resources.h"

namespace ui_test {

void EnsureToolkit() {
  static bool started = false;
  if (started) return;
  started = true;
  ui::GlobalResources::Startup(ui::GlobalResources::GetExecutableDirectory() + L"themes\\default",
                               nullptr);
}

bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms) {
  DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // Asked only once the queue is empty, so messages already waiting are dispatched even when the
    // condition holds from the start.
    if (done()) return true;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps to 0. The wait
    // below ends on new input or after 5 ms, so conditions that depend on time alone are still
    // polled.
    if (::GetTickCount() - start > limit_ms) return done();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

void PumpFor(DWORD ms) {
  DWORD start = ::GetTickCount();
  // The extra second keeps the limit behind the condition: PumpFor(20) ends at about 20 ms, not at
  // its limit of 1020.
  PumpUntil([&] { return ::GetTickCount() - start >= ms; }, ms + 1000);
}

bool WaitForTimerTicks(LONG ticks, DWORD limit_ms) {
  ui::TimerManager* timers = ui::TimerManager::GetInstance();
  const LONG first = timers->GetTicks();
  const DWORD start = ::GetTickCount();
  while (timers->GetTicks() - first < ticks) {
    if (::GetTickCount() - start > limit_ms) return false;
    ::Sleep(1);
  }
  return true;
}

void ParkCursor() {
  ::SetCursorPos(0, 0);
  PumpFor(20);
}

std::wstring WriteSkin(const std::wstring& folder, const std::wstring& file,
                       const std::string& utf8_text) {
  std::wstring directory = ui::GlobalResources::GetResourcePath() + folder;
  ::CreateDirectoryW(directory.c_str(), nullptr);
  std::wstring path = directory + L"\\" + file;
  // CREATE_ALWAYS empties an existing file, so a shorter skin leaves no tail of an earlier one.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(handle, utf8_text.data(), static_cast<DWORD>(utf8_text.size()), &written, nullptr);
  ::CloseHandle(handle);
  return folder + L"\\" + file;
}

std::wstring TestDataPath(const std::wstring& name) {
  return ui::GlobalResources::GetExecutableDirectory() + L"ui_test_data\\" + name;
}

DWORD ReadWindowPixel(HWND hwnd, int x, int y) {
  // Under Wine a layered window's own DC does not hold what it shows; the
  // screen does.
  POINT pt = {x, y};
  ::ClientToScreen(hwnd, &pt);
  HDC screen_dc = ::GetDC(nullptr);
  HDC memory_dc = ::CreateCompatibleDC(screen_dc);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory_dc, bitmap);
  ::BitBlt(memory_dc, 0, 0, 1, 1, screen_dc, pt.x, pt.y, SRCCOPY);
  // With one 32-bit pixel the bitmap is a single DWORD. Blue is its lowest byte, so pure red reads
  // 0x00FF0000; the mask drops the unused top byte.
  DWORD pixel = *static_cast<DWORD*>(bits) & 0x00FFFFFF;
  ::SelectObject(memory_dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory_dc);
  ::ReleaseDC(nullptr, screen_dc);
  return pixel;
}

bool SaveWindowPng(HWND hwnd, const std::wstring& path) {
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  POINT origin = {0, 0};
  ::ClientToScreen(hwnd, &origin);
  HDC window_dc = ::GetDC(nullptr);
  Gdiplus::Bitmap bitmap(rc.right, rc.bottom, PixelFormat32bppRGB);
  {
    // The inner scope ends the Graphics before the bitmap is saved.
    Gdiplus::Graphics graphics(&bitmap);
    HDC dc = graphics.GetHDC();
    ::BitBlt(dc, 0, 0, rc.right, rc.bottom, window_dc, origin.x, origin.y, SRCCOPY);
    graphics.ReleaseHDC(dc);
  }
  ::ReleaseDC(nullptr, window_dc);
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  // Sized in bytes, not in codecs, because GDI+ puts the strings the entries point to in the same
  // block.
  std::vector<BYTE> buffer(size);
  Gdiplus::ImageCodecInfo* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, size, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      return bitmap.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
    }
  }
  return false;
}

}  // namespace ui_test
