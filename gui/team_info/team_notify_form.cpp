/*
 * Queues system messages about applications and invitations for one team and shows them one at a
 * time on one of three pages. The receiving methods tag each message with a kind and pass it to
 * Enqueue, and ShowFront puts the front request on its page. ShowFront also copies that request's
 * id, kind and sender into the fields that OnClicked answers with, so it must run whenever the
 * front changes. Answering or skipping a request moves the queue on through Advance, DropRequest
 * takes one out by message id, and both close the window once the queue is empty.
 */
#include "gui/team_info/team_notify_form.h"

#include <json/json.h>

#include "app/windows_manager/windows_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/team_info/team_request_answer.h"
#include "gui/team_info/team_ui_util.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/team.h"
#include "ui/control/label.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

// Both arrays are indexed by page, in the order kPageOfKind refers to, so the three must change
// together. Two of the four kinds share page 2.
const wchar_t* const kPageNames[] = {L"page_ask_join", L"page_invite", L"page_reject"};
const wchar_t* const kTextNames[] = {L"re_ask_join", L"re_invite", L"re_reject"};
// The page of each kind.
const int kPageOfKind[] = {0, 1, 2, 2};

std::wstring UserName(const std::string& accid) { return UserService::GetInstance()->GetUserName(accid, true); }

std::wstring TeamName(const std::string& tid) { return TeamService::GetInstance()->GetTeamName(tid); }

}  // namespace

const wchar_t TeamNotifyForm::kClassName[] = L"TeamNotifyForm";

// Accepts two shapes: an object with an "attach" member carries the team under "team_info", while
// any other object is itself the team information. If the text is not a JSON object, name and mode
// come from a default TeamInfo.
std::string InvitationTeamName(const std::string& attach, uint32_t* invite_mode) {
  vel::TeamInfo team;
  Json::Value value;
  if (StringToJson(attach, value) && value.isObject()) {
    if (value.isMember("attach")) {
      vel::ParseTeamInfoString(value["team_info"].toStyledString(), team);
      // asString throws on a JSON object or array, so anything but a string is logged in its
      // serialized form.
      VLOG_APP(L"OnReceiveTeamInviteMsgWithAttach: {0}")
          << (value["attach"].isString() ? value["attach"].asString() : value["attach"].toStyledString());
    } else {
      vel::ParseTeamInfoString(attach, team);
    }
  }
  *invite_mode = team.GetInviteMode();
  return team.GetName();
}

void TeamNotifyForm::InstallFactory() {
  SetTeamNotifyFormFactory([](const std::string& tid) -> WindowEx* {
    auto* form = new TeamNotifyForm();
    // The id is set before the form is handed out, because GetWindowId builds the window's id from
    // it and Find looks the window up by the same value.
    form->SetTid(tid);
    return form;
  });
}

TeamNotifyForm* TeamNotifyForm::Find(const std::string& tid) {
  return dynamic_cast<TeamNotifyForm*>(WindowsManager::GetInstance()->GetWindow(kClassName, vbase::UTF8ToUTF16(tid)));
}

TeamNotifyForm::~TeamNotifyForm() {
  for (const UnregisterCallback& unregister : unregister_) unregister();
}

LRESULT TeamNotifyForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return WindowEx::HandleMessage(message, wparam, lparam);
}

std::wstring TeamNotifyForm::GetWindowId() const {
  return tid_.empty() ? std::wstring(kClassName) : vbase::UTF8ToUTF16(tid_);
}

void TeamNotifyForm::InitWindow() {
  SetTaskbarTitle(LangText(L"STRID_TEAM_NOTIFY_TITLE"));
  // One handler on the root serves all the buttons; OnClicked tells them apart by control name.
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                vbase::BindWeakMember(&TeamNotifyForm::OnClicked, this, std::placeholders::_1));
  for (int i = 0; i < 3; ++i) {
    pages_[i] = FindControl(kPageNames[i]);
    texts_[i] = dynamic_cast<ui::RichEdit*>(FindControl(kTextNames[i]));
  }
  waiting_label_ = FindControl(L"waiting");
  unregister_.push_back(TeamService::GetInstance()->RegChangeTeamInfo(
      vbase::BindWeakMember(&TeamNotifyForm::OnTeamInfoChanged, this, std::placeholders::_1)));
}

void TeamNotifyForm::OnReceiveTeamApplyMsg(const vel::SysMessage& msg) { Enqueue(msg, kApply); }

void TeamNotifyForm::OnReceiveApplyRejectMsg(const vel::SysMessage& msg) { Enqueue(msg, kApplyRejected); }

void TeamNotifyForm::OnReceiveTeamInviteMsgWithAttach(const vel::SysMessage& msg) { Enqueue(msg, kInvite); }

void TeamNotifyForm::OnReceiveInviteRejectMsg(const vel::SysMessage& msg) { Enqueue(msg, kInviteRejected); }

// A message is dropped if its id is still queued; one already taken off the queue is not
// remembered. Only the first entry is displayed at once, and later ones just update the waiting
// label, leaving the page being read alone.
void TeamNotifyForm::Enqueue(const vel::SysMessage& msg, int kind) {
  for (const Request& queued : queue_) {
    if (queued.msg.id == msg.id) return;  // delivered again
  }
  queue_.push_back(Request{msg, kind});
  if (queue_.size() == 1) {
    ShowFront();
  } else if (auto* label = dynamic_cast<ui::Label*>(waiting_label_)) {
    label->SetText(LangFill(L"STRID_TEAM_NOTIFY_WAITING", {std::to_wstring(waiting())}));
    label->SetVisible(true);
  }
}

// An invitation takes the team name from the message's own attachment; the other kinds ask
// TeamService for it.
std::wstring TeamNotifyForm::RequestText(const Request& request) const {
  const vel::SysMessage& msg = request.msg;
  switch (request.kind) {
    case kApply:
      return LangFill(L"STRID_TEAM_NOTIFY_APPLY", {UserName(msg.sender_accid), TeamName(tid_)});
    case kApplyRejected:
      return LangFill(L"STRID_TEAM_NOTIFY_APPLY_REJECTED", {TeamName(tid_)});
    case kInviteRejected:
      return LangFill(L"STRID_TEAM_NOTIFY_INVITE_REJECTED", {UserName(msg.sender_accid), TeamName(tid_)});
    default: {
      uint32_t invite_mode = 0;
      const std::wstring name = vbase::UTF8ToUTF16(InvitationTeamName(msg.attach, &invite_mode));
      return LangFill(invite_mode != 0 ? L"STRID_TEAM_NOTIFY_INVITE_YOU" : L"STRID_TEAM_NOTIFY_INVITE_BY_MANAGER", {name});
    }
  }
}

void TeamNotifyForm::ShowFront() {
  if (queue_.empty()) return;
  const Request& front = queue_.front();
  msg_id_ = front.msg.id;
  kind_ = front.kind;
  other_account_ = front.msg.sender_accid;
  const int page = kPageOfKind[kind_];
  if (texts_[page]) texts_[page]->SetText(RequestText(front));
  SelectPage(page);
  if (auto* label = dynamic_cast<ui::Label*>(waiting_label_)) {
    label->SetText(LangFill(L"STRID_TEAM_NOTIFY_WAITING", {std::to_wstring(waiting())}));
    label->SetVisible(waiting() > 0);
  }
}

void TeamNotifyForm::SelectPage(int index) {
  // Every page is hidden first, so whichever one was showing before goes away without having to be
  // remembered.
  for (ui::Control* page : pages_) SetFadeVisible(page, false);
  SetFadeVisible(pages_[index], true);
}

void TeamNotifyForm::Advance() {
  if (!queue_.empty()) queue_.pop_front();
  if (queue_.empty()) {
    Close(1);
    return;
  }
  ShowFront();
}

// With ids 5, 6 and 7 queued, dropping 6 leaves 5 on screen and refreshes the count, while
// dropping 5 brings up 6. An unknown id changes nothing.
void TeamNotifyForm::DropRequest(int64_t msg_id) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->msg.id != msg_id) continue;
    // Has to be worked out before the erase, which invalidates the iterator.
    const bool shown = it == queue_.begin();
    queue_.erase(it);
    if (queue_.empty()) {
      Close(1);
    } else if (shown) {
      ShowFront();
    } else if (auto* label = dynamic_cast<ui::Label*>(waiting_label_)) {
      label->SetText(LangFill(L"STRID_TEAM_NOTIFY_WAITING", {std::to_wstring(waiting())}));
      label->SetVisible(waiting() > 0);
    }
    return;
  }
}

bool TeamNotifyForm::OnClicked(ui::EventArgs* event) {
  if (!event || !event->sender || queue_.empty()) return false;
  const std::wstring name = event->sender->GetName();
  // Copied because Advance overwrites msg_id_ with the next request's id. The callback captures
  // only this number and not the form, which may have closed by the time the result arrives.
  const int64_t msg_id = msg_id_;
  auto answered = [msg_id](const vel::TeamEvent& result) { OnTeamRequestAnswerResult(msg_id, result); };
  if (name == L"btn_ask_no") {
    VLOG_PRO(L"拒绝加入");
    vel::Team::RejectJoinApplyAsync(tid_, other_account_, "", answered);
  } else if (name == L"btn_ask_yes") {
    VLOG_PRO(L"同意加入");
    vel::Team::PassJoinApplyAsync(tid_, other_account_, answered);
  } else if (name == L"btn_reject") {
    VLOG_PRO(L"拒绝邀请");
    vel::Team::RejectInvitationAsync(tid_, other_account_, "", answered);
  } else if (name == L"btn_accept") {
    VLOG_PRO(L"接受邀请");
    // The call uses other_account_ of the request on screen, so it has to come before Advance
    // replaces that field.
    vel::Team::AcceptInvitationAsync(tid_, other_account_, answered);
  } else if (name != L"btn_ignore" && name != L"btn_ok") {
    // Clicks on other controls leave here, so they do not use up a request. The ignore and ok
    // buttons send nothing and only move on.
    return false;
  }
  // Does not wait for the server's result; that goes to OnTeamRequestAnswerResult with the message
  // id.
  Advance();
  return false;
}

void TeamNotifyForm::OnTeamInfoChanged(const vel::TeamInfo& team_info) {
  // An invitation shows the name carried in its message, so a changed team name does not affect
  // it. The other texts are built again with the current name.
  if (team_info.GetTeamID() != tid_ || queue_.empty() || kind_ == kInvite) return;
  const int page = kPageOfKind[kind_];
  if (texts_[page]) texts_[page]->SetText(RequestText(queue_.front()));
}

}  // namespace vel_comp
