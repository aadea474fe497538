// The login window, the first window a user sees. It takes an account, a
// password and a lesson number, signs the user in to the lesson web service
// and starts the SDK login with the reply. It shows why the previous run
// ended after a relaunch (kicked out, relogin failed) and the texts of a
// failed login; on success the login flow hides it, opens the lobby and
// destroys it.
#ifndef APP_LOGIN_LOGIN_FORM_H_
#define APP_LOGIN_LOGIN_FORM_H_

#include <cstdint>
#include <memory>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "base/callback/weak_callback.h"

namespace ui {
class Control;
class RichEdit;
struct EventArgs;
template <typename Base>
class LabelTemplate;
typedef LabelTemplate<Control> Label;
}  // namespace ui

class LoginForm;

// What a lesson-login reply hands to the UI thread.
struct RoomLoginInfo {
  LoginForm* login_form = nullptr;
  int64_t room_id = 0;
  std::string account_id;
  std::string token;
  std::string role;
  std::string room_id_text;
};

class LoginForm : public vel_comp::WindowEx {
 public:
  static const wchar_t kClassName[];

  LoginForm() = default;
  ~LoginForm() override = default;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  void InitWindow() override;
  // Closing the login window ends the program (logout, then the UI loop
  // ends); the window itself stays until then.
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"login"; }
  std::wstring GetSkinFile() override { return L"login.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  // Reads and checks the three boxes, then asks the lesson web service.
  // Does nothing while a login it started is still under way.
  void CheckAndLogin();
  void ShowLoginTip(std::wstring text);
  // The idle look.
  void ResetLoginUI();
  // A failed SDK login: the idle look and the result's text.
  void OnLoginError(int error_code);
  // Hands the login flow its five hooks into this window.
  void RegisterLoginCallbacks();

  // The lesson login: sends the request (UI thread) ...
  void GetMyRoomInfo(const std::string& account, const std::string& password,
                     const std::string& lesson_id);
  // ... reads the reply (the HTTP tool's thread) ...
  void OnGetMyRoomInfo(bool success, int http_status, const std::string& body);
  // ... and starts the SDK login with it (UI thread).
  void LoginWithRoomInfo(const RoomLoginInfo& info);

  // The registration panel: checks the boxes and asks the user service to
  // create a demo account ...
  void DoRegisterAccount();
  // ... shows the server's verdict (UI thread) ...
  void OnRegisterAccount(int res, const std::string& err_msg);
  // ... and after a success goes back to the login panel.
  void SwitchToLoginPanel();

  // Whether a lesson login or the SDK login it started is under way.
  bool IsLoginUnderWay() const { return login_under_way_; }

  bool Notify(ui::EventArgs* event);
  bool OnClicked(ui::EventArgs* event);

 private:
  static void HandleRoomInfoReply(const std::weak_ptr<vbase::WeakFlag>& flag, LoginForm* form,
                                  bool success, int http_status, const std::string& body);
  void ApplyRelaunchReason();
  void MoveFocusFrom(ui::Control* sender);
  void FilterPasswordText();
  static void SetControlEnabled(ui::Control* control, bool enabled);
  static void SetControlFadeVisible(ui::Control* control, bool visible);

  bool english_ = false;
  bool login_under_way_ = false;
  bool filtering_password_ = false;

  ui::Control* user_icon_ = nullptr;
  ui::Control* password_icon_ = nullptr;
  ui::Control* room_id_icon_ = nullptr;
  ui::RichEdit* user_name_edit_ = nullptr;
  ui::RichEdit* nick_name_edit_ = nullptr;
  ui::RichEdit* password_edit_ = nullptr;
  ui::RichEdit* room_id_edit_ = nullptr;
  ui::Control* login_ing_tip_ = nullptr;
  ui::Label* login_error_tip_ = nullptr;
  ui::Control* register_ok_toast_ = nullptr;
  ui::Control* btn_login_ = nullptr;
  ui::Control* btn_register_ = nullptr;
  ui::Control* btn_cancel_ = nullptr;
};

// Opens the lobby, or brings an open one to the front.
void ShowLobby();

#endif  // APP_LOGIN_LOGIN_FORM_H_
