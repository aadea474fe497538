// The team part of a session box: team information and membership state,
// the member panel of advanced teams (owner first), the announcement, team
// events and mutes; and the read receipts of one-to-one sessions, which
// share the box's visibility rule.
#include "gui/session/session_box.h"

#include <algorithm>
#include <cctype>

#include "app/login/login_session.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/session_bubbles.h"
#include "gui/session/session_form.h"
#include "gui/session/team_item.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "module/service/user_service.h"
#include "sdk/msglog.h"
#include "sdk/team.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

// Keeps the box in step with its team. The team information is merged into team_info_ and decides
// whether the box is usable; for an advanced team the member query follows, because its answer
// needs the announcement rule stored there. Members live twice, in team_members_ and as rows named
// by account id in the panel, so events have to update both where they concern both. Types above 2
// are kept out of both; type 1 is the owner, and 1 and 2 together are exempt from a team-wide
// mute. Events for another team's id are ignored.
bool IsMemberType(uint32_t type) { return type <= 2; }

bool IsMe(const std::string& accid) {
  std::string lower = accid;
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return LoginSession::GetInstance()->IsCurrentAccount(lower);
}

std::wstring MemberCountText(size_t count) {
  return LangFill(L"STRID_SESSION_MEMBER_COUNT", {std::to_wstring(count)});
}

}  // namespace

void SessionBox::QueryTeamInfo() {
  vel::Team::QueryTeamInfoAsync(session_id_, vbase::BindWeakMember(&SessionBox::OnGetTeamInfoCb, this,
                                                                   std::placeholders::_1, std::placeholders::_2));
}

void SessionBox::OnGetTeamInfoCb(const std::string& tid, const vel::TeamInfo& info) {
  if (tid != session_id_) return;
  // The answer may be partial, so it is laid over what is known: with name A and mute_all 1
  // stored, an answer holding only name B leaves name B and mute_all 1.
  Json::Value merged = team_info_.json();
  // Adding keys to a value that is neither null nor an object is an error in JsonCpp, so anything
  // else is replaced by an empty object first.
  if (!merged.isObject()) merged = Json::Value(Json::objectValue);
  const Json::Value& incoming = info.json();
  if (incoming.isObject()) {
    for (const std::string& key : incoming.getMemberNames()) merged[key] = incoming[key];
  }
  vel::ParseTeamInfo(merged, team_info_);
  if (!team_info_.GetName().empty()) SetTitleName(vbase::UTF8ToUTF16(team_info_.GetName()));
  // Membership is tested before the team's own validity, so a user who is out of the team gets the
  // leave handling even if the team still exists. A missing key reads as 0 and therefore counts as
  // not valid.
  if (merged["member_valid"].asInt() != 1) {
    LeaveTeamHandle();
  } else if (merged["valid"].asInt() == 1) {
    EnterTeamHandle();
  } else {
    DismissTeamHandle();
  }
  if (IsAdvancedTeam()) {
    if (session_form_) session_form_->AdjustFormSize();
    Json::Value notices;
    const std::string announcement = team_info_.GetAnnouncement();
    // An announcement is either a JSON list of notices or plain text; what doesn't parse is shown
    // as it stands.
    if (StringToJson(announcement, notices)) {
      ShowAnnouncement(notices);
    } else if (re_broad_) {
      re_broad_->SetText(vbase::UTF8ToUTF16(announcement));
    }
    ShowMemberPanel(true);
    QueryTeamMembers();
  }
  // Without the key the mute state stays as it was. Reading the key directly would turn an absent
  // value into unmuted.
  if (merged.isMember("mute_all")) team_muted_ = merged["mute_all"].asInt() == 1;
  // The header stays off for a team the user is no longer in: its window
  // could show nothing of it.
  header_enabled_ = valid_;
}

void SessionBox::QueryTeamMembers() {
  // Disabled until the answer comes, so that repeated clicks don't start overlapping queries;
  // OnGetTeamMemberCb enables it again.
  if (btn_refresh_member_) btn_refresh_member_->SetEnabled(false);
  vel::Team::QueryTeamMembersAsync(session_id_,
                                   vbase::BindWeakMember(&SessionBox::OnGetTeamMemberCb, this, std::placeholders::_1,
                                                         std::placeholders::_2, std::placeholders::_3));
}

void SessionBox::AddTeamMemberRow(const vel::TeamMemberProperty& member) {
  if (!member_list_) return;
  auto* row = new TeamItem();
  ui::GlobalResources::FillBoxFromCachedXml(row, L"session/team_item.xml");
  // The owner goes to the top and everyone else to the end, so the owner comes first whatever
  // order the members arrive in.
  if (member.GetType() == 1) {
    member_list_->AddAt(row, 0);
  } else {
    member_list_->Add(row);
  }
  row->InitControl();
  row->InitInfo(member);
  const bool manager = member.GetType() == 1 || member.GetType() == 2;
  // Comes last because SetMemberMute finds the row through the list by account id, so the row has
  // to be in the list and filled in.
  SetMemberMute(member.GetAccountID(), member.IsMute(), team_muted_ && !manager);
}

void SessionBox::OnGetTeamMemberCb(const std::string& tid, int, const std::list<vel::TeamMemberProperty>& members) {
  if (tid != session_id_) return;
  // The answer replaces the whole member set; merging would keep people who have left in the
  // meantime.
  team_members_.clear();
  std::list<std::string> accounts;
  for (const vel::TeamMemberProperty& member : members) {
    if (!IsMemberType(member.GetType())) continue;
    team_members_[member.GetAccountID()] = member;
    accounts.push_back(member.GetAccountID());
  }
  if (btn_refresh_member_) btn_refresh_member_->SetEnabled(true);
  if (member_list_) member_list_->RemoveAll();
  if (label_member_) label_member_->SetText(MemberCountText(team_members_.size()));
  std::list<vel::UserNameCard> cards;
  UserService::GetInstance()->GetUserInfos(accounts, cards);
  // Mode 1 lets every member edit the announcement. Otherwise the button stays hidden until the
  // user's own entry shows a type of 1 or 2.
  bool announcement_right = team_info_.json()["update_info_mode"].asInt() == 1;
  if (btn_new_broad_) btn_new_broad_->SetVisible(announcement_right);
  for (const auto& entry : team_members_) {
    const vel::TeamMemberProperty& member = entry.second;
    if (member_list_ && GetWindow()->FindSubControl(member_list_, vbase::UTF8ToUTF16(entry.first))) {
      VLOG_WAR(L"OnGetTeamMemberCb found the duplicate id, id={0}") << entry.first;
    } else {
      AddTeamMemberRow(member);
    }
    RefreshMemberNameInMsgs(entry.first);
    const bool manager = member.GetType() == 1 || member.GetType() == 2;
    if (!announcement_right && IsMe(entry.first)) {
      if (manager && btn_new_broad_) btn_new_broad_->SetVisible(true);
      // Set for an ordinary member as well: from here on it only says that the user's own entry
      // has been handled, while the button stays hidden for that member.
      announcement_right = true;
    }
    // A team-wide mute silences ordinary members whatever their own flag says. With team_muted_
    // set, type 0 is muted, while type 2 follows its own mute flag.
    if (IsMe(entry.first)) SetInputMute(team_muted_ && !manager ? true : member.IsMute());
  }
}

// An unknown account gives a default-constructed property rather than an error, so callers can't
// tell the two apart by the return alone.
vel::TeamMemberProperty SessionBox::GetTeamMemberInfo(const std::string& accid) {
  auto found = team_members_.find(accid);
  return found == team_members_.end() ? vel::TeamMemberProperty() : found->second;
}

void SessionBox::OnTeamMemberAdd(const std::string& tid, const vel::TeamMemberProperty& member) {
  if (tid != session_id_ || !IsMemberType(member.GetType())) return;
  // The map is updated before the panel is checked, so names and types are known even in a box
  // without a member list.
  team_members_[member.GetAccountID()] = member;
  if (!member_list_) return;
  if (ui::Control* old = GetWindow()->FindSubControl(member_list_, vbase::UTF8ToUTF16(member.GetAccountID()))) {
    VLOG_WAR(L"OnTeamMemberAdd found the duplicate id, id={0}") << member.GetAccountID();
    // The old row is replaced rather than kept, so that its data is fresh and the count below,
    // taken from the rows, doesn't count one person twice.
    member_list_->Remove(old);
  }
  AddTeamMemberRow(member);
  if (label_member_) label_member_->SetText(MemberCountText(member_list_->GetCount()));
  if (IsMe(member.GetAccountID()) && btn_header_) btn_header_->SetEnabled(true);
}

void SessionBox::OnTeamMemberRemove(const std::string& tid, const std::string& uid) {
  if (tid != session_id_) return;
  if (member_list_) {
    if (ui::Control* row = GetWindow()->FindSubControl(member_list_, vbase::UTF8ToUTF16(uid)))
      member_list_->Remove(row);
    if (label_member_) label_member_->SetText(MemberCountText(member_list_->GetCount()));
  }
  // Must precede the refresh: with the entry gone, the name lookup no longer finds the team
  // nickname and falls back to the user's general name.
  team_members_.erase(uid);
  RefreshMemberNameInMsgs(uid);
}

void SessionBox::OnTeamMemberChange(const std::string& tid_uid, const std::string& name) {
  // The argument joins both ids with a hash sign and is split at the first one: 1234#bob means
  // member bob of team 1234. Without the sign the event is ignored.
  const size_t hash = tid_uid.find('#');
  if (hash == std::string::npos || tid_uid.substr(0, hash) != session_id_) return;
  const std::string uid = tid_uid.substr(hash + 1);
  auto member = team_members_.find(uid);
  if (member != team_members_.end()) member->second.SetNick(name);
  if (member_list_) {
    if (auto* row = dynamic_cast<TeamItem*>(GetWindow()->FindSubControl(member_list_, vbase::UTF8ToUTF16(uid))))
      row->SetMemberName(name);
  }
}

void SessionBox::OnTeamAdminSet(const std::string& tid, const std::string& uid, bool admin) {
  if (tid != session_id_) return;
  if (member_list_) {
    if (auto* row = dynamic_cast<TeamItem*>(GetWindow()->FindSubControl(member_list_, vbase::UTF8ToUTF16(uid))))
      row->SetAdmin(admin);
  }
  // In mode 1 the button is there for every member, so gaining or losing the admin role must not
  // touch it.
  if (team_info_.json()["update_info_mode"].asInt() != 1 && IsMe(uid) && btn_new_broad_)
    btn_new_broad_->SetVisible(admin);
}

void SessionBox::OnTeamOwnerChange(const std::string& tid, const std::string& uid) {
  if (tid != session_id_ || !member_list_) return;
  for (int i = 0; i < member_list_->GetCount(); ++i) {
    auto* row = dynamic_cast<TeamItem*>(member_list_->GetItemAt(i));
    if (!row || row->GetMemberType() != 1) continue;
    // The old owner is cleared before the new one is set, so if both are the same account the row
    // still ends up as owner.
    row->SetOwner(false);
    if (team_info_.json()["update_info_mode"].asInt() != 1 && IsMe(row->GetAccountId()) && btn_new_broad_)
      btn_new_broad_->SetVisible(false);
    break;
  }
  if (auto* row = dynamic_cast<TeamItem*>(GetWindow()->FindSubControl(member_list_, vbase::UTF8ToUTF16(uid)))) {
    row->SetOwner(true);
    // Moved to the top to keep the owner-first order that AddTeamMemberRow sets up.
    member_list_->SetItemIndex(row, 0);
  }
  if (IsMe(uid) && btn_new_broad_) btn_new_broad_->SetVisible(true);
}

void SessionBox::OnTeamNameChange(const vel::TeamInfo& info) {
  if (info.GetTeamID() == session_id_) SetTitleName(vbase::UTF8ToUTF16(info.GetName()));
}

void SessionBox::OnTeamRemove(const std::string& tid) {
  if (tid == session_id_) LeaveTeamHandle();
}

void SessionBox::OnTeamMemberMute(const std::string& tid, const std::string& uid, bool muted) {
  if (tid != session_id_) return;
  // The event carries no member type, so it is taken from the stored member, to keep managers out
  // of the team-wide mute.
  const uint32_t type = GetTeamMemberInfo(uid).GetType();
  SetMemberMute(uid, muted, team_muted_ && type != 1 && type != 2);
}

// The member's own mute and the team-wide one are passed separately, so the row can tell them
// apart. Nothing happens if the member has no row.
void SessionBox::SetMemberMute(const std::string& accid, bool muted, bool team_wide) {
  if (!member_list_ || !GetWindow()) return;
  if (auto* row = dynamic_cast<TeamItem*>(GetWindow()->FindSubControl(member_list_, vbase::UTF8ToUTF16(accid))))
    row->SetMute(muted, team_wide);
}

void SessionBox::SetInputMute(bool muted) {
  if (input_edit_) {
    input_edit_->SetEnabled(!muted);
    input_edit_->SetReadOnly(muted);
  }
  // Controls are looked up by name and missing ones are skipped, so a layout may leave some of
  // them out.
  for (const wchar_t* name : {L"btn_capture_audio", L"btn_face", L"btn_image", L"btn_file", L"btn_jsb",
                              L"btn_clip", L"btn_custom_msg", L"hbox_send"}) {
    if (ui::Control* control = GetWindow()->FindSubControl(this, name)) control->SetEnabled(!muted);
  }
  if (ui::Control* tip = GetWindow()->FindSubControl(this, L"input_edit_mute_tip")) tip->SetVisible(muted);
}

void SessionBox::ShowAnnouncement(const Json::Value& notices) {
  std::wstring text;
  // Two notices, A with x and B with y, give the lines "A : x" and "B : y". JSON that is not an
  // array leaves the text empty and so clears the announcement field.
  if (notices.isArray()) {
    for (Json::ArrayIndex i = 0; i < notices.size(); ++i) {
      if (i > 0) text += L"\r\n";
      text += vbase::UTF8ToUTF16(notices[i]["title"].asString()) + L" : " +
              vbase::UTF8ToUTF16(notices[i]["content"].asString());
    }
  }
  if (re_broad_) re_broad_->SetText(text);
}

void SessionBox::ShowMemberPanel(bool show) {
  if (!GetWindow()) return;
  for (const wchar_t* name : {L"frame_mid_split", L"frame_right"}) {
    if (ui::Control* control = GetWindow()->FindSubControl(this, name)) {
      control->SetVisible(show);
      // Showing or hiding a part changes the space left for its neighbours, so the surrounding
      // layout is arranged anew.
      control->ArrangeAncestor();
    }
  }
}

void SessionBox::EnterTeamHandle() {
  if (msg_content_) {
    // Takes away the leave tip from an earlier state, so that someone who is back in the team
    // doesn't still read that they left.
    if (ui::Control* tip = GetWindow()->FindSubControl(msg_content_, kTipLeave)) msg_content_->Remove(tip);
  }
  valid_ = true;
  header_enabled_ = true;
  for (const wchar_t* name : {L"input_edit", L"btn_send", L"btn_custom_msg", L"btn_msg_record"}) {
    if (ui::Control* control = GetWindow()->FindSubControl(this, name)) control->SetEnabled(true);
  }
}

void SessionBox::DismissTeamHandle() {
  valid_ = false;
  header_enabled_ = false;
  if (btn_invite_) btn_invite_->SetEnabled(false);
  if (input_edit_) input_edit_->SetReadOnly(true);
  for (const wchar_t* name : {L"bottom_panel", L"btn_new_broad", L"btn_refresh_member"}) {
    if (ui::Control* control = GetWindow()->FindSubControl(this, name)) control->SetEnabled(false);
  }
}

// Leaving is a dismissal plus a tip in the message area; the locking of the input is shared with
// DismissTeamHandle.
void SessionBox::LeaveTeamHandle() {
  AddTip(1);
  DismissTeamHandle();
}

void SessionBox::RefreshMemberNameInMsgs(const std::string& accid) {
  if (!IsTeam()) return;
  std::wstring name;
  auto member = team_members_.find(accid);
  if (member != team_members_.end()) name = vbase::UTF8ToUTF16(member->second.GetNick());
  // The team nickname wins; the general user name is used when the member is unknown or has no
  // nickname.
  if (name.empty()) name = UserService::GetInstance()->GetUserName(accid, true);
  for (MsgBubbleItem* bubble : bubbles_in_order_) {
    if (bubble && IsBubbleSenderNameShown(bubble) && GetBubbleMessage(bubble).sender_accid == accid)
      SetBubbleSenderName(bubble, name, true);
  }
  if (!msg_list_) return;
  for (int i = 0; i < msg_list_->GetCount(); ++i) {
    ui::Control* row = msg_list_->GetItemAt(i);
    // Notice texts can contain member names, so the notice cells are refreshed too, whichever
    // account changed.
    if (IsNoticeCell(row)) RefreshNoticeCell(row);
  }
}

void SessionBox::SendReceipt(bool check_view) {
  if (IsTeam()) return;
  // A message counts as read only when the box is active in front and scrolled to the end.
  // Otherwise the receipt is put off and receipt_pending_ records that one is due. Passing false
  // for check_view skips this test.
  if (check_view && !(IsActiveInFront() && ListAtEnd())) {
    receipt_pending_ = true;
    return;
  }
  vel::IMMessage msg;
  if (!GetLastNeedSendReceiptMsg(msg)) return;
  receipt_pending_ = false;
  // The lambda captures nothing from the box, so it can run after the box is gone. An empty result
  // list is logged with an empty id and time 0.
  vel::MsgLog::SendReceiptAsync(msg.ToJsonString(false), [](const vel::MessageStatusChangedResult& result) {
    std::string talk_id;
    int64_t time = 0;
    if (!result.results.empty()) {
      talk_id = result.results.front().talk_id;
      time = result.results.front().msg_timetag;
    }
    VLOG_APP(L"mark receipt id:{0} time:{1} rescode:{2}") << talk_id << time << result.rescode;
  });
}

}  // namespace vel_comp
