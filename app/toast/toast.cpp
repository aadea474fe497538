/*
 * Shows a text in a small window of its own and looks after its closing. ShowToast creates the
 * window, fills it, starts the timer and only then centres and shows it. SetContent depends on the
 * controls that InitWindow has looked up, and does nothing without them. The timer, the close
 * button, Escape and a double click all end in Close(1).
 */
#include "app/toast/toast.h"

#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/time/time.h"
#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

const wchar_t Toast::kClassName[] = L"Toast";

void Toast::ShowToast(const std::wstring& text, HWND parent) {
  Toast* toast = new Toast();
  HWND hwnd = toast->Create(parent, L"", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                            0, true);
  if (!hwnd)
    return;
  toast->SetContent(text);
  toast->StartAutoClose();
  toast->CenterWindow();
  if (::IsWindow(hwnd))
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
}

void Toast::InitWindow() {
  // Clicks bubble up to the root, so one handler there serves the whole window.
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                vbase::BindWeakMember(&Toast::OnClicked, this,
                                                      std::placeholders::_1));
  // Null when the skin has no such control or one of another type, so each use checks the pointer
  // first.
  content_ = dynamic_cast<ui::RichEdit*>(FindControl(L"content"));
  close_btn_ = FindControl(L"close_btn");
}

void Toast::SetContent(const std::wstring& text) {
  if (!content_)
    return;
  content_->SetText(text);
  // A long text gets the lines it needs and the window grows with it.
  SIZE natural = content_->GetNaturalSize(content_->GetFixedWidth());
  content_->SetFixedHeight(natural.cy);
}

void Toast::StartAutoClose() {
  // The user may close the toast before the time is up; the weak callback keeps the task from
  // reaching a deleted object.
  vbase::ThreadManager::PostDelayedTask(kThreadUI, ToWeakCallback([this]() { Close(1); }),
                                        vbase::TimeDelta::FromMilliseconds(kAutoCloseMs));
}

bool Toast::OnClicked(ui::EventArgs* event) {
  // Clicks on other controls arrive here too and must not close the toast.
  if (event->sender && event->sender->GetName() == L"close_btn")
    Close(1);
  return true;
}

LRESULT Toast::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE)
        Close(1);
      break;
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
      Close(1);
      break;
    case WM_SIZE:
      // The toolkit fits the window to its text when it first paints; the
      // toast stays centred over its owner.
      if (::IsWindowVisible(hwnd_))
        CenterWindow();
      break;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      // Mouse moves come in quick succession; the visibility check keeps each one from starting
      // the fade again.
      if (lparam != -1 && close_btn_ && !close_btn_->IsVisible())
        close_btn_->SetFadeVisible(true);
      break;
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE: {
      POINT cursor;
      ::GetCursorPos(&cursor);
      ::ScreenToClient(hwnd_, &cursor);
      // Shrunk by one pixel on each side, so a cursor on the outermost pixels counts as having
      // left: in a client area 200 wide, x from 1 to 198 is inside.
      RECT client;
      ::GetClientRect(hwnd_, &client);
      ::InflateRect(&client, -1, -1);
      if (close_btn_ && !::PtInRect(&client, cursor))
        close_btn_->SetFadeVisible(false);
      break;
    }
    default:
      break;
  }
  return ui::WindowImplBase::HandleMessage(message, wparam, lparam);
}

}  // namespace vel_comp
