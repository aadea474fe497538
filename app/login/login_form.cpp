/*
 * Runs the sign-in window: it checks the typed account, password and room number, asks the lesson
 * service for the SDK account and hands that on to the login flow. The path runs from
 * CheckAndLogin through GetMyRoomInfo and HandleRoomInfoReply to LoginWithRoomInfo and StartLogin;
 * the flow answers through the hooks set by RegisterLoginCallbacks. The flag login_under_way_
 * spans this path and has to be cleared wherever an attempt ends with the window still in use.
 * Start-up switches can skip the web request, and a registration panel shares the account and
 * password boxes.
 */
#include "app/login/login_form.h"

#include <functional>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "gui/chatroom/meeting_frontpage.h"
#include "app/login/lesson_login.h"
#include "app/login/login_flow.h"
#include "app/login/login_session.h"
#include "app/main_thread.h"
#include "app/proxy/proxy_form.h"
#include "app/server_conf.h"
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/callback/weak_callback.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/string_number_conversions.h"
#include "base/util/string_printf.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "module/service/user_service.h"
#include "sdk/http_tool.h"
#include "ui/control/label.h"
#include "ui/core/box.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

const wchar_t LoginForm::kClassName[] = L"LoginForm";

namespace {

const wchar_t kLanguageEnglish[] = L"enus";

const int kAccountMaxLength = 32;
const int kNickNameMaxLength = 64;
const int kPasswordMaxLength = 128;
const int kRoomIdMaxLength = 20;
const size_t kMinRegisterPasswordBytes = 6;

// Demo-account registration replies with texts of the window's own.
const int kRegisterSucceeded = 200;
const int kRegisterBadAccount = 601;
const int kRegisterAccountExists = 602;
const int kRegisterNickNameTooLong = 603;

// SDK login results with texts of their own.
const int kResultWrongCredentials = 302;
const int kResultNetworkError = 415;
const int kResultLoggedInElsewhere = 417;

// Reasons for a relaunch (the ExitWhy switch).
const int kExitWhyKickout = 2;
const int kExitWhyRelogin = 4;
const int kExitWhyLoggedInElsewhere = 417;

std::string TrimmedText(ui::RichEdit* edit) {
  if (!edit)
    return std::string();
  std::string text = vbase::UTF16ToUTF8(edit->GetText());
  vbase::StringTrim(text);
  return text;
}

// Letters A-Z only: account names are ASCII, other characters stay.
void LowerAsciiLetters(std::string* text) {
  // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so the test cannot hit part of
  // one. "Li01" becomes "li01".
  for (char& c : *text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
}

// The relaunch reason's text; a reason that is not a number reads as 0.
std::wstring RelaunchReasonText(const std::wstring& exit_why, bool english) {
  // "2" gives the kick-out text and "417" the other-device text; "abc" or a number without a case
  // here ends in the default text, with 0 or that number in it.
  int32_t reason = 0;
  if (!vbase::WStringToInt(exit_why, &reason))
    reason = 0;
  switch (reason) {
    case kExitWhyKickout:
      return english ? L"You've been kicked out" : L"你已被踢出";
    case kExitWhyRelogin:
      return english ? L"Network connection has been disconnected" : L"网络连接已断开";
    case kExitWhyLoggedInElsewhere:
      return english ? L"You've logged in on other devices, please log in again"
                     : L"你在其他设备上登录过，请重新登录";
    default:
      return vbase::StringPrintf(english ? L"Login failure, error code: %d" : L"登录失败，错误码：%d",
                                 reason);
  }
}

bool IsPrintableAscii(wchar_t ch) { return ch >= 0x20 && ch <= 0x7E; }

}  // namespace

LRESULT LoginForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return vel_comp::WindowEx::HandleMessage(message, wparam, lparam);
}

void LoginForm::InitWindow() {
  english_ = GetCommandLineValue(kSwitchLanguage) == kLanguageEnglish;
  if (g_app_icon_id != 0)
    SetIcon(g_app_icon_id);
  SetTaskbarTitle(english_ ? L"Sign in" : L"登录");

  ui::Box* root = GetRoot();
  if (root) {
    // Both handlers sit on the root, where events of the child controls bubble up to them; Notify
    // has no branch for clicks and leaves them to OnClicked.
    root->AttachBubbledEvent(
        ui::kEventAll, vbase::BindWeakMember(&LoginForm::Notify, this, std::placeholders::_1));
    root->AttachBubbledEvent(
        ui::kEventClick, vbase::BindWeakMember(&LoginForm::OnClicked, this, std::placeholders::_1));
  }

  user_icon_ = FindControl(L"usericon");
  password_icon_ = FindControl(L"passwordicon");
  room_id_icon_ = FindControl(L"roomid_icon");
  // dynamic_cast gives null when the layout lacks the control or has another type under that name,
  // which is why later uses test for null.
  user_name_edit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"username"));
  nick_name_edit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"nickname"));
  password_edit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"password"));
  room_id_edit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"roomid"));
  login_ing_tip_ = FindControl(L"login_ing_tip");
  login_error_tip_ = dynamic_cast<ui::Label*>(FindControl(L"login_error_tip"));
  register_ok_toast_ = FindControl(L"register_ok_toast");
  btn_login_ = FindControl(L"btn_login");
  btn_register_ = FindControl(L"btn_register");
  btn_cancel_ = FindControl(L"btn_cancel");
  for (ui::RichEdit* edit : {user_name_edit_, password_edit_, room_id_edit_}) {
    if (edit)
      edit->SetNoSelOnKillFocus(true);
  }

  // A text change in this box runs ResetLoginUI through Notify, which hides the error tip; the
  // relaunch reason is shown afterwards so that it stays visible.
  if (user_name_edit_)
    user_name_edit_->SetText(GetCommandLineValue(kSwitchAccount));
  ApplyRelaunchReason();

  if (user_name_edit_)
    user_name_edit_->SetLimitText(kAccountMaxLength);
  if (nick_name_edit_)
    nick_name_edit_->SetLimitText(kNickNameMaxLength);
  if (password_edit_)
    password_edit_->SetLimitText(kPasswordMaxLength);
  if (room_id_edit_)
    room_id_edit_->SetLimitText(kRoomIdMaxLength);

  // The registration link stays in the layout, invisible and inert.
  if (ui::Control* register_account = FindControl(L"register_account")) {
    register_account->SetAlpha(0);
    register_account->Invalidate();
    register_account->SetEnabled(false);
  }

  // A login result that finds the hooks unset is taken as a closed window and ends the program, so
  // this comes before the switches below can start a login.
  RegisterLoginCallbacks();

  const std::wstring account_id = GetCommandLineValue(kSwitchAccid);
  const std::wstring token = GetCommandLineValue(kSwitchToken);
  const std::wstring room_id = GetCommandLineValue(kSwitchRoomId);
  const std::wstring role = GetCommandLineValue(kSwitchRole);
  // All four are needed; with one of them empty the window waits for the user as usual. The flag
  // is raised before the login starts, so a click on the button cannot start a second one beside
  // it.
  if (!account_id.empty() && !token.empty() && !room_id.empty() && !role.empty()) {
    login_under_way_ = true;
    LoginWithSwitches(account_id, token, role, room_id);
  }
}

// Shown once: the switch goes, so that only a new reason set by the login
// flow reaches the next relaunch.
void LoginForm::ApplyRelaunchReason() {
  const std::wstring exit_why = GetCommandLineValue(kSwitchExitWhy);
  if (exit_why.empty())
    return;
  ShowLoginTip(RelaunchReasonText(exit_why, english_));
  RemoveCommandLineValue(kSwitchExitWhy);
}

// DoLogout takes the windows down itself: with no login made it quits at once, with one under way
// or done it logs out of the SDK first.
LRESULT LoginForm::OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  DoLogout(false, kLogoutAppExit);
  handled = true;
  return 1;
}

void LoginForm::CheckAndLogin() {
  // One login at a time: a second click would send a second lesson login
  // and start a second SDK login over the first.
  if (login_under_way_)
    return;
  std::string account = TrimmedText(user_name_edit_);
  LowerAsciiLetters(&account);
  // The boxes are checked in order and the first empty one ends the attempt; its icon is disabled
  // to mark the field that needs attention.
  if (account.empty()) {
    SetControlEnabled(user_icon_, false);
    ShowLoginTip(L"帐号为空");
    return;
  }
  const std::string password = TrimmedText(password_edit_);
  if (password.empty()) {
    SetControlEnabled(password_icon_, false);
    ShowLoginTip(L"密码为空");
    return;
  }
  const std::string lesson_id = TrimmedText(room_id_edit_);
  if (lesson_id.empty()) {
    SetControlEnabled(room_id_icon_, false);
    ShowLoginTip(L"房间号为空");
    return;
  }
  SetControlEnabled(user_icon_, true);
  SetControlEnabled(password_icon_, true);
  SetControlEnabled(room_id_icon_, true);
  GetMyRoomInfo(account, password, lesson_id);
}

void LoginForm::ShowLoginTip(std::wstring text) {
  SetControlFadeVisible(login_ing_tip_, false);
  if (!login_error_tip_)
    return;
  login_error_tip_->SetText(text);
  login_error_tip_->SetFadeVisible(true);
}

// Also hides the error tip, so a caller with a message has to show it afterwards, as OnLoginError
// does.
void LoginForm::ResetLoginUI() {
  SetControlEnabled(user_icon_, true);
  SetControlEnabled(password_icon_, true);
  SetControlEnabled(user_name_edit_, true);
  SetControlEnabled(password_edit_, true);
  SetControlFadeVisible(login_ing_tip_, false);
  SetControlFadeVisible(login_error_tip_, false);
  SetControlFadeVisible(btn_login_, true);
  SetControlFadeVisible(btn_cancel_, false);
  SetControlEnabled(btn_cancel_, true);
}

// Clears the attempt, restores the controls and only then marks the icons and shows the text,
// since the reset would undo both. A code with no case of its own, such as 500, appears as a
// number in the general text.
void LoginForm::OnLoginError(int error_code) {
  login_under_way_ = false;
  ResetLoginUI();
  std::wstring text;
  switch (error_code) {
    case kResultWrongCredentials:
      SetControlEnabled(user_icon_, false);
      SetControlEnabled(password_icon_, false);
      text = L"用户名或密码错误，请重新输入";
      break;
    case kResultNetworkError:
      text = L"网络出现问题，请确认网络连接";
      break;
    case kResultLoggedInElsewhere:
      text = L"你在其他设备上登录过，请重新登录";
      break;
    case kLoginResultNotStarted:
      text = L"登录未能开始，请重新登录";
      break;
    default:
      text = vbase::StringPrintf(L"登录失败，错误码：%d", error_code);
      break;
  }
  ShowLoginTip(text);
}

// The hooks go in by position: error, cancel, hide, destroy, show main window. All are weak, even
// the last, which uses nothing of the window; it therefore has to be called before the window is
// destroyed.
void LoginForm::RegisterLoginCallbacks() {
  LoginFlowCallbacks::GetInstance()->SetCallbacks(
      ToWeakCallback([this](int error_code) { OnLoginError(error_code); }),
      ToWeakCallback([this]() {
        login_under_way_ = false;
        ResetLoginUI();
      }),
      ToWeakCallback([this]() {
        if (::IsWindow(GetHWND()))
          ::ShowWindow(GetHWND(), SW_HIDE);
      }),
      ToWeakCallback([this]() { ::DestroyWindow(GetHWND()); }),
      ToWeakCallback([]() { ShowLobby(); }));
}

void LoginForm::GetMyRoomInfo(const std::string& account, const std::string& password,
                              const std::string& lesson_id) {
  LoginSession* session = LoginSession::GetInstance();
  session->SetClassLessonId(lesson_id);
  const std::string url =
      BuildLessonLoginUrl(GetLessonServerAddress(), GetCommandLineValue(kSwitchLanguage));
  const std::string body =
      BuildLessonLoginBody(account, password, lesson_id, session->GetAccount());
  login_under_way_ = true;
  // The reply may come after the window has gone, so the lambda takes the weak flag along with the
  // pointer and only passes the pointer on. By then login_under_way_ is already set, however fast
  // the reply is.
  vel_http::HttpRequest request(
      url, body.c_str(), body.size(),
      [flag = GetWeakFlag(), form = this](bool success, int http_status,
                                          const std::string& reply) {
        HandleRoomInfoReply(flag, form, success, http_status, reply);
      });
  for (const auto& header : BuildLessonLoginHeaders(GetAppKey()))
    request.AddHeader(header.first, header.second);
  request.Post();
}

void LoginForm::OnGetMyRoomInfo(bool success, int http_status, const std::string& body) {
  HandleRoomInfoReply(GetWeakFlag(), this, success, http_status, body);
}

// Runs on the HTTP tool's thread: it never touches the window, which only
// the tasks it posts reach, and only while the window lives.
void LoginForm::HandleRoomInfoReply(const std::weak_ptr<vbase::WeakFlag>& flag, LoginForm* form,
                                    bool success, int http_status, const std::string& body) {
  const LessonLoginReply reply = ParseLessonLoginReply(success, http_status, body);
  if (!success || http_status != 200) {
    VLOG_ERR(L"Invoke get my room info error. Error code: {0}.") << http_status;
  } else if (reply.kind == LessonLoginReply::kRefused) {
    // As received: the log escapes what is not well-formed text.
    VLOG_ERR(L"Invoke get my room info error. Json rescode: {0}") << body;
    const std::wstring error = vbase::UTF8ToUTF16(reply.error);
    vbase::ThreadManager::PostTask(
        kThreadUI, vbase::WeakCallback<vbase::StdClosure>(
                       flag, [form, error]() { form->ShowLoginTip(error); }));
  }
  RoomLoginInfo info;
  info.login_form = form;
  if (reply.kind == LessonLoginReply::kAccepted) {
    info.room_id = reply.room_id;
    info.account_id = reply.account_id;
    info.token = reply.token;
    info.role = reply.role;
    info.room_id_text = reply.room_id_text;
  }
  // Posted for failures too: LoginWithRoomInfo is the step that clears login_under_way_ when the
  // room id is 0. Without it the login button would have no effect after a failed request.
  vbase::ThreadManager::PostTask(
      kThreadUI, vbase::WeakCallback<vbase::StdClosure>(
                     flag, [form, info]() { form->LoginWithRoomInfo(info); }));
}

void LoginForm::LoginWithRoomInfo(const RoomLoginInfo& info) {
  // Room id 0 marks an attempt with nothing to join, for example a reply whose room id is not a
  // number. Clearing the flag lets CheckAndLogin run again.
  if (info.room_id == 0 || LoginSession::GetInstance()->GetLoginStatus() == kLoginStatusLogin) {
    login_under_way_ = false;
    return;
  }
  std::string role = info.role;
  vbase::UpperString(role);
  LoginSession::GetInstance()->SetRole(role);
  // The numeric room id served only for the check above; the flow gets the id as text.
  StartLogin(info.account_id, info.token, info.room_id_text);
}

bool LoginForm::Notify(ui::EventArgs* event) {
  ui::Control* sender = event->sender;
  if (!sender)
    return true;
  const std::wstring name = sender->GetName();
  if (event->type == ui::kEventTextChange) {
    if (name == L"username") {
      // The old error and the old password belong to the account typed before, so both are
      // cleared.
      ResetLoginUI();
      if (password_edit_)
        password_edit_->SetText(L"");
    } else if (name == L"password") {
      FilterPasswordText();
    } else if (name == L"nickname") {
      SetControlFadeVisible(login_error_tip_, false);
      SetControlEnabled(FindControl(L"nick_name_icon"), true);
    }
  } else if (event->type == ui::kEventTab) {
    MoveFocusFrom(sender);
  } else if (event->type == ui::kEventReturn) {
    if (name == L"username" || name == L"nickname" || name == L"password") {
      // A visible nickname box means the registration panel is open, so Return registers instead
      // of signing in.
      if (nick_name_edit_ && nick_name_edit_->IsVisible()) {
        DoRegisterAccount();
        return true;
      }
      if (btn_login_)
        btn_login_->SetFocus();
      CheckAndLogin();
    }
  }
  return true;
}

bool LoginForm::OnClicked(ui::EventArgs* event) {
  if (!event->sender)
    return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"btn_login") {
    CheckAndLogin();
  } else if (name == L"btn_register") {
    DoRegisterAccount();
  } else if (name == L"btn_cancel") {
    // Disabled at once so that a second click sends no second cancel; ResetLoginUI enables it
    // again when the flow gives the window back or reports an error.
    SetControlEnabled(btn_cancel_, false);
    CancelLogin();
  } else if (name == L"proxy_setting") {
    vel_comp::WindowsManager::ShowOrActivate<ProxyForm>(ProxyForm::kClassName);
  }
  return true;
}

// Only the password length and the nickname are checked here: "12345" with 5 bytes is refused,
// "123456" goes on. A bad or taken account is left to the service, which answers 601 or 602.
void LoginForm::DoRegisterAccount() {
  // One registration at a time: Return in a box still reaches here while
  // the button is disabled.
  if (btn_register_ && !btn_register_->IsEnabled())
    return;
  const std::string account = TrimmedText(user_name_edit_);
  const std::string password = TrimmedText(password_edit_);
  const std::string nickname = TrimmedText(nick_name_edit_);
  if (password.size() < kMinRegisterPasswordBytes || password.size() > static_cast<size_t>(kPasswordMaxLength)) {
    ShowLoginTip(L"密码为6~128位字母或者数字组合");
    return;
  }
  if (nickname.empty()) {
    ShowLoginTip(L"昵称为汉字、字母或数字的组合");
    return;
  }
  // The disabled button doubles as the flag tested at the top; OnRegisterAccount enables it after
  // a failure, SwitchToLoginPanel after a success.
  SetControlEnabled(btn_register_, false);
  SetControlFadeVisible(btn_login_, false);
  // The server keeps the digest; the typed password never leaves the machine.
  vel_comp::UserService::GetInstance()->CreateDemoUser(
      account, GetStringMd5(password), nickname,
      ToWeakCallback([this](int res, const std::string& err_msg) { OnRegisterAccount(res, err_msg); }));
}

void LoginForm::OnRegisterAccount(int res, const std::string& err_msg) {
  if (res == kRegisterSucceeded) {
    SetControlFadeVisible(register_ok_toast_, true);
    // The toast stays for 2,000,000 microseconds, which is 2 seconds, and the panel changes at 2.5
    // seconds, half a second after the toast starts to fade. The register button stays disabled
    // until then, so the same account is not sent twice.
    vbase::ThreadManager::PostDelayedTaskToCurrentThread(
        ToWeakCallback([this]() { SetControlFadeVisible(register_ok_toast_, false); }),
        vbase::TimeDelta::FromMicroseconds(2000000));
    vbase::ThreadManager::PostDelayedTaskToCurrentThread(ToWeakCallback([this]() { SwitchToLoginPanel(); }),
                                                         vbase::TimeDelta::FromMicroseconds(2500000));
    return;
  }
  std::wstring text;
  switch (res) {
    case kRegisterBadAccount:
      text = L"帐号为6~32位字母或者数字组合";
      break;
    case kRegisterAccountExists:
      text = L"此帐号已存在";
      break;
    case kRegisterNickNameTooLong:
      text = L"输入昵称超长";
      break;
    default:
      text = vbase::UTF8ToUTF16(err_msg);
      break;
  }
  ShowLoginTip(text);
  SetControlEnabled(btn_register_, true);
}

void LoginForm::SwitchToLoginPanel() {
  SetTaskbarTitle(L"登录");
  if (ui::Control* enter_panel = FindControl(L"enter_panel"))
    enter_panel->SetBkImage(L"user_password.png");
  SetControlFadeVisible(FindControl(L"nick_name_panel"), false);
  SetControlFadeVisible(FindControl(L"enter_login"), false);
  SetControlFadeVisible(FindControl(L"register_account"), true);
  // Enabled before it is hidden, or the next registration would be stopped by the check at the top
  // of DoRegisterAccount.
  SetControlEnabled(btn_register_, true);
  SetControlFadeVisible(btn_register_, false);
  SetControlFadeVisible(btn_login_, true);
}

// Only printable ASCII may be typed into the password box; the filtered
// text is written back without handling its own change event again.
void LoginForm::FilterPasswordText() {
  if (filtering_password_ || !password_edit_)
    return;
  const std::wstring text = password_edit_->GetText();
  std::wstring kept;
  for (wchar_t ch : text) {
    if (IsPrintableAscii(ch))
      kept.push_back(ch);
  }
  // Characters are only left out, so comparing lengths is enough: "ab你c" has 4 characters and
  // "abc" is kept with 3, so the text is written back and the caret goes to position 3, the end.
  const bool dropped = kept.size() != text.size();
  if (dropped) {
    // SetText changes the box and so raises the event that leads here; the flag turns that inner
    // call away, which would otherwise take the branch below, hide the tip and enable the icon.
    filtering_password_ = true;
    password_edit_->SetText(kept);
    password_edit_->SetSel(static_cast<long>(kept.size()), static_cast<long>(kept.size()));
    filtering_password_ = false;
    ShowLoginTip(L"密码不能含有中文字符");
    SetControlEnabled(password_icon_, false);
  } else {
    SetControlFadeVisible(login_error_tip_, false);
    SetControlEnabled(password_icon_, true);
  }
}

// Tab goes round the boxes: account, nickname when visible, password, room number, account. With
// the nickname box hidden, account leads straight to password. Any other sender leaves the focus
// alone.
void LoginForm::MoveFocusFrom(ui::Control* sender) {
  ui::RichEdit* next = nullptr;
  if (sender == user_name_edit_) {
    next = nick_name_edit_ && nick_name_edit_->IsVisible() ? nick_name_edit_ : password_edit_;
  } else if (sender == password_edit_) {
    next = room_id_edit_;
  } else if (sender == nick_name_edit_) {
    next = password_edit_;
  } else if (sender == room_id_edit_) {
    next = user_name_edit_;
  }
  if (!next)
    return;
  next->SelectAll();
  next->SetFocus();
}

// Does nothing for a null control, so a layout without it still works.
void LoginForm::SetControlEnabled(ui::Control* control, bool enabled) {
  if (control)
    control->SetEnabled(enabled);
}

void LoginForm::SetControlFadeVisible(ui::Control* control, bool visible) {
  if (control)
    control->SetFadeVisible(visible);
}

void ShowLobby() {
  vel_comp::WindowsManager::ShowOrActivate<vel_chatroom::MeetingFrontpage>(
      vel_chatroom::MeetingFrontpage::kClassName);
}
