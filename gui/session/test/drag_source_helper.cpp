// Another program that drags onto the chat window, as Explorer or an editor
// does: it holds the left button down, runs an OLE drag of a file list or of
// text, moves the mouse to the given screen point and releases it there.
//
//   session_drag_source.exe <x> <y> files <path>...
//   session_drag_source.exe <x> <y> text <text>
//   session_drag_source.exe <x> <y> ansi <text>   (CF_TEXT only, as older programs offer)
//
// Prints "effect <n> feedback <n>": the drag's final effect and the last
// effect the target showed while the mouse was over it. Exits with 0 when
// the drag ran to a drop, 1 otherwise.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "gui/session/dragdrop/sdk_data_object.h"

namespace {

// Events of the drag, for the thread that moves the mouse: the drag has
// started, and the target answered the latest move.
HANDLE g_started = nullptr;
HANDLE g_answered = nullptr;
volatile LONG g_feedback = -1;

class WatchedDropSource : public IDropSource {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDropSource) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override {
    ::SetEvent(g_started);
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  STDMETHODIMP GiveFeedback(DWORD effect) override {
    ::InterlockedExchange(&g_feedback, static_cast<LONG>(effect));
    ::SetEvent(g_answered);
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

void SendMouse(DWORD flags, int x, int y) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
  input.mi.dx = static_cast<LONG>((x * 65535LL) / (::GetSystemMetrics(SM_CXSCREEN) - 1));
  input.mi.dy = static_cast<LONG>((y * 65535LL) / (::GetSystemMetrics(SM_CYSCREEN) - 1));
  ::SendInput(1, &input, sizeof(input));
}

struct Move {
  POINT from;
  POINT to;
};

// Once the drag runs: to the target in steps, each answered by the target
// (bounded, so a target that never answers still ends the drag), then the
// button goes up.
DWORD WINAPI MoveAndRelease(void* param) {
  const Move* move = static_cast<const Move*>(param);
  const DWORD kAnswerMs = 20000;
  ::WaitForSingleObject(g_started, kAnswerMs);
  const int kSteps = 6;
  for (int step = 1; step <= kSteps; ++step) {
    ::ResetEvent(g_answered);
    const int x = move->from.x + (move->to.x - move->from.x) * step / kSteps;
    const int y = move->from.y + (move->to.y - move->from.y) * step / kSteps;
    SendMouse(MOUSEEVENTF_MOVE, x, y);
    ::WaitForSingleObject(g_answered, kAnswerMs);
  }
  // One more answer at the final point, so that the target's last word is
  // about it.
  ::ResetEvent(g_answered);
  SendMouse(MOUSEEVENTF_MOVE, move->to.x, move->to.y);
  ::WaitForSingleObject(g_answered, kAnswerMs);
  SendMouse(MOUSEEVENTF_LEFTUP, move->to.x, move->to.y);
  return 0;
}

HGLOBAL BlockOf(const void* bytes, size_t size) {
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  memcpy(::GlobalLock(block), bytes, size);
  ::GlobalUnlock(block);
  return block;
}

HGLOBAL TextBlock(const std::wstring& text) { return BlockOf(text.c_str(), (text.size() + 1) * sizeof(wchar_t)); }

// |text| in the ANSI code page, with its terminating zero.
HGLOBAL AnsiTextBlock(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return nullptr;
  std::string ansi(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &ansi[0], size, nullptr, nullptr);
  return BlockOf(ansi.data(), ansi.size());
}

// The drag runs as a program starts it: from the press of the left button
// on one of its windows.
struct DragRun {
  IDataObject* data = nullptr;
  bool ran = false;
  HRESULT result = E_FAIL;
  DWORD effect = DROPEFFECT_NONE;
};
DragRun g_run;

const UINT_PTR kGiveUpTimer = 1;

LRESULT CALLBACK HandleWindow(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN && !g_run.ran) {
    g_run.ran = true;
    ::ReleaseCapture();
    WatchedDropSource source;
    g_run.result = ::DoDragDrop(g_run.data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &g_run.effect);
    ::PostQuitMessage(0);
    return 0;
  }
  if (message == WM_TIMER && wparam == kGiveUpTimer) {
    // Two minutes without a press or a drop: the drag ends all the same.
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: session_drag_source <x> <y> files <path>... | text <text> | ansi <text>\n");
    return 2;
  }
  if (FAILED(::OleInitialize(nullptr))) return 2;
  const POINT target = {_wtoi(argv[1]), _wtoi(argv[2])};
  const std::wstring kind = argv[3];
  auto* data = new vel_comp::SdkDataObject();
  FORMATETC etc = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  if (kind == L"files") {
    medium.hGlobal = vel_comp::MakeFileDropList(std::vector<std::wstring>(argv + 4, argv + argc));
  } else if (kind == L"ansi") {
    etc.cfFormat = CF_TEXT;
    medium.hGlobal = AnsiTextBlock(argv[4]);
  } else {
    etc.cfFormat = CF_UNICODETEXT;
    medium.hGlobal = TextBlock(argv[4]);
  }
  if (!medium.hGlobal || data->SetData(&etc, &medium, TRUE) != S_OK) return 2;
  g_run.data = data;

  // A small window in the screen's bottom right corner, away from the
  // windows of the test, takes the press.
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = &HandleWindow;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"SessionDragSource";
  window_class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
  ::RegisterClassW(&window_class);
  const int size = 24;
  const int left = ::GetSystemMetrics(SM_CXSCREEN) - size - 2;
  const int top = ::GetSystemMetrics(SM_CYSCREEN) - size - 2;
  HWND hwnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, window_class.lpszClassName, L"", WS_POPUP | WS_VISIBLE,
                                left, top, size, size, nullptr, nullptr, window_class.hInstance, nullptr);
  if (!hwnd) return 2;
  ::UpdateWindow(hwnd);
  ::SetForegroundWindow(hwnd);
  ::SetCapture(hwnd);
  ::SetTimer(hwnd, kGiveUpTimer, 120000, nullptr);

  g_started = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_answered = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Move move;
  move.from = POINT{left + size / 2, top + size / 2};
  move.to = target;
  HANDLE mover = ::CreateThread(nullptr, 0, &MoveAndRelease, &move, 0, nullptr);
  SendMouse(MOUSEEVENTF_MOVE, move.from.x, move.from.y);
  SendMouse(MOUSEEVENTF_LEFTDOWN, move.from.x, move.from.y);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  if (!g_run.ran) ::SetEvent(g_started);  // lets the mover end
  ::WaitForSingleObject(mover, INFINITE);
  ::CloseHandle(mover);
  ::DestroyWindow(hwnd);
  data->Release();
  printf("effect %lu feedback %ld\n", g_run.effect, static_cast<long>(g_feedback));
  fflush(stdout);
  ::OleUninitialize();
  return g_run.ran && g_run.result == DRAGDROP_S_DROP ? 0 : 1;
}
