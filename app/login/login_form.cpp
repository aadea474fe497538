#include "app/login/login_form.h"

#include "app/login/login_flow.h"
#include "app/login/login_session.h"
#include "app/main_thread.h"

const wchar_t LoginForm::kClassName[] = L"LoginForm";

void LoginForm::InitWindow() {
  if (g_app_icon_id != 0)
    SetIcon(g_app_icon_id);
}

void LoginForm::OnFinalMessage(HWND hwnd) {
  // Still the login screen (no lobby took over): the program ends.
  if (LoginSession::GetInstance()->GetLoginStatus() != kLoginStatusSuccess)
    DoLogout(false, kLogoutAppExit);
  vel_comp::WindowEx::OnFinalMessage(hwnd);
}
