/*
 * Keeps at most one window of this class on screen: a second request goes to the open window found
 * through the windows manager, and a new window sets its own style and topmost place in
 * InitWindow.
 */
#include "gui/chatroom/create_signal_form.h"

#include "app/windows_manager/windows_manager.h"
#include "ui/core/box.h"

namespace vel_chatroom {

// Doubles as window class and window id, which is why the lookup in ShowSingle passes it twice.
const wchar_t CreateSignalForm::kClassName[] = L"CreateSignalForm";

void CreateSignalForm::InitWindow() {
  GetRoot()->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&CreateSignalForm::OnClicked,
                                                                      this, std::placeholders::_1));
  // No taskbar button, and above the other windows while it waits.
  ::SetWindowLongW(GetHWND(), GWL_EXSTYLE, ::GetWindowLongW(GetHWND(), GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  ::SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CreateSignalForm::ShowSingle() {
  vel_comp::WindowsManager* manager = vel_comp::WindowsManager::GetInstance();
  if (vel_comp::WindowEx* open = manager->GetWindow(kClassName, kClassName)) {
    open->ActiveWindow();
    return;
  }
  // Tested after the lookup, so closed registration stops new windows while an open one can still
  // be activated.
  if (manager->IsRegistrationClosed())
    return;
  auto* form = new CreateSignalForm();
  form->Create(nullptr, kClassName, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, true);
  form->CenterWindow();
  if (::IsWindow(form->GetHWND()))
    ::ShowWindow(form->GetHWND(), SW_SHOWNORMAL);
}

}  // namespace vel_chatroom
