/*
 * Fills and updates one member row and offers its mute menu. InitControl looks up the child
 * controls and InitInfo then fills them from a copy of the member's record; later setters change
 * that copy and the marks together. The menu compares the user's own role with the row's, and a
 * click sends the request to the service without touching the row.
 */
#include "gui/session/team_item.h"

#include "app/login/login_session.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/session_box.h"
#include "gui/session/session_manager.h"
#include "module/service/callback/team_callback.h"
#include "module/service/lang_text.h"
#include "module/service/photo_service.h"
#include "module/service/user_service.h"
#include "sdk/team.h"
#include "ui/control/label.h"
#include "ui/control/menu.h"
#include "ui/core/event_args.h"
#include "ui/core/window.h"

namespace vel_comp {

namespace {

// An ordinary member has type 0, which SetAdmin and SetOwner write when a role is taken away.
const uint32_t kMemberOwner = 1;
const uint32_t kMemberManager = 2;
const uint32_t kMemberApplicant = 3;
const uint32_t kMemberInvited = 100;
const wchar_t kCreatorImage[] = L"..\\public\\icon\\team_creator.png";
const wchar_t kManagerImage[] = L"..\\public\\icon\\team_manager.png";
const wchar_t kMuteImage[] = L"..\\public\\icon\\mute.png";

}  // namespace

// The inequality stops equals from muting each other: a manager (2) may mute a member (0) but not
// another manager (2), while the owner (1) may mute both. An own type of 0 fails at the first
// test.
bool CanMuteMember(uint32_t own_type, uint32_t member_type) {
  return own_type != 0 && own_type != member_type && member_type != kMemberOwner &&
         member_type != kMemberApplicant && member_type != kMemberInvited;
}

void TeamItem::InitControl() {
  // Attached before the window check, so the menu event is bound even if the child lookup is
  // skipped.
  AttachEvent(ui::kEventMouseMenu, vbase::BindWeakMember(&TeamItem::OnItemMenu, this, std::placeholders::_1));
  ui::Window* window = GetWindow();
  if (!window) return;
  // A child the layout lacks stays null, which the methods using these pointers check for.
  member_icon_ = window->FindSubControl(this, L"member_icon");
  member_name_ = dynamic_cast<ui::Label*>(window->FindSubControl(this, L"member_name"));
  icon_admin_ = window->FindSubControl(this, L"icon_admin");
  icon_mute_ = window->FindSubControl(this, L"icon_mute");
}

void TeamItem::InitInfo(const vel::TeamMemberProperty& member) {
  // Stored first, because SetMemberName and ShowRoleMark read the account and type from it.
  member_ = member;
  SetName(vbase::UTF8ToUTF16(member.GetAccountID()));
  SetMemberName(member.GetNick());
  if (member_icon_) member_icon_->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(member.GetAccountID()));
  ShowRoleMark();
  muted_ = member.IsMute();
  if (muted_ && icon_mute_) {
    icon_mute_->SetBkImage(kMuteImage);
    icon_mute_->SetVisible(true);
  }
}

void TeamItem::SetMemberName(const std::string& team_card) {
  if (!member_name_) return;
  std::wstring name = vbase::UTF8ToUTF16(team_card);
  if (name.empty()) {
    name = UserService::GetInstance()->GetUserName(member_.GetAccountID(), true);
  } else {
    member_.SetNick(team_card);
  }
  member_name_->SetText(name);
  member_name_->SetToolTipText(name);
}

void TeamItem::ShowRoleMark() {
  if (!icon_admin_) return;
  const uint32_t type = member_.GetType();
  if (type == kMemberOwner || type == kMemberManager) {
    icon_admin_->SetBkImage(type == kMemberOwner ? kCreatorImage : kManagerImage);
    icon_admin_->SetVisible(true);
  } else {
    icon_admin_->SetVisible(false);
  }
}

void TeamItem::SetMute(bool muted, bool team_wide) {
  // Only |muted| is stored. With (false, true) the mark shows, yet the menu still offers to mute
  // this member.
  muted_ = muted;
  member_.SetMute(muted);
  if (!icon_mute_) return;
  icon_mute_->SetBkImage(kMuteImage);
  icon_mute_->SetVisible(muted || team_wide);
}

void TeamItem::SetAdmin(bool admin) {
  // Replaces the whole type, whatever it was, so the last call of SetAdmin or SetOwner decides the
  // role.
  member_.SetType(admin ? kMemberManager : 0);
  ShowRoleMark();
}

void TeamItem::SetOwner(bool owner) {
  member_.SetType(owner ? kMemberOwner : 0);
  ShowRoleMark();
}

bool TeamItem::OnItemMenu(ui::EventArgs*) {
  POINT point = {};
  ::GetCursorPos(&point);
  PopupItemMenu(point);
  return true;
}

void TeamItem::PopupItemMenu(POINT point) {
  auto* menu = new ui::CMenuWnd();
  menu->ShowPopup(L"team_item_menu.xml", 0, point.x, point.y);
  // Stays 0 when the team's session box is not found, which disables the mute entry.
  uint32_t own_type = 0;
  if (SessionBox* box = SessionManager::GetInstance()->FindSessionBox(member_.GetTeamID()))
    own_type = box->GetTeamMemberInfo(LoginSession::GetInstance()->GetAccount()).GetType();
  if (ui::Control* mute = menu->FindControl(L"mute")) {
    mute->SetEnabled(CanMuteMember(own_type, member_.GetType()));
    if (auto* text = dynamic_cast<ui::Label*>(menu->FindSubControl(mute, L"mute_text")))
      text->SetText(LangText(muted_ ? L"STRID_TEAM_ITEM_UNMUTE" : L"STRID_TEAM_ITEM_MUTE"));
    mute->AttachEvent(ui::kEventSelect,
                      vbase::BindWeakMember(&TeamItem::OnMuteMenuItem, this, std::placeholders::_1));
  }
  // Placed last, once the entry has its final text and state.
  menu->PlacePopup();
}

bool TeamItem::OnMuteMenuItem(ui::EventArgs* event) {
  // The requested state is the opposite of muted_ at the moment of the click.
  if (event->sender && event->sender->GetName() == L"mute") {
    // The row follows when the service reports the member's new state.
    vel::Team::MuteMemberAsync(member_.GetTeamID(), member_.GetAccountID(), !muted_, &OnTeamEventCallback);
  }
  return true;
}

}  // namespace vel_comp
