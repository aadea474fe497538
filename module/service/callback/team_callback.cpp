/*
 * Turns SDK team events and system messages into calls on the team service, the team windows, the
 * session boxes and the lobby. A team event first has its team's information queried and is then
 * dispatched by notification id; a system message is copied, posted to the UI thread and routed by
 * type. Some member changes need a further query, whose callback then updates the team service.
 * Custom notifications take a separate path: a typing notice or classroom command can be consumed
 * at once, the others are stored, listed and shown as a toast. No window pointer is kept between
 * calls; each handler looks up what it needs.
 */
#include "module/service/callback/team_callback.h"

#include <windows.h>

#include <list>

#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "app/toast/toast.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "module/service/chat_session_links.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "module/service/team_notification_id.h"
#include "module/service/team_service.h"
#include "sdk/json_util.h"
#include "sdk/sysmsg.h"
#include "sdk/team.h"

namespace {

using vel_comp::TeamService;

// System-message types.
enum SysMsgType {
  // The router tests 0 to 3 as one range, so these four values must stay contiguous.
  kSysMsgTeamApply = 0,
  kSysMsgTeamApplyReject = 1,
  kSysMsgTeamInvite = 2,
  kSysMsgTeamInviteReject = 3,
  kSysMsgDeleted = 6,
  kSysMsgCustomP2P = 100,
  kSysMsgCustomTeam = 101,
};

// The "waiting for the other side" result of a request that was sent.
const int kResTeamRequestSent = 810;
// "type" of a classroom command in a custom notification's attach.
const int kClassroomCommandType = 10;
const int kSessionTypeTeam = 1;

// The cast gives null both when no window is open and when the window lacks the interface, so
// callers need only one test.
template <typename Interface>
Interface* FindWindowAs(const std::wstring& class_name, const std::wstring& window_id) {
  return dynamic_cast<Interface*>(vel_comp::WindowsManager::GetInstance()->GetWindow(class_name, window_id));
}

vel_comp::TeamEventWindow* FindTeamEventWindow() {
  return FindWindowAs<vel_comp::TeamEventWindow>(vel_comp::kTeamEventFormClassName,
                                                 vel_comp::kTeamEventFormClassName);
}

// The lambda holds its own copy of the team id, because the reply may come after the caller's
// string is gone.
void QueryMemberThenAdd(const std::string& tid, const std::string& accid) {
  vel::Team::QueryTeamMemberAsync(tid, accid, [tid](const vel::TeamMemberProperty& member) {
    TeamService::GetInstance()->InvokeAddTeamMember(tid, member);
  });
}

void InvokeRemoveMember(const std::string& tid, const std::string& accid) {
  TeamService::GetInstance()->InvokeRemoveTeamMember(tid, accid);
  // When the removed member is the logged-in user, the whole team goes too, since the user no
  // longer belongs to it.
  if (LoginSession::GetInstance()->IsCurrentAccount(accid)) TeamService::GetInstance()->InvokeRemoveTeam(tid);
}

void SessionBoxQueryTeamMembers(const std::string& tid) {
  if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(tid)) box->QueryTeamMembers();
}

// The text a custom notification's toast shows.
std::string CustomNotificationContent(const vel::SysMessage& msg) {
  // Push text wins; next comes "content" of a JSON attach that also has an "id"; last the raw
  // attach. With no push text, {"id":"2","content":"hi"} shows "hi", while an attach that is not
  // JSON is shown unchanged.
  if (!msg.msg_setting.push_content.empty()) return msg.msg_setting.push_content;
  Json::Value attach;
  if (vel_comp::StringToJson(msg.attach, attach) && vel::JsonHas(attach, "id") && vel::JsonHas(attach, "content"))
    return vel::JsonAsString(vel::JsonMember(attach, "content"));
  return msg.attach;
}

// A typing notice or a classroom command is handled here and not kept;
// true when the message needs nothing more.
bool HandleCommandNotification(const vel::SysMessage& msg, const vel::IMMessage& im_msg) {
  Json::Value attach;
  // Anything but a JSON object is no command; false sends it on to be stored and shown.
  if (!vel_comp::StringToJson(msg.attach, attach) || !attach.isObject()) return false;
  if (vel::JsonHas(attach, "id")) {
    // An attach with an "id" is decided here alone and its "type" is never looked at: "1" is a
    // typing notice, any other id an ordinary notification.
    if (vel::JsonAsString(vel::JsonMember(attach, "id")) != "1") return false;
    // The session box is looked up by the sender's account. Without an open box the notice is
    // dropped, yet still counts as handled.
    if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(msg.sender_accid))
      box->OnReceiveWritingNotify(im_msg);
    return true;
  }
  if (vel::JsonAsInt32(vel::JsonMember(attach, "type")) != kClassroomCommandType) return false;
  // Only while the lobby is open; its classroom checks the sender against the
  // command's room, so both travel on unchanged.
  const vel_comp::ClassroomCommandHandler& to_lobby = vel_comp::GetClassroomCommandHandler();
  // The handler is tested first because calling an empty std::function throws.
  if (to_lobby && vel_comp::WindowsManager::GetInstance()->GetWindow(vel_comp::kMeetingFrontpageClassName,
                                                                     vel_comp::kMeetingFrontpageClassName)) {
    to_lobby(msg.sender_accid, msg.attach);
  }
  // Also true when the lobby is closed: the command is then dropped, not stored or shown in a
  // toast.
  return true;
}

// Takes the message by value because the status is rewritten below, while the router holds only a
// const reference.
void HandleCustomNotification(vel::SysMessage msg) {
  vel::IMMessage im_msg;
  vel_comp::CustomSysMsgToIMMsg(msg, im_msg);
  // Only a one-to-one message whose need_offline is not 1 can be consumed as a command; a team
  // notification with the same attach is stored and shown.
  if (msg.msg_setting.need_offline != 1 && msg.type == kSysMsgCustomP2P && HandleCommandNotification(msg, im_msg))
    return;
  // Set before the insert and the list update, so both get the same status: feature 2 gives 3,
  // feature 1 gives 0.
  msg.status = (msg.feature == 2 || msg.feature == 3) ? 3 : 0;
  vel_comp::InsertCustomMsgData(msg);
  if (vel_comp::TeamEventWindow* events = FindTeamEventWindow()) events->AddCustomMsg(msg, true);
  const std::wstring text =
      vel_comp::LangFill(L"STRID_SYSMSG_CUSTOM_NOTIFICATION_TOAST",
                         {vbase::UTF8ToUTF16(msg.receiver_accid), vbase::UTF8ToUTF16(msg.sender_accid),
                          vbase::UTF8ToUTF16(CustomNotificationContent(msg))});
  vel_comp::Toast::ShowToast(text, nullptr);
}

}  // namespace

void OnTeamEventCallback(const vel::TeamEvent& event) {
  // The event is captured by value, since the caller's reference may be gone when the team
  // information arrives.
  vel::Team::QueryTeamInfoAsync(event.team_id, [event](const std::string& tid, const vel::TeamInfo& team_info) {
    UITeamEventCallback(event, tid, team_info);
  });
  VLOG_APP(L"OnTeamEventCallback: notify_id={0} code={1} tid={2}")
      << event.notification_id << static_cast<int64_t>(event.res_code) << event.team_id;
}

void UITeamEventCallback(const vel::TeamEvent& event, const std::string& tid, const vel::TeamInfo& team_info) {
  VLOG_APP(L"TeamEvent: notify_id={0} tid={1} code={2}")
      << event.notification_id << tid << static_cast<int64_t>(event.res_code);
  TeamService* service = TeamService::GetInstance();
  const bool success = event.res_code == vel::kVELResSuccess;
  // Code 810 passes this wider test but not the plain success test. An invite answered with 810
  // therefore adds no members, as the invited users have yet to accept.
  const bool sent_or_success = success || event.res_code == kResTeamRequestSent;
  // Calling front() on an empty list is undefined, so an event without ids yields an empty string.
  const std::string first_id = event.ids.empty() ? std::string() : event.ids.front();

  switch (event.notification_id) {
    case vel_comp::kTeamNotifyInvite:
      if (!success) break;
      VLOG_APP(L"UITeamEventCallback invite : {0}") << event.attach;
      // The team is added before its members are queried, so the member additions follow it.
      service->InvokeAddTeam(tid, team_info);
      for (const std::string& id : event.ids) QueryMemberThenAdd(tid, id);
      break;
    case vel_comp::kTeamNotifyKick:
      if (!success) break;
      VLOG_APP(L"UITeamEventCallback Kick : {0}") << event.attach;
      // The list may contain the logged-in user, in which case the helper removes the team as
      // well.
      for (const std::string& id : event.ids) InvokeRemoveMember(tid, id);
      break;
    case vel_comp::kTeamNotifyLeave:
      if (success) InvokeRemoveMember(tid, first_id);
      break;
    case vel_comp::kTeamNotifyUpdate:
      if (!success) break;
      if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(tid)) box->QueryTeamInfo();
      service->QueryTeamInfoOnline(tid);
      break;
    case vel_comp::kTeamNotifyDismiss:
      if (success) service->InvokeRemoveTeam(tid);
      break;
    case vel_comp::kTeamNotifyApplyPass:
      if (!success) break;
      service->InvokeAddTeam(tid, team_info);
      // The open session box re-reads its whole member list here; no single member is queried or
      // added.
      SessionBoxQueryTeamMembers(tid);
      break;
    case vel_comp::kTeamNotifyChangeOwner:
      if (success) service->InvokeSetTeamOwner(tid, first_id);
      break;
    case vel_comp::kTeamNotifyAddManager:
    case vel_comp::kTeamNotifyRemoveManager:
      if (!success) break;
      // Both notifications share this loop; the flag is true for an added manager and false for a
      // removed one.
      for (const std::string& id : event.ids)
        service->InvokeChangeTeamAdmin(tid, id, event.notification_id == vel_comp::kTeamNotifyAddManager);
      break;
    case vel_comp::kTeamNotifyAcceptInvitation:
      if (!success) break;
      service->InvokeAddTeam(tid, team_info);
      // If the first id is the team's creator, the session is opened with reopen set; any other
      // account is queried and added as a member.
      if (first_id == team_info.GetCreator())
        vel_comp::OpenSessionBox(kSessionTypeTeam, true, tid);
      else
        QueryMemberThenAdd(tid, first_id);
      break;
    case vel_comp::kTeamNotifyMuteMember:
    case vel_comp::kTeamNotifyMuteMemberSelf:
      if (!success) break;
      for (const std::string& id : event.ids) service->InvokeMuteTeamMember(tid, id, event.opt);
      break;
    case vel_comp::kTeamNotifyCreate:
      if (sent_or_success) service->InvokeAddTeam(tid, team_info);
      break;
    case vel_comp::kTeamNotifyUpdateMyProperty:
      if (!success) break;
      // The reply carries team id, account and nick itself, so the lambda needs to capture
      // nothing.
      vel::Team::QueryTeamMemberAsync(tid, first_id, [](const vel::TeamMemberProperty& member) {
        TeamService::GetInstance()->InvokeChangeTeamMember(member.GetTeamID(), member.GetAccountID(),
                                                           member.GetNick());
      });
      break;
    case vel_comp::kTeamNotifyUpdateOtherNick:
    case vel_comp::kTeamNotifyQueryMembersOnline:
      if (!success) break;
      // Three holders of member data are refreshed separately: the user's own record, the team
      // information window and the session box. The last two are skipped when not open.
      vel_comp::QueryMyTeamMemberInfo(tid);
      if (auto* info = FindWindowAs<vel_comp::TeamInfoWindow>(vel_comp::kTeamInfoFormClassName,
                                                               vbase::UTF8ToUTF16(tid))) {
        info->QueryTeamMembers();
      }
      SessionBoxQueryTeamMembers(tid);
      break;
    case vel_comp::kTeamNotifyApplyJoin:
    case vel_comp::kTeamNotifyAcceptInvitationSelf:
      if (!sent_or_success) break;
      service->InvokeAddTeam(tid, team_info);
      vel_comp::OpenSessionBox(kSessionTypeTeam, false, tid);
      break;
    case vel_comp::kTeamNotifyQueryMembersAll:
      if (!success) break;
      vel::Team::QueryTeamMembersAsync(
          tid, [tid](const std::string&, int, const std::list<vel::TeamMemberProperty>& members) {
            for (const vel::TeamMemberProperty& member : members)
              TeamService::GetInstance()->InvokeAddTeamMember(tid, member);
          });
      vel_comp::QueryMyTeamMemberInfo(tid);
      break;
    default:
      break;
  }
}

void OnReceiveSysmsgCallback(const vel::SysMessage& msg) {
  VLOG_PRO(L"OnReceiveSysmsgCallback: content: {0} - attach : {1}") << msg.content << msg.attach;
  // The lambda owns a copy of the message, because the task runs after this function may have
  // returned.
  vbase::ThreadManager::PostTask(kThreadUI, [msg]() { UIReceiveSysmsgCallback(msg); });
}

void UIReceiveSysmsgCallback(const vel::SysMessage& msg) {
  // A message of this type is deleted by its id and goes no further: no unread update, no window.
  if (msg.type == kSysMsgDeleted) {
    vel::SysMsg::DeleteAsync(msg.id, nullptr);
    return;
  }
  // Custom notifications leave before the unread count is touched, so they never change it through
  // this router.
  if (msg.type == kSysMsgCustomP2P || msg.type == kSysMsgCustomTeam) {
    HandleCustomNotification(msg);
    return;
  }
  // Runs before the range check, so a type such as 4 still refreshes the count although nothing
  // else is done with it.
  vel_comp::UpdateSysmsgUnread(msg.total_unread_count);
  if (msg.type < kSysMsgTeamApply || msg.type > kSysMsgTeamInviteReject) return;

  // For these four types receiver_accid holds the team id. A null result, from a failed creation
  // or a window without the interface, skips only the switch; the steps after it still run.
  auto* requests = dynamic_cast<vel_comp::TeamNotifyWindow*>(ShowTeamNotifyForm(msg.receiver_accid));
  if (requests) {
    switch (msg.type) {
      case kSysMsgTeamApply:
        requests->OnReceiveTeamApplyMsg(msg);
        break;
      case kSysMsgTeamApplyReject:
        requests->OnReceiveApplyRejectMsg(msg);
        break;
      case kSysMsgTeamInvite:
        requests->OnReceiveTeamInviteMsgWithAttach(msg);
        break;
      case kSysMsgTeamInviteReject:
        requests->OnReceiveInviteRejectMsg(msg);
        break;
    }
  }
  // A declined invitation takes the invited account, here the sender, out of the team's members,
  // whether or not a request window exists.
  if (msg.type == kSysMsgTeamInviteReject)
    TeamService::GetInstance()->InvokeRemoveTeamMember(msg.receiver_accid, msg.sender_accid);
  if (vel_comp::TeamEventWindow* events = FindTeamEventWindow()) events->AddEventItem(msg, true);
}

vel_comp::WindowEx* ShowTeamNotifyForm(const std::string& tid) {
  vel_comp::WindowsManager* manager = vel_comp::WindowsManager::GetInstance();
  const std::wstring window_id = vbase::UTF8ToUTF16(tid);
  // A window already open is returned as it is, neither moved nor shown again.
  if (vel_comp::WindowEx* window = manager->GetWindow(vel_comp::kTeamNotifyFormClassName, window_id))
    return window;
  const vel_comp::TeamNotifyFormFactory& factory = vel_comp::GetTeamNotifyFormFactory();
  // No window is made without a team id or an installed factory, or once the manager has closed
  // registration.
  if (tid.empty() || !factory || manager->IsRegistrationClosed()) return nullptr;
  vel_comp::WindowEx* window = factory(tid);
  if (!window || !window->Create(nullptr, L"", WS_OVERLAPPEDWINDOW, 0)) return nullptr;
  HWND hwnd = window->GetHWND();
  if (::IsWindow(hwnd)) ::ShowWindow(hwnd, SW_SHOWNORMAL);
  // The position can be read only after Create, when the window exists. SWP_NOSIZE makes the two
  // zero sizes ignored, and SWP_NOACTIVATE keeps this move from taking the focus.
  const POINT position = window->GetBottomRightPosition();
  ::SetWindowPos(hwnd, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return window;
}
