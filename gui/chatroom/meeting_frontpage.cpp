/*
 * Runs the lobby window between login and classroom. InitWindow fills the header and at once
 * enters the room held by the login session: a teacher's classroom window opens directly, other
 * roles first request a video room and get the window when the answer arrives. The lobby is then
 * hidden and not closed, because closing it ends the session: OnClose closes the classrooms, waits
 * for them and lets Leave log out. It also passes room commands to the open classroom and posts
 * the lesson report, whose answer closes the lobby.
 */
#include "gui/chatroom/meeting_frontpage.h"

#include <shellapi.h>

#include <functional>
#include <mutex>

#include <json/json.h>

#include "app/about/about_form.h"
#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/login/lesson_login.h"
#include "app/login/login_flow.h"
#include "app/login/login_session.h"
#include "app/main_thread.h"
#include "app/modal_wnd/msgbox.h"
#include "app/server_conf.h"
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/string_number_conversions.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/chatroom/create_signal_form.h"
#include "gui/video/multi_rts_replay.h"
#include "module/service/photo_service.h"
#include "module/service/user_service.h"
#include "module/video/video_manager.h"
#include "sdk/http_tool.h"
#include "ui/control/label.h"
#include "ui/control/menu.h"
#include "ui/core/box.h"

namespace vel_chatroom {

const wchar_t MeetingFrontpage::kClassName[] = L"MeetingFrontpage";
const char MeetingFrontpage::kVChatCustomInfo[] = "custom_info";

namespace {

const char kLessonReportPath[] = "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?win_lesson_callback=1";
const char kTeacherRole[] = "TEACHER";
// The close code that OnClose compares with its wparam. It turns the logout into a change of
// account; any other code ends the program.
const int kCloseRelogin = 101;
// The teacher's lobby stays a moment longer, while the classroom appears.
const int64_t kTeacherLobbyHideDelayUs = 970000;
const int64_t kLeaveDelayUs = 2000000;

// Read from the command line at each call. Any value but exactly "enus", also a missing one, gives
// the Chinese texts.
bool IsEnglish() { return GetCommandLineValue(kSwitchLanguage) == L"enus"; }

std::string WriteCompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // With an empty indentation JsonCpp writes the whole value on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// The digits before the first other character; 0 for none.
uint64_t LeadingNumber(const std::wstring& text) {
  // Text such as "204a" gives 204. Since 0 stands for no digits, callers can use it as the sign of
  // an unusable room number.
  uint64_t value = 0;
  vbase::ParseUint64W(text, &value);
  return value;
}

// Guards the replaceable shell below, which is set on one thread and read on the misc thread.
// Being local statics, both objects are built on first use, whichever thread comes first.
std::mutex& FolderShellMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<bool(const std::wstring&)>& FolderShellForTesting() {
  static std::function<bool(const std::wstring&)> shell;
  return shell;
}

// Opens a folder in the shell (on the misc thread); whether it was opened.
bool OpenFolderInShell(const std::wstring& dir) {
  {
    // Held while the replacement runs, so the replacement must not call SetFolderShellForTesting:
    // a std::mutex cannot be locked twice by one thread. The block ends before the real shell is
    // called.
    std::lock_guard<std::mutex> guard(FolderShellMutex());
    if (FolderShellForTesting())
      return FolderShellForTesting()(dir);
  }
  HINSTANCE result = ::ShellExecuteW(nullptr, L"open", dir.c_str(), nullptr, nullptr, SW_SHOW);
  // ShellExecute reports success by a value above 32; smaller ones are error codes and not
  // handles.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace

// An empty function brings back the real shell, because OpenFolderInShell tests whether one is
// set.
void MeetingFrontpage::SetFolderShellForTesting(
    const std::function<bool(const std::wstring&)>& shell) {
  std::lock_guard<std::mutex> guard(FolderShellMutex());
  FolderShellForTesting() = shell;
}

void MeetingFrontpage::InitWindow() {
  if (g_app_icon_id != 0)
    SetIcon(g_app_icon_id);
  SetTaskbarTitle(IsEnglish() ? L"Velmora Classroom" : L"Velmora 课堂");
  // One handler on the root receives the clicks that bubble up from the controls and tells them
  // apart by name.
  GetRoot()->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&MeetingFrontpage::OnClicked,
                                                                      this, std::placeholders::_1));
  LoginSession* session = LoginSession::GetInstance();
  room_id_edit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"edit_room_id"));
  if (room_id_edit_) {
    room_id_edit_->SetText(vbase::UTF8ToUTF16(session->GetRoomId()));
    // The room is fixed by the login, so the number can be seen but not changed here.
    room_id_edit_->SetReadOnly(true);
  }
  room_name_edit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"edit_room_name"));
  if (room_name_edit_) {
    room_name_edit_->SetAlpha(0);
    room_name_edit_->SetEnabled(false);
  }
  for (const wchar_t* name : {L"create_room", L"lbl_room_name"}) {
    if (ui::Control* control = FindControl(name))
      control->SetFadeVisible(false);
  }
  if (ui::Control* h0 = FindControl(L"h0"))
    h0->SetAlpha(0);
  FillHeader();
  if (ui::Control* menu = FindControl(L"menu_button")) {
    menu->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&MeetingFrontpage::OnMenuButtonClicked,
                                                            this, std::placeholders::_1));
  }
  const std::string account = session->GetAccount();
  unregister_callbacks_.push_back(vel_ui::UserHelper::RegUserInfoChange(
      ToWeakCallback([this, account](const std::list<vel::UserNameCard>& cards) {
        for (const vel::UserNameCard& card : cards) {
          // Only the card's id is folded to lower case, so the session's account has to be in
          // lower case to match: a card "AB12" belongs to the account "ab12". One match is enough,
          // as FillHeader reads picture and name anew.
          std::string id = card.GetAccId();
          for (char& c : id) {
            if (c >= 'A' && c <= 'Z')
              c = static_cast<char>(c - 'A' + 'a');
          }
          if (id == account) {
            FillHeader();
            break;
          }
        }
      })));
  unregister_callbacks_.push_back(vel_ui::PhotoHelper::RegPhotoReady(ToWeakCallback(
      [this, account](PhotoType type, const std::string& id, const std::wstring& path) {
        if (type == kPhotoTypeUser && id == account)
          SetHeaderImage(path);
      })));
  // Comes last, when the controls and callbacks are in place, because it may open a classroom
  // window before it returns.
  EnterClassroom(static_cast<int64_t>(LeadingNumber(vbase::UTF8ToUTF16(session->GetRoomId()))));
}

void MeetingFrontpage::FillHeader() {
  const std::string account = LoginSession::GetInstance()->GetAccount();
  SetHeaderImage(vel_ui::PhotoHelper::GetUserPhoto(account));
  if (auto* name = dynamic_cast<ui::Label*>(FindControl(L"name")))
    name->SetText(vel_ui::UserHelper::GetUserName(account, false));
}

void MeetingFrontpage::SetHeaderImage(const std::wstring& path) {
  ui::Control* header = FindControl(L"header_image");
  // An empty path leaves the picture that is already shown.
  if (!header || path.empty())
    return;
  header->SetBkImage(path);
  // With an automatic width or height the new picture can change the control's size, so the layout
  // above it is arranged again. With a fixed size a repaint is enough.
  if (header->GetFixedWidth() == ui::kSizeAuto || header->GetFixedHeight() == ui::kSizeAuto)
    header->ArrangeAncestor();
  else
    header->Invalidate();
}

// Allows one classroom at a time, counting both an open window and a room still being created.
bool MeetingFrontpage::CanEnterRoom() {
  return vel_comp::WindowsManager::GetAllChatroomForms().empty() && !room_creating_;
}

void MeetingFrontpage::ShowTip(const std::wstring& content_zh, const std::wstring& content_en) {
  if (IsEnglish())
    ShowMsgBox(GetHWND(), content_en, L"Tips", L"Yes", L"", MsgBoxCallback());
  else
    ShowMsgBox(GetHWND(), content_zh, L"提示", L"确定", L"", MsgBoxCallback());
}

void MeetingFrontpage::OpenClassroomWindow(int64_t room_id) {
  auto* form = new ChatroomForm(room_id);
  if (!form->Create(nullptr, ChatroomForm::kClassName,
                    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, false)) {
    delete form;  // refused by the windows manager: no native window was made
    return;
  }
  // Asked for only after Create has succeeded, when the form has its native window.
  form->RequestEnter(room_id);
}

void MeetingFrontpage::EnterClassroom(int64_t room_id) {
  if (!CanEnterRoom()) {
    ShowTip(L"已存在正在进行的会话", L"There has been an ongoing conversation");
    return;
  }
  // The role has to match exactly. A teacher's window does not wait for a video room to be
  // requested here; all other roles go through CreateVChatRoom.
  if (LoginSession::GetInstance()->GetRole() == kTeacherRole) {
    OpenClassroomWindow(room_id);
    // Just under a second later the lobby may be gone: the weak callback covers the object, the
    // IsWindow check the native window.
    vbase::ThreadManager::PostRepeatedTask(kThreadUI, ToWeakCallback([this] {
                                             if (::IsWindow(GetHWND()))
                                               ::ShowWindow(GetHWND(), SW_HIDE);
                                           }),
                                           vbase::TimeDelta::FromMicroseconds(kTeacherLobbyHideDelayUs), 1);
    return;
  }
  CreateVChatRoom(room_id, kVChatCustomInfo);
}

// The room number goes out as decimal text. It is also captured for the callback, because the
// answer carries a channel id but not this number.
void MeetingFrontpage::CreateVChatRoom(int64_t room_id, const std::string& custom_info) {
  vel_comp::VideoManager::GetInstance()->CreateRoom(
      std::to_string(room_id), custom_info,
      ToWeakCallback([this, room_id](int code, int64_t channel_id, const std::string& json) {
        OnVChatRoomCreated(room_id, code, channel_id, json);
      }));
}

// Codes 200 and 417 both count as a usable room. The code is then rewritten for OnCreateRoomEnd:
// 200 once the classroom was asked to open, 0 when the room number is 0. So 417 with room 0 still
// ends in the failure message.
void MeetingFrontpage::OnVChatRoomCreated(int64_t room_id, int code, int64_t channel_id,
                                          const std::string& json) {
  if (code == 200 || code == 417) {
    if (room_id != 0) {
      OpenClassroomWindow(room_id);
      if (::IsWindow(GetHWND()))
        ::ShowWindow(GetHWND(), SW_HIDE);
      code = 200;
    } else {
      code = 0;
    }
  }
  OnCreateRoomEnd(code);
}

void MeetingFrontpage::OnCreateRoomEnd(int code) {
  // Cleared on every outcome, otherwise a failed creation would keep CanEnterRoom refusing further
  // attempts.
  room_creating_ = false;
  if (vel_comp::WindowEx* wait = vel_comp::WindowsManager::GetInstance()->GetWindow(
          CreateSignalForm::kClassName, CreateSignalForm::kClassName)) {
    wait->Close(1);
  }
  if (code == 200 || code == 417)
    return;
  ShowMsgBox(GetHWND(), L"创建房间失败", L"提示", L"确定", L"", MsgBoxCallback());
}

bool MeetingFrontpage::OnClicked(ui::EventArgs* event) {
  if (!event->sender)
    return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"close_btn") {
    const bool english = IsEnglish();
    ShowMsgBox(GetHWND(), english ? L"Are you sure you want to exit?" : L"确定退出程序？",
               english ? L"Tips" : L"提示", english ? L"Yes" : L"确定", english ? L"No" : L"取消",
               ToWeakCallback([this](MsgBoxRet result) {
                 if (result == kMsgBoxYes)
                   Close(1);
               }));
  } else if (name == L"join_room") {
    // A missing edit control and a text without leading digits both give 0 and end in the same
    // tip.
    const uint64_t room_id = room_id_edit_ ? LeadingNumber(room_id_edit_->GetText()) : 0;
    if (room_id != 0)
      EnterClassroom(static_cast<int64_t>(room_id));
    else
      ShowTip(L"房间不存在！", L"The room not exists.");
  } else if (name == L"create_room") {
    const std::string room_name =
        room_name_edit_ ? vbase::UTF16ToUTF8(room_name_edit_->GetText()) : std::string();
    if (room_name.empty())
      ShowMsgBox(GetHWND(), L"房间名称不能为空！", L"提示", L"确定", L"", MsgBoxCallback());
    else
      CreateRoom(room_name, "announcement", "ext");
  }
  return true;
}

bool MeetingFrontpage::OnMenuButtonClicked(ui::EventArgs* event) {
  RECT rc = event->sender->GetPos();
  // Still in the window's client coordinates: a button with left 200 and bottom 40 gives 185 and
  // 50. ClientToScreen then turns the point into the screen position for the popup.
  POINT pt = {rc.left - 15, rc.bottom + 10};
  ::ClientToScreen(GetHWND(), &pt);
  auto* menu = new ui::CMenuWnd();
  menu->ShowPopup(L"main_menu2.xml", 0, pt.x, pt.y);
  // Ties an action to a menu item and skips items the layout does not have. The action is copied
  // into the callback, since the selection comes after this method has returned.
  auto on_select = [this, menu](const wchar_t* item, const std::function<void()>& action) {
    if (ui::Control* control = menu->FindControl(item)) {
      control->AttachEvent(ui::kEventSelect, ToWeakCallback([action](ui::EventArgs*) {
                             action();
                             return true;
                           }));
    }
  };
  on_select(L"look_log", [this] {
    const std::wstring dir = GetCurrentUserDataDir();
    wchar_t content[1024];
    swprintf(content, 1024, L"当前用户数据目录：%ls", dir.c_str());
    ShowMsgBox(GetHWND(), content, L"提示", L"知道了", L"", MsgBoxCallback());
    // The shell may take its time, so it is called away from the interface thread. The task holds
    // a copy of the path and nothing of the lobby, so it may run after the lobby is gone.
    vbase::ThreadManager::PostTask(kThreadGlobalMisc, [dir] {
      if (OpenFolderInShell(dir))
        VLOG_APP(L"open user data path: {0}") << dir;
      else
        VLOG_ERR(L"failed to open user data path: {0}") << dir;
    });
  });
  on_select(L"replay", [] {
    vel_comp::WindowsManager::ShowOrActivate<vel_comp::MultiRtsReplay>(
        vel_comp::MultiRtsReplay::kClassName);
  });
  on_select(L"about", [] { AboutForm::ShowAboutForm(L"AboutForm"); });
  // Log off and quit take the same way through OnClose; only the close code sets them apart.
  on_select(L"logoff", [this] { Close(kCloseRelogin); });
  on_select(L"quit", [this] { Close(1); });
  menu->PlacePopup();
  return true;
}

// Turns closing into a logout. The message is marked as handled in both branches, so the window
// does not simply vanish while classrooms are still ending.
LRESULT MeetingFrontpage::OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  const bool relogin = wparam == kCloseRelogin;
  vel_comp::WindowsManager::WindowList classrooms = vel_comp::WindowsManager::GetAllChatroomForms();
  if (classrooms.empty()) {
    Leave(relogin);
  } else {
    for (vel_comp::WindowEx* classroom : classrooms)
      classroom->Close(1);
    // The classrooms end first and post their lesson reports.
    vbase::ThreadManager::PostDelayedTaskToCurrentThread(
        ToWeakCallback([this, relogin] { Leave(relogin); }),
        vbase::TimeDelta::FromMicroseconds(kLeaveDelayUs));
  }
  handled = true;
  return 0;
}

void MeetingFrontpage::Leave(bool relogin) {
  LoginSession* session = LoginSession::GetInstance();
  // A second close during the wait posts a second Leave; once the session is logged out, that one
  // does nothing.
  if (session->GetLoginStatus() == kLoginStatusLogout)
    return;
  if (relogin) {
    // The switches are written before the logout, while the session can still be asked for its
    // account.
    SetCommandLineValue(kSwitchRestart, L"true");
    SetCommandLineValue(kSwitchAccount, vbase::UTF8ToUTF16(session->GetAccount()));
    DoLogout(false, kLogoutChangeAccount);
  } else {
    DoLogout(false, kLogoutAppExit);
  }
}

// Passes on messages of type 10 to the classroom they name. Text that is not a JSON object,
// another type, or a room_id that is a number and not a string is dropped without a word.
void MeetingFrontpage::OnReceiveCustomNotification(const std::string& sender,
                                                   const std::string& attach) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(attach.data(), attach.data() + attach.size(), &value, &errors) ||
      !value.isObject()) {
    return;
  }
  const Json::Value& type = value["type"];
  if (!type.isIntegral() || type.asInt64() != 10)
    return;
  const Json::Value& room = value["data"]["room_id"];
  if (!room.isString())
    return;
  // The room number as text serves as the window's id. The static cast rests on the class name
  // given to the lookup. When that room is not open, the command is dropped.
  auto* form = static_cast<ChatroomForm*>(vel_comp::WindowsManager::FindWindowByClassAndId(
      ChatroomForm::kClassName, vbase::UTF8ToUTF16(room.asString())));
  if (form)
    form->OnRoomCommand(sender, attach);
}

// The path begins with a slash, so all slashes at the end of the configured address are cut first;
// an address ending in two of them still yields a single one.
std::string MeetingFrontpage::LessonReportUrl() {
  std::string address = GetLessonServerAddress();
  while (!address.empty() && address.back() == '/')
    address.pop_back();
  return address + kLessonReportPath;
}

std::string MeetingFrontpage::BuildLessonReportBody(int64_t room_id) {
  LoginSession* session = LoginSession::GetInstance();
  Json::Value body(Json::objectValue);
  // Sent as text: room 204 becomes "204" in quotes. The other identifying fields come from the
  // login session at the time of the call.
  body["roomid"] = std::to_string(room_id);
  body["uid"] = session->GetAccount();
  body["role"] = session->GetRole();
  body["class_lesson_id"] = session->GetClassLessonId();
  body["tag"] = true;
  return WriteCompactJson(body);
}

// The HTTP callback does not touch the lobby itself. It posts copies of the answer to the UI
// thread, where the weakly bound part runs only if the lobby still exists.
void MeetingFrontpage::PostLessonReport(int64_t room_id) {
  const std::string body = BuildLessonReportBody(room_id);
  auto answered = ToWeakCallback([this, room_id](bool success, int status, const std::string& reply) {
    OnLessonReportAnswered(success, status, room_id, reply);
  });
  vel_http::HttpRequest request(
      LessonReportUrl(), body.data(), body.size(),
      [answered](bool success, int status, const std::string& reply) {
        vbase::ThreadManager::PostTask(kThreadUI, [answered, success, status, reply] {
          answered(success, status, reply);
        });
      });
  AddServiceHeaders(&request);
  request.Post();
}

// Has to be called before Post. The token is read from the session here, so a request carries the
// one valid for the session at that moment.
void MeetingFrontpage::AddServiceHeaders(vel_http::HttpRequest* request) {
  request->AddHeader("Content-Type", "application/json; charset=utf-8");
  request->AddHeader("appKey", GetAppKey());
  request->AddHeader("Authorization", "Bearer " + LoginSession::GetInstance()->GetToken());
}

// Ends the program when nothing of it is left to see: the lobby is hidden and no classroom is
// open. If either is still there, the user can go on.
void MeetingFrontpage::OnClassroomTipClosed() {
  if (::IsWindowVisible(GetHWND()) || !vel_comp::WindowsManager::GetAllChatroomForms().empty())
    return;
  Close(1);
}

// Closes the lobby whatever the answer was. A failed report is logged and not sent again, so it
// cannot hold up the end of the session.
void MeetingFrontpage::OnLessonReportAnswered(bool success, int http_status, int64_t room_id,
                                              const std::string& body) {
  VLOG_APP(L"close room ret {0},code {1},room_id {2}, {3}")
      << (success ? 1 : 0) << http_status << room_id << body;
  Close(1);
}

}  // namespace vel_chatroom
