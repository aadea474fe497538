// How the services and the SDK's message handlers reach the chat-session
// side (the session manager and its session boxes, the session list, the
// message extension database) without depending on it: the chat-session code installs these functions when it
// starts, and until then every call finds nothing and does nothing.
// Thread 0 only.
#ifndef MODULE_SERVICE_CHAT_SESSION_LINKS_H_
#define MODULE_SERVICE_CHAT_SESSION_LINKS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdk/msg_records.h"
#include "sdk/sysmsg_records.h"
#include "sdk/talk_records.h"
#include "sdk/team_records.h"

namespace vel_comp {

// What an open session box offers the services and the SDK's message
// handlers; the session box implements it. The message entries do nothing
// here, so a stand-in box only writes what it needs.
class SessionBoxLink {
 public:
  virtual ~SessionBoxLink() = default;
  // Re-reads the team information of the box's team session.
  virtual void QueryTeamInfo() = 0;
  // Clears the box's member list and re-reads the members.
  virtual void QueryTeamMembers() = 0;
  // Shows the peer's typing notice.
  virtual void OnReceiveWritingNotify(const vel::IMMessage& msg) = 0;
  // A copy of the box's cached member record (no keys when unknown).
  virtual vel::TeamMemberProperty GetTeamMemberInfo(const std::string& accid) = 0;

  // Adds a received message to the list; |create| is false for messages
  // that must not open anything.
  virtual void AddNewMsg(const vel::IMMessage& msg, bool create) {}
  // Shows one page of history, as the message log returned it.
  virtual void ShowHistoryMsgs(const std::vector<vel::IMMessage>& msgs) {}
  // The server's answer to a message this box sent.
  virtual void OnSendMsgResult(const std::string& msg_id, int code, int64_t msg_timetag) {}
  // A recall: the result of the user's own or a notice of somebody else's.
  virtual void OnRecallMsg(int code, const vel::RecallMsgNotify& notify) {}
  // Read receipts changed: the box works out its new mark itself.
  virtual void UpdateReceiptMark() {}
  // Removes the bubble of a message from the list (a burnt picture).
  virtual void RemoveMsgItem(const std::string& client_msg_id) {}
};

struct ChatSessionLinks {
  // The open session box of a session id, or null.
  std::function<SessionBoxLink*(const std::string& session_id)> find_session_box;
  // Activates (with |reopen| re-creates) or opens the box of a session.
  std::function<void(int session_type, bool reopen, const std::string& session_id)> open_session_box;
  // Asks for and keeps the logged-in user's member record in the team.
  std::function<void(const std::string& tid)> query_my_team_member_info;
  // Shows the unread system-message count, when the session list exists.
  std::function<void(int unread_count)> update_sysmsg_unread;
  // Stores a custom notification in the message extension database.
  std::function<bool(const vel::SysMessage& msg)> insert_custom_msg;
  // The session manager's handling of a received chat message: it decides
  // whether to open a box, mark an at-mention and ring.
  std::function<void(const vel::IMMessage& msg)> add_new_msg;
};

// Installs the chat-session side's functions (a copy is kept); an empty
// record removes them again.
void SetChatSessionLinks(const ChatSessionLinks& links);

// Helpers that call the installed function, or do nothing without one.
SessionBoxLink* FindSessionBox(const std::string& session_id);
void OpenSessionBox(int session_type, bool reopen, const std::string& session_id);
void QueryMyTeamMemberInfo(const std::string& tid);
void UpdateSysmsgUnread(int unread_count);
bool InsertCustomMsgData(const vel::SysMessage& msg);
void AddNewMsgToSessionManager(const vel::IMMessage& msg);

}  // namespace vel_comp

#endif  // MODULE_SERVICE_CHAT_SESSION_LINKS_H_
