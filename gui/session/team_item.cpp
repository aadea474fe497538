#include "gui/session/team_item.h"

#include "base/util/unicode_conversion.h"
#include "module/service/photo_service.h"
#include "module/service/user_service.h"
#include "ui/control/label.h"
#include "ui/core/window.h"

namespace vel_comp {

void TeamItem::InitControl() {
  ui::Window* window = GetWindow();
  if (!window) return;
  member_icon_ = window->FindSubControl(this, L"member_icon");
  member_name_ = dynamic_cast<ui::Label*>(window->FindSubControl(this, L"member_name"));
  icon_owner_ = window->FindSubControl(this, L"icon_owner");
  icon_admin_ = window->FindSubControl(this, L"icon_admin");
  icon_mute_ = window->FindSubControl(this, L"icon_mute");
}

void TeamItem::InitInfo(const vel::TeamMemberProperty& member) {
  member_ = member;
  SetName(vbase::UTF8ToUTF16(member.GetAccountID()));
  SetUTF8DataID(member.GetAccountID());
  if (member_icon_) member_icon_->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(member.GetAccountID()));
  SetMemberName(member.GetNick());
  ShowRoleMark();
}

void TeamItem::SetMemberName(const std::string& team_card) {
  member_.SetNick(team_card);
  std::wstring name = vbase::UTF8ToUTF16(team_card);
  if (name.empty()) name = UserService::GetInstance()->GetUserName(member_.GetAccountID(), true);
  if (member_name_) {
    member_name_->SetText(name);
    member_name_->SetToolTipText(name);
  }
}

void TeamItem::ShowRoleMark() {
  if (icon_owner_) icon_owner_->SetVisible(member_.GetType() == 1);
  if (icon_admin_) icon_admin_->SetVisible(member_.GetType() == 2);
}

void TeamItem::SetMute(bool muted, bool team_wide) {
  member_.SetMute(muted);
  if (icon_mute_) icon_mute_->SetVisible(muted || team_wide);
}

void TeamItem::SetAdmin(bool admin) {
  if (member_.GetType() == 1) return;
  member_.SetType(admin ? 2 : 0);
  ShowRoleMark();
}

void TeamItem::SetOwner(bool owner) {
  member_.SetType(owner ? 1 : 0);
  ShowRoleMark();
}

}  // namespace vel_comp
