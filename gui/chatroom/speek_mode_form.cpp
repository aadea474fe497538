/*
 * Keeps at most one dialog open and turns a click on its OK button into three flags for a
 * callback. ShowSingle finds or creates the window, InitWindow hooks the clicks of the whole
 * control tree, and OnClicked posts the flags and closes. The caller sets the callback after
 * ShowSingle; without one, OK just closes the dialog.
 */
#include "gui/chatroom/speek_mode_form.h"

#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "ui/control/check_box.h"
#include "ui/core/box.h"

namespace vel_chatroom {

const wchar_t SpeekModeForm::kClassName[] = L"SpeekModeForm";

void SpeekModeForm::InitWindow() {
  GetRoot()->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&SpeekModeForm::OnClicked,
                                                                      this, std::placeholders::_1));
}

bool SpeekModeForm::OnClicked(ui::EventArgs* event) {
  // Clicks bubble up from every control to the root, so those of the check boxes end here.
  if (!event->sender || event->sender->GetName() != L"btn_ok")
    return true;
  // A box the skin lacks counts as chosen.
  auto choice = [this](const wchar_t* name) {
    auto* box = dynamic_cast<ui::CheckBox*>(FindControl(name));
    return box ? box->IsSelected() : true;
  };
  const bool audio = choice(L"audio_mode");
  const bool video = choice(L"video_mode");
  const bool board = choice(L"board_mode");
  if (selected_callback_) {
    // The task holds its own copy, because the form closes before the task runs.
    SelectedCallback callback = selected_callback_;
    // The classroom handles the choice after this click has finished.
    vbase::ThreadManager::PostTask(kThreadUI,
                                   [callback, audio, video, board] { callback(audio, video, board); });
  }
  Close(1);
  return true;
}

SpeekModeForm* SpeekModeForm::ShowSingle() {
  vel_comp::WindowsManager* manager = vel_comp::WindowsManager::GetInstance();
  auto* form = static_cast<SpeekModeForm*>(manager->GetWindow(kClassName, kClassName));
  if (form)
    return form;
  // Callers must be ready for null here.
  if (manager->IsRegistrationClosed())
    return nullptr;
  form = new SpeekModeForm();
  form->Create(nullptr, kClassName, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0);
  form->CenterWindow();
  if (::IsWindow(form->GetHWND()))
    ::ShowWindow(form->GetHWND(), SW_SHOW);
  return form;
}

}  // namespace vel_chatroom
