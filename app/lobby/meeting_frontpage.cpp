/*
 * Fills the lobby from the login session and turns its two ways out into logouts. InitWindow
 * copies the lesson, room, account and role into labels once, so later session changes do not
 * show. Closing the window and logging off both end in DoLogout; they differ in the reason passed
 * and in the switches that LogOff leaves for the relaunch.
 */
#include "app/lobby/meeting_frontpage.h"

#include <functional>

#include "app/command_line.h"
#include "app/login/login_flow.h"
#include "app/login/login_session.h"
#include "app/main_thread.h"
#include "base/callback/weak_callback.h"
#include "base/util/unicode_conversion.h"
#include "ui/control/label.h"
#include "ui/core/box.h"
#include "ui/core/event_args.h"

namespace vel_chatroom {

const wchar_t MeetingFrontpage::kClassName[] = L"MeetingFrontpage";

namespace {

std::wstring RoleText(const std::string& role, bool english) {
  // The comparison is exact and expects upper case; an unknown role is shown as received.
  if (role == "TEACHER")
    return english ? L"Teacher" : L"老师";
  if (role == "STUDENT")
    return english ? L"Student" : L"学生";
  return vbase::UTF8ToUTF16(role);
}

}  // namespace

void MeetingFrontpage::InitWindow() {
  const bool english = GetCommandLineValue(kSwitchLanguage) == L"enus";
  if (g_app_icon_id != 0)
    SetIcon(g_app_icon_id);
  SetTaskbarTitle(english ? L"Velmora Classroom" : L"Velmora 课堂");
  if (ui::Box* root = GetRoot()) {
    root->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&MeetingFrontpage::OnClicked,
                                                                    this, std::placeholders::_1));
  }
  LoginSession* session = LoginSession::GetInstance();
  SetLabelText(L"lesson_id", vbase::UTF8ToUTF16(session->GetClassLessonId()));
  SetLabelText(L"room_id", vbase::UTF8ToUTF16(session->GetRoomId()));
  SetLabelText(L"account", vbase::UTF8ToUTF16(session->GetAccount()));
  SetLabelText(L"role", RoleText(session->GetRole(), english));
}

LRESULT MeetingFrontpage::OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  DoLogout(false, kLogoutAppExit);
  // Reported as handled without calling the base class, which leaves the shutdown to DoLogout.
  handled = true;
  return 1;
}

void MeetingFrontpage::LogOff() {
  // Both switches are set before the logout starts, because RunApplication reads them once the UI
  // loop has ended.
  SetCommandLineValue(kSwitchRestart, L"true");
  SetCommandLineValue(kSwitchAccount, vbase::UTF8ToUTF16(LoginSession::GetInstance()->GetAccount()));
  DoLogout(false, kLogoutChangeAccount);
}

bool MeetingFrontpage::OnClicked(ui::EventArgs* event) {
  if (event->sender && event->sender->GetName() == L"btn_logout")
    LogOff();
  return true;
}

void MeetingFrontpage::SetLabelText(const wchar_t* name, const std::wstring& text) {
  // A control that the skin lacks, or that is not a label, is skipped.
  if (ui::Label* label = dynamic_cast<ui::Label*>(FindControl(name)))
    label->SetText(text);
}

}  // namespace vel_chatroom
