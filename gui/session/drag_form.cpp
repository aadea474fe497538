/*
 * Shows a picture of the dragged box under the cursor and moves it with the mouse. CreateDragForm
 * builds the window and records it with the grab offset in g_drag; StartDragFormHook then installs
 * the mouse hook, whose procedure reads that state on each move. EndDragForm removes the hook and
 * closes the window. The bitmap is only borrowed, so its owner has to keep it alive while the
 * window can still paint.
 */
#include "gui/session/drag_form.h"

#include "app/windows_manager/windows_manager.h"

namespace vel_comp {

const wchar_t DragForm::kClassName[] = L"VelDragForm";

namespace {

const int kHalfOpacity = 128;

// The drag in progress: one per process, for the time of one drag.
struct DragHookState {
  DragForm* form = nullptr;
  HHOOK hook = nullptr;
  POINT offset = {0, 0};
};
DragHookState g_drag;

}  // namespace

void BitmapControl::Paint(HDC dc, const RECT& update_rect) {
  RECT overlap;
  const RECT rc = GetPos();
  if (!::IntersectRect(&overlap, &update_rect, &rc)) return;
  // The control's own parts go first, so the picture lies on top of them.
  ui::Control::Paint(dc, update_rect);
  if (!bitmap_) return;
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, bitmap_);
  // AC_SRC_ALPHA uses the bitmap's own alpha and expects its colours already multiplied by it; 255
  // adds no further fading here.
  const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  ::AlphaBlend(dc, rc.left, rc.top, width, height, memory, 0, 0, width, height, blend);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

ui::Control* DragForm::CreateControl(const std::wstring& tag) {
  return tag == L"BitmapControl" ? new BitmapControl() : nullptr;
}

void DragForm::InitWindow() {
  bitmap_ = dynamic_cast<BitmapControl*>(FindControl(L"bitmap"));
  if (!bitmap_) return;
  bitmap_->SetAlpha(kHalfOpacity);
  bitmap_->Invalidate();
  bitmap_->SetFocus();
}

DragForm* CreateDragForm(HBITMAP bitmap, int offset_x, int offset_y) {
  BITMAP info = {};
  if (!bitmap || !::GetObjectW(bitmap, sizeof(info), &info)) return nullptr;
  // The last drag's window may still be fading out: this drag goes without.
  if (WindowsManager::GetInstance()->GetWindow(DragForm::kClassName, DragForm::kClassName)) return nullptr;
  auto* form = new DragForm();
  if (!form->Create(nullptr, DragForm::kClassName, WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                    WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, true, RECT{0, 0, 0, 0})) {
    delete form;
    return nullptr;
  }
  if (form->bitmap_control()) form->bitmap_control()->SetBitmap(bitmap);
  POINT cursor = {0, 0};
  ::GetCursorPos(&cursor);
  // Keeps the grabbed point under the cursor: with the cursor at (500, 300) and an offset of (40,
  // 20), the picture starts at (460, 280).
  const RECT rc = {cursor.x - offset_x, cursor.y - offset_y, cursor.x - offset_x + info.bmWidth,
                   cursor.y - offset_y + info.bmHeight};
  // The window adds its shadow around the picture's rectangle.
  form->SetPos(rc, SWP_SHOWWINDOW | SWP_NOACTIVATE, nullptr, false);
  // Recorded only after creation has succeeded, so the hook never gets a half-made window.
  g_drag.form = form;
  g_drag.offset = POINT{offset_x, offset_y};
  return form;
}

bool StartDragFormHook() {
  if (g_drag.hook) return true;
  // Thread id 0 makes the hook global, so moves outside the client count too. Windows calls it on
  // the installing thread, which must keep pumping messages.
  g_drag.hook = ::SetWindowsHookExW(WH_MOUSE_LL, DragFormMouseHookProc, ::GetModuleHandleW(nullptr), 0);
  return g_drag.hook != nullptr;
}

void EndDragForm() {
  if (g_drag.hook) ::UnhookWindowsHookEx(g_drag.hook);
  g_drag.hook = nullptr;
  DragForm* form = g_drag.form;
  // Cleared before closing, so a move handled meanwhile no longer finds the window.
  g_drag.form = nullptr;
  if (form && ::IsWindow(form->GetHWND())) form->Close();
}

LRESULT CALLBACK DragFormMouseHookProc(int code, WPARAM message, LPARAM data) {
  // A negative key state means that the button is down.
  if (code == HC_ACTION && message == WM_MOUSEMOVE && ::GetKeyState(VK_LBUTTON) < 0 && data && g_drag.form &&
      ::IsWindow(g_drag.form->GetHWND())) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    // The zero right and bottom do not matter, because SWP_NOSIZE keeps the window's size.
    const RECT rc = {event->pt.x - g_drag.offset.x, event->pt.y - g_drag.offset.y, 0, 0};
    g_drag.form->SetPos(rc, SWP_NOSIZE | SWP_NOACTIVATE, nullptr, false);
  }
  return ::CallNextHookEx(nullptr, code, message, data);
}

}  // namespace vel_comp
