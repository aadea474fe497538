/*
 * Forwards calls to the functions the chat-session side has installed in one shared record. Each
 * helper tests its own entry first, so a partly filled record works for the entries it has.
 */
#include "module/service/chat_session_links.h"

namespace vel_comp {
namespace {

ChatSessionLinks& Links() {
  static ChatSessionLinks links;
  return links;
}

}  // namespace

// Replaces the whole record: entries left empty in the new one lose their earlier function.
void SetChatSessionLinks(const ChatSessionLinks& links) { Links() = links; }

SessionBoxLink* FindSessionBox(const std::string& session_id) {
  return Links().find_session_box ? Links().find_session_box(session_id) : nullptr;
}

void OpenSessionBox(int session_type, bool reopen, const std::string& session_id) {
  if (Links().open_session_box) Links().open_session_box(session_type, reopen, session_id);
}

void QueryMyTeamMemberInfo(const std::string& tid) {
  if (Links().query_my_team_member_info) Links().query_my_team_member_info(tid);
}

void UpdateSysmsgUnread(int unread_count) {
  if (Links().update_sysmsg_unread) Links().update_sysmsg_unread(unread_count);
}

// False can mean a failed insert or simply that no function is installed.
bool InsertCustomMsgData(const vel::SysMessage& msg) {
  return Links().insert_custom_msg ? Links().insert_custom_msg(msg) : false;
}

void AddNewMsgToSessionManager(const vel::IMMessage& msg) {
  if (Links().add_new_msg) Links().add_new_msg(msg);
}

}  // namespace vel_comp
