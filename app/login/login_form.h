// The login window, opened at start-up. For now the window only registers
// and shows itself; its controls and the login flow hooks are still to come.
#ifndef APP_LOGIN_LOGIN_FORM_H_
#define APP_LOGIN_LOGIN_FORM_H_

#include <string>

#include "app/windows_manager/window_ex.h"

class LoginForm : public vel_comp::WindowEx {
 public:
  static const wchar_t kClassName[];

  LoginForm() = default;
  ~LoginForm() override = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetWindowId() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"login"; }
  std::wstring GetSkinFile() override { return L"login.xml"; }
  void InitWindow() override;
  // Closing the login window ends the program.
  void OnFinalMessage(HWND hwnd) override;
};

#endif  // APP_LOGIN_LOGIN_FORM_H_
