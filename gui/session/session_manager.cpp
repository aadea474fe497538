/*
 * Finds, creates and closes session boxes by id and routes arriving messages to them. AddNewMsg
 * drops a box that is no longer valid, lets the mute state decide whether a missing one is
 * created, notes a mention, hands the message to the box and rings. The map holds plain pointers,
 * so an entry must be removed when its box goes away, or later lookups would return a dead box.
 * For teams the mute state comes from own_team_bits_, which a query fills asynchronously.
 */
#include "gui/session/session_manager.h"

#include <windows.h>

#include <set>

#include "app/login/login_session.h"
#include "gui/session/session_box.h"
#include "gui/session/new_msg_alerts.h"
#include "gui/session/session_form.h"
#include "module/msglog/msg_extend_db.h"
#include "module/ring/ring.h"
#include "module/service/chat_session_links.h"
#include "module/service/mute_black_service.h"
#include "module/service/session_list_manager.h"
#include "module/service/session_util.h"
#include "module/video/video_callback.h"
#include "sdk/team.h"

namespace vel_comp {

namespace {

const DWORD kSessionFormStyle = 0x10CF0000;  // visible, overlapped window

}  // namespace

SessionManager* SessionManager::GetInstance() {
  static SessionManager instance;
  return &instance;
}

SessionManager::SessionManager() : ring_(new Ring()) {
  ring_->Init(nullptr);
  alerts_.reset(new NewMsgAlerts([this] { ring_->Play(RING_NEW_MESSAGE, false); },
                                 [this](const std::vector<std::string>& session_ids) {
                                   // Each window once, with the last of its sessions.
                                   std::set<SessionForm*> flashed;
                                   // Walking backwards makes the last session win. With a and b in
                                   // one window and c in another, c flashes its window, b flashes
                                   // the first, and a is skipped because its window is already in
                                   // the set.
                                   for (auto id = session_ids.rbegin(); id != session_ids.rend(); ++id) {
                                     SessionBox* box = FindSessionBox(*id);
                                     SessionForm* form = box ? box->session_form() : nullptr;
                                     if (form && flashed.insert(form).second) form->FlashTaskbar(box);
                                   }
                                 }));
}

SessionManager::~SessionManager() {
  // The alerts hold a callback that plays ring_, so they must go before it.
  alerts_.reset();
  ring_.reset();
  boxes_.clear();
  mention_flags_.clear();
  own_team_bits_.clear();
}

// The links capture nothing and ask for the instance on each call.
void SessionManager::InstallLinks() {
  ChatSessionLinks links;
  links.find_session_box = [](const std::string& id) -> SessionBoxLink* {
    return SessionManager::GetInstance()->FindSessionBox(id);
  };
  links.open_session_box = [](int type, bool reopen, const std::string& id) {
    SessionManager::GetInstance()->OpenSessionBox(type, reopen, id);
  };
  links.query_my_team_member_info = [](const std::string& tid) {
    SessionManager::GetInstance()->QueryMyTeamMemberInfo(tid);
  };
  links.insert_custom_msg = [](const vel::SysMessage& msg) { return MsgExDB::GetInstance()->InsertMsgData(msg); };
  links.add_new_msg = [](const vel::IMMessage& msg) { SessionManager::GetInstance()->AddNewMsg(msg); };
  links.update_sysmsg_unread = [](int count) {
    // The session list may not exist at this moment; the count is then dropped.
    if (SessionListView* list = vel_ui::SessionListManager::GetInstance()->session_list())
      list->UpdateSysmsgUnread(count);
  };
  SetChatSessionLinks(links);
  SetAttachmentDownloadReceiverFinder([](const std::string& id) -> AttachmentDownloadReceiver* {
    return SessionManager::GetInstance()->FindSessionBox(id);
  });
}

SessionBox* SessionManager::FindSessionBox(const std::string& session_id) const {
  auto found = boxes_.find(session_id);
  return found == boxes_.end() ? nullptr : found->second;
}

bool SessionManager::IsSessionBoxActive(const std::string& session_id) const {
  SessionBox* box = FindSessionBox(session_id);
  // A window can hold several boxes, and only its selected one can count as active.
  if (!box || !box->session_form() || box->session_form()->active_box() != box) return false;
  HWND hwnd = box->session_form()->GetHWND();
  return ::GetForegroundWindow() == hwnd && !::IsIconic(hwnd) && ::IsWindowVisible(hwnd);
}

SessionForm* SessionManager::NewSessionForm() {
  auto* form = new SessionForm();
  if (!form->Create(nullptr, L"会话窗口", kSessionFormStyle, 0, true)) {
    // The windows manager refused (logging out): nothing was created.
    delete form;
    return nullptr;
  }
  return form;
}

SessionBox* SessionManager::CreateSessionBox(const std::string& session_id, int session_type) {
  SessionForm* form = nullptr;
  bool new_form = false;
  // In merge mode a new box joins the window of the first map entry, which is the smallest session
  // id. This matters once dragging has spread the boxes over several windows.
  if (merge_mode_ && !boxes_.empty()) {
    form = boxes_.begin()->second->session_form();
  }
  if (!form) {
    form = NewSessionForm();
    if (!form) return nullptr;
    new_form = true;
    if (merge_mode_) form->CenterWindow();
  }
  SessionBox* box = form->CreateSessionBox(session_id, session_type);
  if (!box) return nullptr;
  if (new_form && !merge_mode_) form->CenterWindow();
  // Overwrites any entry for this id, so callers first make sure that there is none, as
  // OpenSessionBox and AddNewMsg do.
  boxes_[session_id] = box;
  return box;
}

// Passing |box| protects a newer box: if an id was reopened, the old box's late removal no longer
// matches the entry and leaves it alone. Null removes whatever is stored.
void SessionManager::RemoveSessionBox(const std::string& session_id, const SessionBox* box) {
  auto found = boxes_.find(session_id);
  if (found != boxes_.end() && (!box || found->second == box)) boxes_.erase(found);
}

// Without |reopen| an open box is brought up and returned; with it, the box is closed and built
// anew. Null means an empty id or that no box could be created.
SessionBox* SessionManager::OpenSessionBox(int session_type, bool reopen, const std::string& session_id) {
  if (session_id.empty()) return nullptr;
  if (SessionBox* box = FindSessionBox(session_id)) {
    if (!reopen) {
      if (box->session_form()) box->session_form()->ActiveSessionBox(session_id);
      return box;
    }
    if (box->session_form()) box->session_form()->CloseSessionBox(session_id);
    // Erased here, whether or not closing already did so, so that CreateSessionBox doesn't take
    // the closed box's window for the new one.
    boxes_.erase(session_id);
  }
  SessionBox* box = CreateSessionBox(session_id, session_type);
  if (box) box->QueryHistoryMsgs(true);
  return box;
}

void SessionManager::AddNewMsg(const vel::IMMessage& msg) {
  const std::string id = GetSessionIdFromMsg(msg);
  SessionBox* box = FindSessionBox(id);
  if (box && !box->IsValid()) {
    if (box->session_form()) box->session_form()->CloseSessionBox(id);
    boxes_.erase(id);
    box = nullptr;
  }
  // A team message is judged by the user's own settings in that team, whose id is in
  // receiver_accid; other messages are judged by whether the sender is muted.
  const bool notify = msg.session_type == vel::kVELSessionTypeTeam
                          ? IsTeamMsgNotify(msg.receiver_accid)
                          : !MuteBlackService::GetInstance()->IsInMuteList(msg.sender_accid);
  bool create = false;
  if (!box && notify) {
    // Must be worked out before CreateSessionBox adds to the map. It is true when the message
    // needs a new window, and false when its box joins an existing one.
    create = !(merge_mode_ && !boxes_.empty());
    box = CreateSessionBox(id, msg.session_type);
    if (!box) return;
  }
  // The mention is read first: whether the box is active asks the system.
  if (IsAtMeMsg(msg) && (create || !IsSessionBoxActive(id))) GetMentionFlag(id) = true;
  // A muted session without a box ends here, after its mention has been noted. An open box still
  // takes muted messages, only without the ring.
  if (!box) return;
  box->AddNewMsg(msg, create);
  if (notify) alerts_->RingOnce();
}

void SessionManager::FlashForNewMsg(const std::string& session_id) { alerts_->FlashOnce(session_id); }

// The first request for an id adds a false entry. The reference stays valid while other ids are
// added, since map nodes don't move.
bool& SessionManager::GetMentionFlag(const std::string& session_id) { return mention_flags_[session_id]; }

// The answer arrives later; until then IsTeamMsgNotify treats an unknown team as not muted.
void SessionManager::QueryMyTeamMemberInfo(const std::string& tid) {
  vel::Team::QueryTeamMemberAsync(tid, LoginSession::GetInstance()->GetAccount(),
                                  ToWeakCallback([this, tid](const vel::TeamMemberProperty& member) {
                                    OnQueryMyTeamMemberInfo(tid, member);
                                  }));
}

void SessionManager::OnQueryMyTeamMemberInfo(const std::string& tid, const vel::TeamMemberProperty& member) {
  own_team_bits_[tid] = static_cast<int64_t>(member.GetBits());
}

bool SessionManager::IsTeamMsgNotify(const std::string& tid) const {
  auto found = own_team_bits_.find(tid);
  // The lowest bit set means muted: bits 2 give true, bits 3 give false.
  return found == own_team_bits_.end() || (found->second & 1) == 0;
}

}  // namespace vel_comp
