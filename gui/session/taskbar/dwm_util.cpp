/*
 * Reaches the window manager's functions through pointers: each wrapper hands Lookup its own cache
 * variable and the exported name, then calls the result or answers S_FALSE. The caches are plain
 * globals without a lock, which is why one thread must make all the calls. S_FALSE passes
 * SUCCEEDED, so a caller that needs to know whether anything happened must compare with S_OK.
 */
#include "gui/session/taskbar/dwm_util.h"

namespace vel_comp {

// The parts are compared in order, the minor version counting only when the major ones are equal:
// 10.0 passes although 0 is below 1, while 6.0 fails.
bool IsWindows7OrLater() {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 1;
  version.wServicePackMajor = 0;
  DWORDLONG mask = 0;
  mask = ::VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = ::VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = ::VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return ::VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

namespace dwm {
namespace {

// The function |name| of dwmapi.dll, looked up once and kept in |cache|;
// null when the library or the function is missing (then looked up again
// on the next call).
template <typename Function>
Function Lookup(Function* cache, const char* name) {
  if (*cache) return *cache;
  // Each load adds a reference to the library, so the release after a failed lookup gives back
  // only this one and leaves pointers cached for other functions usable.
  HMODULE module = ::LoadLibraryW(L"dwmapi.dll");
  if (!module) return nullptr;
  FARPROC proc = ::GetProcAddress(module, name);
  if (!proc) {
    ::FreeLibrary(module);
    return nullptr;
  }
  // The library stays loaded for the cached pointer.
  *cache = reinterpret_cast<Function>(reinterpret_cast<void*>(proc));
  return *cache;
}

typedef HRESULT(WINAPI* SetIconicThumbnailFn)(HWND, HBITMAP, DWORD);
typedef HRESULT(WINAPI* SetIconicLivePreviewBitmapFn)(HWND, HBITMAP, POINT*, DWORD);
typedef HRESULT(WINAPI* InvalidateIconicBitmapsFn)(HWND);
typedef HRESULT(WINAPI* SetWindowAttributeFn)(HWND, DWORD, LPCVOID, DWORD);

SetIconicThumbnailFn set_iconic_thumbnail = nullptr;
SetIconicLivePreviewBitmapFn set_iconic_live_preview = nullptr;
InvalidateIconicBitmapsFn invalidate_iconic_bitmaps = nullptr;
SetWindowAttributeFn set_window_attribute = nullptr;

}  // namespace

HRESULT SetIconicThumbnail(HWND hwnd, HBITMAP bitmap, DWORD flags) {
  auto call = Lookup(&set_iconic_thumbnail, "DwmSetIconicThumbnail");
  return call ? call(hwnd, bitmap, flags) : S_FALSE;
}

HRESULT SetIconicLivePreviewBitmap(HWND hwnd, HBITMAP bitmap, POINT* client_point, DWORD flags) {
  auto call = Lookup(&set_iconic_live_preview, "DwmSetIconicLivePreviewBitmap");
  return call ? call(hwnd, bitmap, client_point, flags) : S_FALSE;
}

HRESULT InvalidateIconicBitmaps(HWND hwnd) {
  auto call = Lookup(&invalidate_iconic_bitmaps, "DwmInvalidateIconicBitmaps");
  return call ? call(hwnd) : S_FALSE;
}

// Fits only attributes that take a BOOL, because the size passed is that of |value|.
HRESULT SetWindowAttribute(HWND hwnd, DWORD attribute, BOOL value) {
  auto call = Lookup(&set_window_attribute, "DwmSetWindowAttribute");
  return call ? call(hwnd, attribute, &value, sizeof(value)) : S_FALSE;
}

}  // namespace dwm
}  // namespace vel_comp
