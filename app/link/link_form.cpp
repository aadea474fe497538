/*
 * Shows the state of the connection in one small window with three pages. Link notices and the
 * reconnect button both act through SwitchPage, which holds the current page and decides whether a
 * pending self-close survives. A restored link starts a delayed close, and a lost link voids it.
 * The notice handler is registered in InitWindow and removed in the destructor.
 */
#include "app/link/link_form.h"

#include "app/login/login_flow.h"
#include "app/main_thread.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/time/time.h"
#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/event_args.h"

namespace vel_comp {

const wchar_t LinkForm::kClassName[] = L"LinkForm";

namespace {

// The order must match the Page enum, since SwitchPage uses the page number as the index.
const wchar_t* const kPageNames[] = {L"link_tip_page", L"link_ing_page", L"link_success_page"};

}  // namespace

LinkForm* LinkForm::ShowLinkForm() {
  WindowsManager* manager = WindowsManager::GetInstance();
  LinkForm* form = static_cast<LinkForm*>(manager->GetWindow(kClassName, kClassName));
  if (form) {
    form->ActiveWindow();
  } else {
    if (manager->IsRegistrationClosed())
      return nullptr;
    form = new LinkForm();
    // A tool window: no taskbar button.
    HWND hwnd = form->Create(nullptr, kClassName, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                             WS_EX_TOOLWINDOW, true);
    if (!hwnd)
      return nullptr;
    if (::IsWindow(hwnd))
      ::ShowWindow(hwnd, SW_SHOWNORMAL);
  }
  // Done for an open window as well, so a second request moves it back into the corner.
  POINT corner = form->GetBottomRightPosition();
  ::SetWindowPos(form->GetHWND(), nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE);
  return form;
}

LinkForm::~LinkForm() {
  for (UnregisterCallback& unregister : unregister_notify_)
    unregister();
}

void LinkForm::InitWindow() {
  if (g_app_icon_id != 0)
    SetIcon(g_app_icon_id);
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                vbase::BindWeakMember(&LinkForm::OnClicked, this,
                                                      std::placeholders::_1));
  // Sets the starting page before registering, so that a notice is not overwritten by this
  // default.
  SwitchPage(kPageLinkLost);
  unregister_notify_.push_back(NotifyCenter::GetInstance()->RegisterNotify(
      kNotifyLink,
      vbase::BindWeakMember(&LinkForm::OnLinkNotify, this, std::placeholders::_1)));
}

bool LinkForm::OnClicked(ui::EventArgs* event) {
  if (event->sender && event->sender->GetName() == L"btn_relink") {
    // The page changes before the login restarts, so the user sees progress at once.
    SwitchPage(kPageReconnecting);
    DoRelogin();
  }
  return true;
}

void LinkForm::SwitchPage(int page) {
  page_ = page;
  for (int i = 0; i < 3; ++i) {
    if (ui::Control* control = FindControl(kPageNames[i]))
      control->SetFadeVisible(i == page);
  }
  if (page == kPageLinkLost)
    close_flag_.Cancel();
}

void LinkForm::OnLinkNotify(const Json::Value& notice) {
  // A notice that is not an object reads as null, because looking up a member in it would be an
  // error in JsonCpp. A missing "link" or the number 1 therefore shows the lost page.
  const Json::Value& link = notice.isObject() ? notice["link"] : Json::Value::nullSingleton();
  // Anything but a boolean true counts as a lost link.
  if (!(link.isBool() && link.asBool())) {
    SwitchPage(kPageLinkLost);
    return;
  }
  SwitchPage(kPageLinkRestored);
  // Void when the window is gone or the link dropped again meanwhile.
  auto close = close_flag_.ToWeakCallback(ToWeakCallback([this]() { Close(1); }));
  // If the link returns at 0 ms and drops at 500 ms, the lost page cancels the flag and the task
  // due at 2000 ms does nothing.
  vbase::ThreadManager::PostDelayedTaskToCurrentThread(
      close, vbase::TimeDelta::FromMilliseconds(kCloseDelayMs));
}

}  // namespace vel_comp
