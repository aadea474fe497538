// The SDK login flow after the login window has an account and a token:
// starting the login, handling its result on the UI thread, the automatic
// relogin, kick-out, other-device notices, logout and quitting.
//
// Everything here runs on the UI thread (thread 0); the SDK binding
// delivers its results there.
#ifndef APP_LOGIN_LOGIN_FLOW_H_
#define APP_LOGIN_LOGIN_FLOW_H_

#include <functional>
#include <list>
#include <string>

#include "sdk/client_records.h"
#include "sdk/sdk_defines.h"

// Logout types, passed to the SDK and written to the "ExitWhy" switch.
enum LogoutType {
  kLogoutChangeAccount = 1,  // log-off from the lobby, failed relogin
  kLogoutKickout = 2,
  kLogoutAppExit = 3,        // quit, login window closed
  kLogoutRelogin = 4,
};

// The five hooks through which the login window follows the flow. The
// window sets them when it opens, as weak callbacks: once it is gone they
// do nothing but still count as set.
class LoginFlowCallbacks {
 public:
  typedef std::function<void(int error_code)> LoginErrorCallback;
  typedef std::function<void()> Callback;

  static LoginFlowCallbacks* GetInstance();

  void SetCallbacks(const LoginErrorCallback& on_login_error, const Callback& on_cancel_login,
                    const Callback& on_hide_window, const Callback& on_destroy_window,
                    const Callback& on_show_main_window);
  // Whether the login window has set all five.
  bool AllSet() const;

  void OnLoginError(int error_code);
  void OnCancelLogin();
  void OnHideWindow();
  void OnDestroyWindow();
  void OnShowMainWindow();

 private:
  LoginErrorCallback on_login_error_;
  Callback on_cancel_login_;
  Callback on_hide_window_;
  Callback on_destroy_window_;
  Callback on_show_main_window_;
};

// The login error reported when the SDK login could not be started at all
// (not a code of the SDK's).
const int kLoginResultNotStarted = -1;

// Called by the login window with the SDK account, token and room id text.
void StartLogin(const std::string& account, const std::string& token,
                const std::string& room_id);
void DoLogin(const std::string& account, const std::string& token, const std::string& room_id);
// The login window's cancel button: the SDK login runs on, its result
// decides what follows.
void CancelLogin();
// The link window's relink button.
void DoRelogin();
// Ends the session: |over| when the SDK session has already ended (kicked
// out), |logout_type| one of LogoutType. A second call while one is under
// way does nothing.
void DoLogout(bool over, int logout_type);
// Ends the UI loop, or, while a login is being cancelled, gives the login
// window back to the user.
void QuitApp();

// Result handlers (SDK results and global callbacks).
void OnLoginCallback(const vel::LoginRes& result);
void OnReLoginCallback(const vel::LoginRes& result);
void OnLoginResultUI(int result_code, bool relogin);
void OnLogoutCallback(vel::VELResCode result_code);
void OnKickoutCallback(const vel::KickoutRes& result);
void OnDisconnectCallback();
void OnMultispotLoginCallback(const vel::MultiSpotLoginRes& result);
void OnKickoutOtherClientCallback(const vel::KickOtherRes& result);

// Trims the log file and runs again on the misc thread in ten minutes.
void TrimUserLog();

#endif  // APP_LOGIN_LOGIN_FLOW_H_
