/*
 * Drives the SDK session from the first login to the end of the program, with the status in
 * LoginSession as the state that decides what happens next. StartLogin stores the account and
 * calls the backend; the result comes back through OnLoginCallback, is posted to the UI thread and
 * there opens the lobby, reports an error or completes a cancel. A relogin takes a similar path
 * with its own outcomes. DoLogout leads to QuitApp, either at once or after the SDK has answered
 * the logout. The login window is reached through LoginFlowCallbacks, the SDK's login calls
 * through a replaceable backend.
 */
#include "app/login/login_flow.h"

#include <windows.h>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/link/link_form.h"
#include "app/login/login_flow_backend.h"
#include "app/login/login_session.h"
#include "app/server_conf.h"
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/file/app_version.h"
#include "base/file/file_util.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/string_number_conversions.h"
#include "base/util/unicode_conversion.h"
#include "module/audio/audio_manager.h"
#include "module/service/mute_black_service.h"
#include "module/service/session_list_manager.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"

namespace {

const int kLoginStepCompleted = 3;
const int kReloginNetworkCodes[] = {408, vel::kVELResConnectionError};

const vbase::TimeDelta kFirstLogTrimDelay = vbase::TimeDelta::FromSeconds(60);
const vbase::TimeDelta kLogTrimInterval = vbase::TimeDelta::FromSeconds(600);

LoginSession* Session() { return LoginSession::GetInstance(); }

// The user data folder of the account and its image and audio folders.
void CreateUserFolders() {
  // The folder is derived from the session's account, so SetLoginInfo has to run first.
  std::wstring user_dir = GetUserAppDataDir(Session()->GetAccount());
  if (user_dir.empty())
    return;
  vbase::CreateDirectoryRecursively(user_dir.c_str());
  vbase::CreateDirectoryRecursively((user_dir + kUserImageFolderName).c_str());
  vbase::CreateDirectoryRecursively((user_dir + kUserAudioFolderName).c_str());
}

// Runs after CreateUserFolders, so that the folder for log.txt has been created when the file is
// set.
void InitUserLog() {
  LogFile* log = LogFile::GetInstance();
  log->SetLogLevel(Session()->GetLogLevel());
  // Without a user folder the log would land in the working directory.
  std::wstring user_dir = GetUserAppDataDir(Session()->GetAccount());
  if (!user_dir.empty())
    log->SetLogFile(user_dir + L"log.txt");
}

// The session list receives other-device notices once it exists; until
// then they are dropped.
void OnMultispotChangeUI(bool online, const std::list<vel::OtherClientPres>& clients) {
  if (vel_comp::SessionListView* list = vel_ui::SessionListManager::GetInstance()->session_list())
    list->OnMultispotChange(online, clients);
}

void OnLoginSucceeded() {
  VLOG_APP(L"-----{0} account login-----") << Session()->GetAccount();
  vel_comp::AudioManager::GetInstance()->InitAudio(vbase::UTF16ToUTF8(GetCurrentUserDataDir()));
  vel_comp::TeamService::GetInstance()->QueryAllTeamInfo();
  // Its creation loads the signed-in user's mute and black lists.
  vel_comp::MuteBlackService::GetInstance();
  vbase::ThreadManager::PostDelayedTask(kThreadGlobalMisc, &TrimUserLog, kFirstLogTrimDelay);
}

void SdkLogout(int logout_type) {
  VLOG_APP(L"-----logout begin {0}-----") << logout_type;
  GetLoginFlowBackend()->Logout(logout_type, &OnLogoutCallback);
}

// Leaves word for the login window of the next start, which fills in the account and shows the
// reason once. The reason travels as decimal text: kLogoutKickout gives "2", which
// RelaunchReasonText in the login window turns into the kick-out message.
void SetRelaunchSwitches(const std::wstring& exit_why) {
  SetCommandLineValue(kSwitchRestart, L"true");
  SetCommandLineValue(kSwitchAccount, vbase::UTF8ToUTF16(Session()->GetAccount()));
  SetCommandLineValue(kSwitchExitWhy, exit_why);
}

bool IsNetworkCode(int code) {
  for (int network_code : kReloginNetworkCodes) {
    if (code == network_code)
      return true;
  }
  return false;
}

// A relogin ends in one of three ways: success restores the linked state, a code from
// kReloginNetworkCodes keeps the program running with the link window open for another try, and
// any other code ends the session and leaves its number as the reason for the relaunch.
void OnReloginResultUI(int result_code) {
  VLOG_APP(L"-----relogin end {0}-----") << result_code;
  if (result_code == vel::kVELResSuccess) {
    Session()->SetLoginStatus(kLoginStatusSuccess);
    Session()->SetLinked(true);
  } else if (IsNetworkCode(result_code)) {
    Session()->SetLoginStatus(kLoginStatusNone);
    Session()->SetLinked(false);
    GetLoginFlowBackend()->ShowLinkForm();
  } else {
    // With kLoginStatusNone as the old status, DoLogout goes straight to QuitApp and makes no SDK
    // logout. The switches are written here because DoLogout writes none when |over| is false.
    Session()->SetLoginStatus(kLoginStatusNone);
    SetRelaunchSwitches(vbase::IntToWString(result_code));
    DoLogout(false, kLogoutChangeAccount);
  }
}

void OnFirstLoginResultUI(int result_code) {
  VLOG_APP(L"-----login end {0}-----") << result_code;
  const int status_after =
      result_code == vel::kVELResSuccess ? kLoginStatusSuccess : kLoginStatusNone;
  LoginFlowCallbacks* callbacks = LoginFlowCallbacks::GetInstance();
  // Without the hooks there is no window to report to, so the program ends. The status is set
  // first because DoLogout decides by it: after a success it logs out of the SDK, after a failure
  // it quits at once.
  if (!callbacks->AllSet()) {
    VLOG_APP(L"login form has been closed");
    Session()->SetLoginStatus(status_after);
    DoLogout(false, kLogoutAppExit);
    return;
  }
  // Until here the status is the one from before the result: kLoginStatusLogin in the plain case,
  // kLoginStatusCancel when the user pressed cancel meanwhile. It is overwritten only after this
  // check, or the cancel would be lost.
  if (Session()->GetLoginStatus() == kLoginStatusCancel) {
    VLOG_APP(L"-----login cancel end-----");
    // After a success there is a session to end first; OnLogoutCallback then calls QuitApp. The
    // status stays kLoginStatusCancel on both ways, so QuitApp gives the login window back instead
    // of ending the program.
    if (result_code == vel::kVELResSuccess)
      SdkLogout(kLogoutChangeAccount);
    else
      QuitApp();
    return;
  }
  Session()->SetLoginStatus(status_after);
  if (result_code == vel::kVELResSuccess) {
    // The order matters: the hooks are weak callbacks of the login window, so OnShowMainWindow
    // would do nothing once that window is gone. The services are started while the login window
    // is hidden, and the lobby opens after them.
    callbacks->OnHideWindow();
    OnLoginSucceeded();
    callbacks->OnShowMainWindow();
    callbacks->OnDestroyWindow();
  } else {
    callbacks->OnLoginError(result_code);
  }
}

// The SDK reports every login step with 200; only the completed step counts.
bool IsIntermediateStep(const vel::LoginRes& result) {
  return result.res_code == vel::kVELResSuccess && result.login_step != kLoginStepCompleted;
}

// The real backend: the SDK binding, the UI loop and the windows manager.
class SdkLoginFlowBackend : public LoginFlowBackend {
 public:
  bool Login(const std::string& app_key, const std::string& account, const std::string& token,
             const vel::Client::LoginCallback& callback) override {
    return vel::Client::Login(app_key, account, token, callback);
  }
  void Relogin() override { vel::Client::Relogin(); }
  void Logout(int logout_type, const vel::Client::LogoutCallback& callback) override {
    vel::Client::Logout(logout_type, callback);
  }
  void QuitMessageLoop() override { ::PostQuitMessage(0); }
  void DestroyAllWindows() override;
  void ShowLinkForm() override { vel_comp::LinkForm::ShowLinkForm(); }
};

void SdkLoginFlowBackend::DestroyAllWindows() {
  vel_comp::WindowsManager::GetInstance()->DestroyAllWindows();
}

LoginFlowBackend*& BackendOverride() {
  static LoginFlowBackend* backend = nullptr;
  return backend;
}

}  // namespace

LoginFlowBackend* GetLoginFlowBackend() {
  static SdkLoginFlowBackend real_backend;
  LoginFlowBackend* backend = BackendOverride();
  return backend ? backend : &real_backend;
}

void SetLoginFlowBackendForTesting(LoginFlowBackend* backend) { BackendOverride() = backend; }

LoginFlowCallbacks* LoginFlowCallbacks::GetInstance() {
  static LoginFlowCallbacks instance;
  return &instance;
}

void LoginFlowCallbacks::SetCallbacks(const LoginErrorCallback& on_login_error,
                                      const Callback& on_cancel_login,
                                      const Callback& on_hide_window,
                                      const Callback& on_destroy_window,
                                      const Callback& on_show_main_window) {
  on_login_error_ = on_login_error;
  on_cancel_login_ = on_cancel_login;
  on_hide_window_ = on_hide_window;
  on_destroy_window_ = on_destroy_window;
  on_show_main_window_ = on_show_main_window;
}

bool LoginFlowCallbacks::AllSet() const {
  return on_login_error_ && on_cancel_login_ && on_hide_window_ && on_destroy_window_ &&
         on_show_main_window_;
}

void LoginFlowCallbacks::OnLoginError(int error_code) {
  if (on_login_error_)
    on_login_error_(error_code);
}

void LoginFlowCallbacks::OnCancelLogin() {
  if (on_cancel_login_)
    on_cancel_login_();
}

void LoginFlowCallbacks::OnHideWindow() {
  if (on_hide_window_)
    on_hide_window_();
}

void LoginFlowCallbacks::OnDestroyWindow() {
  if (on_destroy_window_)
    on_destroy_window_();
}

void LoginFlowCallbacks::OnShowMainWindow() {
  if (on_show_main_window_)
    on_show_main_window_();
}

void StartLogin(const std::string& account, const std::string& token,
                const std::string& room_id) {
  DoLogin(account, token, room_id);
}

// The session is filled before the rest because the folders, the log and the SDK call all read the
// account back from it.
void DoLogin(const std::string& account, const std::string& token, const std::string& room_id) {
  LoginSession* session = Session();
  session->SetLoginStatus(kLoginStatusLogin);
  session->SetLoginInfo(account, token, room_id);
  CreateUserFolders();
  InitUserLog();

  int version = 0;
  std::wstring version_flag;
  ReadAppVersion(version, version_flag);
  VLOG_APP(L"App Version {0}") << version;
  VLOG_APP(L"Account {0}") << session->GetAccount();
  VLOG_APP(L"UI ThreadId {0}") << static_cast<int64_t>(::GetCurrentThreadId());
  VLOG_APP(L"-----login begin-----");
  VLOG_APP(L"acc_id {0}") << session->GetAccount();
  // The token and the application key stay out of the log.
  // The service sends the friend list right after the sign-in: the user
  // service listens for it from its creation on.
  vel_comp::UserService::GetInstance();
  if (!GetLoginFlowBackend()->Login(GetAppKey(), session->GetAccount(), session->GetToken(),
                                    &OnLoginCallback)) {
    // No result will ever come (an empty account or token, or an SDK
    // without the login): a failed login, so the window is usable again.
    VLOG_ERR(L"-----login not started-----");
    session->SetLoginStatus(kLoginStatusNone);
    LoginFlowCallbacks::GetInstance()->OnLoginError(kLoginResultNotStarted);
  }
}

void OnLoginCallback(const vel::LoginRes& result) {
  VLOG_APP(L"OnLoginCallback: {0} - {1}") << result.login_step << result.res_code;
  if (IsIntermediateStep(result))
    return;
  const int code = result.res_code;
  // The task may run after this function has returned, so it takes the code by value and not the
  // SDK's result.
  vbase::ThreadManager::PostTask(kThreadUI, [code]() { OnLoginResultUI(code, false); });
  if (code == vel::kVELResSuccess && !result.other_clients.empty()) {
    std::list<vel::OtherClientPres> clients = result.other_clients;
    vbase::ThreadManager::PostTask(kThreadUI,
                                   [clients]() { OnMultispotChangeUI(true, clients); });
  }
}

void OnReLoginCallback(const vel::LoginRes& result) {
  VLOG_APP(L"OnReLoginCallback: {0} - {1}") << result.login_step << result.res_code;
  if (IsIntermediateStep(result))
    return;
  const int code = result.res_code;
  vbase::ThreadManager::PostTask(kThreadUI, [code]() { OnLoginResultUI(code, true); });
}

void OnLoginResultUI(int result_code, bool relogin) {
  if (relogin)
    OnReloginResultUI(result_code);
  else
    OnFirstLoginResultUI(result_code);
}

void CancelLogin() {
  Session()->SetLoginStatus(kLoginStatusCancel);
  VLOG_APP(L"-----login cancel begin-----");
}

void DoRelogin() {
  Session()->SetLoginStatus(kLoginStatusLogin);
  VLOG_APP(L"-----relogin begin-----");
  GetLoginFlowBackend()->Relogin();
}

// Three ways lead out. With no login made (kLoginStatusNone) it quits at once; with a live session
// it asks the SDK to log out, and OnLogoutCallback quits later; with |over| true it skips the SDK
// and quits. A kick-out after a successful login thus writes "2" and the account to the switches,
// then quits.
void DoLogout(bool over, int logout_type) {
  VLOG_APP(L"DoLogout: {0} {1}") << (over ? 1 : 0) << logout_type;
  LoginSession* session = Session();
  if (session->GetLoginStatus() == kLoginStatusLogout)
    return;
  const int old_status = session->GetLoginStatus();
  // Set before the windows go, so that a DoLogout call coming from a closing window returns at the
  // check above. It also replaces a pending kLoginStatusCancel, so QuitApp then ends the loop.
  session->SetLoginStatus(kLoginStatusLogout);
  GetLoginFlowBackend()->DestroyAllWindows();

  if (old_status == kLoginStatusNone) {
    QuitApp();
  } else if (!over) {
    SdkLogout(logout_type);
  } else {
    // Only these two types leave a reason for the next start; with the others the switches stay as
    // they were.
    if (logout_type == kLogoutKickout || logout_type == kLogoutRelogin)
      SetRelaunchSwitches(vbase::IntToWString(logout_type));
    QuitApp();
  }
}

void OnLogoutCallback(vel::VELResCode result_code) {
  VLOG_APP(L"OnLogoutCallback: {0}") << result_code;
  VLOG_APP(L"-----logout end-----");
  QuitApp();
}

void QuitApp() {
  LoginSession* session = Session();
  // Cancel is the one status that keeps the program running. It is reset before the hook runs, so
  // the window gets control back with no login recorded.
  if (session->GetLoginStatus() == kLoginStatusCancel) {
    session->SetLoginStatus(kLoginStatusNone);
    LoginFlowCallbacks::GetInstance()->OnCancelLogin();
    return;
  }
  GetLoginFlowBackend()->QuitMessageLoop();
  VLOG_APP(L"-----{0} account logout-----") << session->GetAccount();
}

// The session has already been ended from outside, hence |over| true and no logout call to the
// SDK.
void OnKickoutCallback(const vel::KickoutRes& result) {
  VLOG_APP(L"OnKickoutCallback: {0} - {1}") << result.client_type << result.kick_reason;
  DoLogout(true, kLogoutKickout);
}

void OnDisconnectCallback() {
  VLOG_APP(L"OnDisconnectCallback");
  // Down until a relogin succeeds: what fails meanwhile is the link's doing.
  Session()->SetLinked(false);
}

void OnMultispotLoginCallback(const vel::MultiSpotLoginRes& result) {
  VLOG_APP(L"OnMultispotLoginCallback: {0} - {1}")
      << result.notify_type << static_cast<int64_t>(result.other_clients.size());
  if (result.other_clients.empty())
    return;
  const bool online = result.notify_type == 2;
  std::list<vel::OtherClientPres> clients = result.other_clients;
  vbase::ThreadManager::PostTask(kThreadUI,
                                 [online, clients]() { OnMultispotChangeUI(online, clients); });
}

void OnKickoutOtherClientCallback(const vel::KickOtherRes& result) {
  // The session list takes the kicked devices once it exists.
  if (result.res_code != vel::kVELResSuccess || result.device_ids.empty()) return;
  if (vel_comp::SessionListView* list = vel_ui::SessionListManager::GetInstance()->session_list())
    list->OnMultispotKickout(result.device_ids);
}

void TrimUserLog() {
  LogFile::GetInstance()->TrimToLimit();
  // Posted again only after the trim is done, so the 600 seconds count from its end.
  vbase::ThreadManager::PostDelayedTask(kThreadGlobalMisc, &TrimUserLog, kLogTrimInterval);
}
