// The session box's header and the people shown in it: title and head image
// (with the window's entry, title and icon), head images and names on the
// bubbles, and the link tip.
#include "gui/session/session_box.h"

#include "app/login/login_session.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/merge_item.h"
#include "gui/session/session_bubbles.h"
#include "gui/session/session_form.h"
#include "gui/session/team_item.h"
#include "gui/team_info/team_info_form.h"
#include "module/service/photo_service.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/core/window.h"

namespace vel_comp {

// A one-to-one chat with the user's own account stands for the user's phone.
bool SessionBox::IsFileTransPhone() const {
  return !IsTeam() && LoginSession::GetInstance()->IsCurrentAccount(session_id_);
}

// Reads name and photo afresh and passes them to the two setters, which also update the window
// around the box. It can be called again whenever either may have changed.
void SessionBox::RefreshTitleAndHeader() {
  std::wstring name;
  std::wstring photo;
  if (IsTeam()) {
    if (label_tid_) label_tid_->SetText(vbase::UTF8ToUTF16(session_id_));
    name = TeamService::GetInstance()->GetTeamName(session_id_);
    photo = PhotoService::GetInstance()->GetTeamPhoto(session_id_, true);
  } else {
    if (label_tid_) label_tid_->SetVisible(false);
    name = IsFileTransPhone() ? L"我的手机" : UserService::GetInstance()->GetUserName(session_id_, true);
    photo = PhotoService::GetInstance()->GetUserPhoto(session_id_);
  }
  SetTitleName(name);
  SetHeaderPhoto(photo);
}

// The window's entry for this session follows in any case, but the taskbar title belongs to the
// box in front, so a background box must not overwrite it.
void SessionBox::SetTitleName(const std::wstring& name) {
  if (label_title_) label_title_->SetText(name);
  if (session_form_) {
    session_form_->SetMergeItemName(session_id_, name);
    if (session_form_->active_box() == this) session_form_->SetTaskbarTitle(name);
  }
}

bool SessionBox::OnBtnHeaderClick(ui::EventArgs*) {
  if (!header_enabled_ || !IsTeam()) return true;
  // Works on a copy: the id is filled in when the team's data has none yet, without altering the
  // stored data.
  vel::TeamInfo info = team_info_;
  if (info.GetTeamID().empty()) info.SetTeamID(session_id_);
  TeamInfoForm::ShowTeamInfoForm(info);
  return true;
}

std::wstring SessionBox::GetTitleName() const { return label_title_ ? label_title_->GetText() : std::wstring(); }

std::wstring SessionBox::GetHeaderPhoto() const { return btn_header_ ? btn_header_->GetBkImage() : std::wstring(); }

void SessionBox::SetHeaderPhoto(const std::wstring& path) {
  if (btn_header_) {
    // A running animation is stopped before its image is replaced.
    btn_header_->StopGifPlay();
    btn_header_->SetBkImage(path);
  }
  if (!session_form_) return;
  if (MergeItem* item = session_form_->FindMergeItem(vbase::UTF8ToUTF16(session_id_))) item->SetIcon(path);
  if (session_form_->active_box() == this) session_form_->SetTaskbarIcon(path);
}

// One change can show in three places: the header of a chat with that user, the row in an advanced
// team's member list, and the bubbles.
void SessionBox::OnUserInfoChange(const std::list<vel::UserNameCard>& cards) {
  for (const vel::UserNameCard& card : cards) {
    if (!IsTeam() && card.GetAccId() == session_id_) RefreshTitleAndHeader();
    if (IsAdvancedTeam() && member_list_ && GetWindow()) {
      auto member = team_members_.find(card.GetAccId());
      if (member != team_members_.end()) {
        // The row may not exist even for a known member, so the result of the cast is tested.
        if (auto* row = dynamic_cast<TeamItem*>(
                GetWindow()->FindSubControl(member_list_, vbase::UTF8ToUTF16(card.GetAccId()))))
          row->InitInfo(member->second);
      }
    }
    RefreshMsgsOfUser(card);
  }
}

void SessionBox::RefreshMsgsOfUser(const vel::UserNameCard& card) {
  // A card need not carry each field; work is done for those present.
  if (card.ExistValue(vel::kUserNameCardKeyIconUrl)) {
    for (MsgBubbleItem* bubble : bubbles_in_order_) {
      if (bubble && GetBubbleMessage(bubble).sender_accid == card.GetAccId()) RefreshBubbleHeadImage(bubble);
    }
  }
  if (card.ExistValue(vel::kUserNameCardKeyName) && IsTeam()) {
    auto member = team_members_.find(card.GetAccId());
    // A team nick takes precedence over the user name, so the bubbles need new text when the
    // member has no nick or is not in the map.
    if (member == team_members_.end() || member->second.GetNick().empty()) RefreshMemberNameInMsgs(card.GetAccId());
  }
}

// Puts a newly available photo wherever it is shown. The header is matched by session id; after
// that, user photos alone concern the member rows and bubbles.
void SessionBox::OnPhotoReady(int type, const std::string& id, const std::wstring& path) {
  if (id == session_id_) SetHeaderPhoto(path);
  if (type != kPhotoTypeUser) return;
  if (!IsTeam()) {
    RefreshBubbleHeaders(id, path);
    return;
  }
  if (IsAdvancedTeam()) {
    // In an advanced team an id outside the member map is dropped here, before the rows and the
    // bubbles are searched.
    if (!team_members_.count(id)) return;
    if (member_list_ && GetWindow()) {
      if (auto* row = dynamic_cast<ui::Box*>(GetWindow()->FindSubControl(member_list_, vbase::UTF8ToUTF16(id)))) {
        if (ui::Control* icon = GetWindow()->FindSubControl(row, L"member_icon")) icon->SetBkImage(path);
      }
    }
  }
  RefreshBubbleHeaders(id, path);
}

// The path is already known here, so it is set directly, unlike RefreshMsgsOfUser, which goes
// through RefreshBubbleHeadImage.
void SessionBox::RefreshBubbleHeaders(const std::string& accid, const std::wstring& path) {
  for (MsgBubbleItem* bubble : bubbles_in_order_) {
    if (bubble && GetBubbleMessage(bubble).sender_accid == accid) SetBubbleHeadImage(bubble, path);
  }
}

void SessionBox::OnLinkNotify(const Json::Value& notice) {
  // The tip is removed only on an explicit true. The object test comes first because looking up a
  // key in a JSON array or string is an error; a missing key reads as null and fails isBool.
  if (!notice.isObject() || !notice["link"].isBool() || !notice["link"].asBool()) return;
  if (msg_content_ && GetWindow()) {
    if (ui::Control* tip = GetWindow()->FindSubControl(msg_content_, kTipLink)) msg_content_->Remove(tip);
  }
}

}  // namespace vel_comp
