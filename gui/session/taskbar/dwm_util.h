// The few Desktop Window Manager calls that per-session taskbar tabs need,
// looked up by name in "dwmapi.dll" on first use (so that the program still
// starts where the library or a function is missing: the call then answers
// S_FALSE and does nothing), and the Windows version check they depend on.
// UI thread only.
#ifndef GUI_SESSION_TASKBAR_DWM_UTIL_H_
#define GUI_SESSION_TASKBAR_DWM_UTIL_H_

#include <windows.h>

namespace vel_comp {

// Windows 7 (6.1) or later: taskbar tabs and iconic thumbnails exist.
bool IsWindows7OrLater();

namespace dwm {

HRESULT SetIconicThumbnail(HWND hwnd, HBITMAP bitmap, DWORD flags);
HRESULT SetIconicLivePreviewBitmap(HWND hwnd, HBITMAP bitmap, POINT* client_point, DWORD flags);
HRESULT InvalidateIconicBitmaps(HWND hwnd);
HRESULT SetWindowAttribute(HWND hwnd, DWORD attribute, BOOL value);

}  // namespace dwm
}  // namespace vel_comp

#endif  // GUI_SESSION_TASKBAR_DWM_UTIL_H_
