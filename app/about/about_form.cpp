/*
 * Opens the window that shows the program version, or brings the one already registered to the
 * front. ShowAboutForm asks the windows manager first and creates a form just when it finds none.
 * Filling the controls is left to InitWindow, which reads the version, turns it into text and puts
 * it on the label.
 */
#include "app/about/about_form.h"

#include "app/windows_manager/windows_manager.h"
#include "base/file/app_version.h"
#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/event_args.h"

const wchar_t AboutForm::kClassName[] = L"AboutForm";

namespace {

// The caption names the vendor's IM service the classroom runs on.
const wchar_t kAboutCaption[] = L"关于 Velmora 云信课堂";

}  // namespace

AboutForm* AboutForm::ShowAboutForm(const std::wstring& window_id) {
  vel_comp::WindowsManager* manager = vel_comp::WindowsManager::GetInstance();
  AboutForm* form = static_cast<AboutForm*>(manager->GetWindow(kClassName, window_id));
  if (form) {
    form->ActiveWindow();
    return form;
  }
  // Once registration is closed no new window is made, so callers must accept a null result.
  if (manager->IsRegistrationClosed())
    return nullptr;
  form = new AboutForm(window_id);
  HWND hwnd = form->Create(nullptr, kClassName,
                           WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, true);
  if (!hwnd)
    return nullptr;
  form->CenterWindow();
  if (::IsWindow(hwnd))
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
  return form;
}

std::wstring AboutForm::FormatVersion(const std::wstring& version_flag, int version) {
  // Flag "beta" and version 12 give "版本: beta.12"; an empty flag and 0 give "版本: .0".
  return L"版本: " + version_flag + L"." + std::to_wstring(version);
}

void AboutForm::InitWindow() {
  SetTaskbarTitle(kAboutCaption);
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                vbase::BindWeakMember(&AboutForm::OnClicked, this,
                                                      std::placeholders::_1));
  // A missing or unreadable version file shows version 0 without a flag.
  int version = 0;
  std::wstring version_flag;
  if (!ReadAppVersion(version, version_flag)) {
    version = 0;
    version_flag.clear();
  }
  if (ui::Control* label = FindControl(L"version"))
    label->SetAttribute(L"text", FormatVersion(version_flag, version));
}

bool AboutForm::OnClicked(ui::EventArgs* event) { return false; }
