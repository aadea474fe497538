/*
 * Supplies the dragging side of an OLE drag: a drop source that steers the drag by button and key
 * state, a data object that stores media in a vector, and a layered window that follows the mouse.
 * SetData fills the vector, QueryGetData and EnumFormatEtc read only its formats, and GetData
 * hands out copies of its media. Both COM objects start with one reference held by their creator
 * and delete themselves when the count reaches zero. The drag window does not depend on them:
 * Start, Stop and the hook procedure share its handle, hook and grab offset through file-level
 * variables.
 */
#include "gui/session/session_drag_objects.h"

#include <shlobj.h>
#include <shlwapi.h>

namespace vel_comp {

namespace {

// A copy of |source| that the caller owns: handles duplicated, interfaces
// shared with a reference added.
HRESULT CopyMedium(const FORMATETC& format, const STGMEDIUM& source, STGMEDIUM* copy) {
  *copy = source;
  switch (source.tymed) {
    case TYMED_HGLOBAL:
    case TYMED_FILE:
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      // OleDuplicateData picks the way to duplicate from the clipboard format, so |format| must be
      // the one the medium was stored under.
      copy->hGlobal = static_cast<HGLOBAL>(::OleDuplicateData(source.hGlobal, format.cfFormat, 0));
      if (!copy->hGlobal) return E_OUTOFMEMORY;
      break;
    case TYMED_ISTREAM:
      if (copy->pstm) copy->pstm->AddRef();
      break;
    case TYMED_ISTORAGE:
      if (copy->pstg) copy->pstg->AddRef();
      break;
    default:
      break;
  }
  if (copy->pUnkForRelease) copy->pUnkForRelease->AddRef();
  return S_OK;
}

}  // namespace

HRESULT SdkDropSource::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDropSource) {
    *object = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG SdkDropSource::Release() {
  // The new count goes into a local because refs_ cannot be read once the object has deleted
  // itself.
  const ULONG refs = --refs_;
  if (refs == 0) delete this;
  return refs;
}

HRESULT SdkDropSource::QueryContinueDrag(BOOL escape_pressed, DWORD key_state) {
  if (escape_pressed) return DRAGDROP_S_CANCEL;
  // Either button keeps the drag going: with both held, letting go of one does not drop yet.
  if (key_state & (MK_LBUTTON | MK_RBUTTON)) return S_OK;
  return DRAGDROP_S_DROP;
}

HRESULT SdkDropSource::GiveFeedback(DWORD) {
  if (!cursor_) return DRAGDROP_S_USEDEFAULTCURSORS;
  ::SetCursor(cursor_);
  return S_OK;
}

SdkDataObject::~SdkDataObject() {
  for (auto& entry : entries_) {
    if (entry.first.ptd) ::CoTaskMemFree(entry.first.ptd);
    ::ReleaseStgMedium(&entry.second);
  }
}

HRESULT SdkDataObject::QueryInterface(REFIID iid, void** object) {
  static const QITAB table[] = {QITABENT(SdkDataObject, IDataObject), {nullptr, 0}};
  return ::QISearch(this, table, iid, object);
}

ULONG SdkDataObject::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

ULONG SdkDataObject::Release() {
  const LONG refs = ::InterlockedDecrement(&refs_);
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

// With |release| true the object takes the medium over and the caller must no longer free it;
// otherwise it stores its own copy. A repeated format is appended, not replaced, and GetData
// returns the earliest match.
HRESULT SdkDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium) return E_INVALIDARG;
  if (format->tymed != medium->tymed) return E_FAIL;
  FORMATETC stored = *format;
  // The target device is not kept: lookups never compare it.
  stored.ptd = nullptr;
  STGMEDIUM kept = {};
  if (release) {
    kept = *medium;
  } else {
    const HRESULT copied = CopyMedium(*format, *medium, &kept);
    if (FAILED(copied)) return copied;
  }
  entries_.emplace_back(stored, kept);
  return S_OK;
}

HRESULT SdkDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  medium->hGlobal = nullptr;
  for (const auto& entry : entries_) {
    // The medium types are bit masks, so one shared bit is enough: a request for TYMED_HGLOBAL |
    // TYMED_ISTREAM (1 | 4 = 5) matches an entry stored as TYMED_HGLOBAL (1).
    if ((entry.first.tymed & format->tymed) && entry.first.dwAspect == format->dwAspect &&
        entry.first.cfFormat == format->cfFormat)
      return CopyMedium(entry.first, entry.second, medium);
  }
  return DV_E_FORMATETC;
}

HRESULT SdkDataObject::QueryGetData(FORMATETC* format) {
  if (!format) return E_INVALIDARG;
  if (!(format->dwAspect & DVASPECT_CONTENT)) return DV_E_DVASPECT;
  // Without a match the code describes the last entry looked at: DV_E_CLIPFORMAT if only its
  // format differed, DV_E_TYMED if its medium did not fit. An empty object also gives DV_E_TYMED.
  HRESULT result = DV_E_TYMED;
  for (const auto& entry : entries_) {
    if (entry.first.tymed & format->tymed) {
      if (entry.first.cfFormat == format->cfFormat) return S_OK;
      result = DV_E_CLIPFORMAT;
    } else {
      result = DV_E_TYMED;
    }
  }
  return result;
}

HRESULT SdkDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
  if (!formats) return E_INVALIDARG;
  *formats = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<FORMATETC> list;
  for (const auto& entry : entries_) list.push_back(entry.first);
  return ::SHCreateStdEnumFmtEtc(static_cast<UINT>(list.size()), list.data(), formats);
}

// ---- The drag window -------------------------------------------------------

namespace {

const wchar_t kDragWindowClass[] = L"VelDragForm";
const BYTE kDragWindowAlpha = 128;

HWND drag_hwnd = nullptr;
HHOOK drag_hook = nullptr;
// Offset of the cursor inside the window, so the grabbed spot stays under it: cursor (500, 400)
// with grab (20, 10) puts the window at (480, 390).
POINT drag_grab = {0, 0};

// Windows calls a low-level hook on the thread that installed it, so the window moves only while
// that thread pumps messages.
LRESULT CALLBACK DragFormMouseHookProc(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && message == WM_MOUSEMOVE && data && drag_hwnd && ::GetKeyState(VK_LBUTTON) < 0) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    ::SetWindowPos(drag_hwnd, nullptr, event->pt.x - drag_grab.x, event->pt.y - drag_grab.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return ::CallNextHookEx(drag_hook, code, message, data);
}

bool RegisterDragWindowClass() {
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = ::DefWindowProcW;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = kDragWindowClass;
  return ::RegisterClassExW(&window_class) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

void DragWindow::Start(HBITMAP picture, int grab_x, int grab_y) {
  // Comes before the checks, so even a Start that gives up leaves no earlier window or hook
  // behind.
  Stop();
  BITMAP info = {};
  if (!picture || !::GetObjectW(picture, sizeof(info), &info) || !RegisterDragWindowClass()) return;
  POINT cursor = {};
  ::GetCursorPos(&cursor);
  drag_grab = POINT{grab_x, grab_y};
  const SIZE size = {info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
  // WS_EX_TRANSPARENT on a layered window lets the mouse through, so the drop target below is
  // found and not this window.
  drag_hwnd = ::CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                                kDragWindowClass, kDragWindowClass, WS_POPUP, cursor.x - grab_x,
                                cursor.y - grab_y, size.cx, size.cy, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
  if (!drag_hwnd) return;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(memory, picture);
  POINT position = {cursor.x - grab_x, cursor.y - grab_y};
  POINT origin = {0, 0};
  // The constant alpha scales the picture's own: an opaque pixel shows at 128/255, about half, and
  // a clear one stays invisible. AC_SRC_ALPHA expects 32-bit pixels with premultiplied colours.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, kDragWindowAlpha, AC_SRC_ALPHA};
  ::UpdateLayeredWindow(drag_hwnd, screen, &position, const_cast<SIZE*>(&size), memory, &origin, 0, &blend,
                        ULW_ALPHA);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  ::ShowWindow(drag_hwnd, SW_SHOWNOACTIVATE);
  drag_hook = ::SetWindowsHookExW(WH_MOUSE_LL, &DragFormMouseHookProc, ::GetModuleHandleW(nullptr), 0);
}

void DragWindow::Stop() {
  // The hook goes before the window it moves. Both variables end up null, so a second Stop does
  // nothing.
  if (drag_hook) ::UnhookWindowsHookEx(drag_hook);
  drag_hook = nullptr;
  if (drag_hwnd) ::DestroyWindow(drag_hwnd);
  drag_hwnd = nullptr;
}

HWND DragWindow::hwnd() { return drag_hwnd; }

}  // namespace vel_comp
