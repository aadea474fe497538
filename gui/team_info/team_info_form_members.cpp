// The member list of the team information window: the invite tile, one
// tile per member with head image, name and role mark, and the service
// events that keep it in step with the server.
#include <algorithm>

#include "app/login/login_session.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/team_info/member_manager_form.h"
#include "gui/team_info/team_info_form.h"
#include "gui/team_info/team_ui_util.h"
#include "module/service/callback/team_callback.h"
#include "module/service/lang_text.h"
#include "module/service/user_service.h"
#include "sdk/team.h"
#include "ui/box/list_box.h"
#include "ui/control/button.h"
#include "ui/control/check_box.h"
#include "ui/control/label.h"
#include "ui/core/event_args.h"
#include "ui/core/global_resources.h"

namespace vel_comp {

namespace {


// Being a function-local static, the chooser exists from the first call on, whichever source file
// makes it. It starts empty, which OnInviteClicked tests before calling it.
InviteeChooser& Chooser() {
  static InviteeChooser chooser;
  return chooser;
}

// Records of other types get neither a tile nor an entry in members_.
bool IsListedType(uint32_t type) { return type == kTeamMember || type == kTeamOwner || type == kTeamManager; }

}  // namespace

void SetInviteeChooser(const InviteeChooser& chooser) { Chooser() = chooser; }

// Only starts the query. The old tiles and members_ stay in use until OnMembersQueried replaces
// both.
void TeamInfoForm::QueryTeamMembers() {
  using namespace std::placeholders;
  vel::Team::QueryTeamMembersAsync(tid_,
                                   vbase::BindWeakMember(&TeamInfoForm::OnMembersQueried, this, _1, _2, _3));
}

bool TeamInfoForm::IsMe(const std::string& accid) const {
  return accid == LoginSession::GetInstance()->GetAccount();
}

// Judges by my_member_, so the answer is only as fresh as the last member query. A manager may
// manage an ordinary member but not another manager or the owner. For an owner it is true for
// every type, the owner's own included, so callers that must exclude the user test IsMe as well.
bool TeamInfoForm::MayManage(uint32_t member_type) const {
  const uint32_t own_type = my_member_.GetType();
  return own_type == kTeamOwner || (own_type == kTeamManager && member_type == kTeamMember);
}

ui::Control* TeamInfoForm::FindTile(const std::string& accid) {
  if (!user_list_) return nullptr;
  const std::wstring name = vbase::UTF8ToUTF16(accid);
  // Index 0 holds the invite tile, so the search for members starts at 1.
  for (int i = 1; i < user_list_->GetCount(); ++i) {
    ui::Control* tile = user_list_->GetItemAt(i);
    if (tile && tile->GetName() == name) return tile;
  }
  return nullptr;
}

void TeamInfoForm::OnMembersQueried(const std::string& tid, int count,
                                    const std::list<vel::TeamMemberProperty>& members) {
  if (!user_list_) return;
  user_list_->RemoveAll();
  members_.clear();
  AddInviteTile();
  // The user's own record is looked up in a pass of its own before any tile is built, because
  // CreateMemberTile asks MayManage, which reads my_member_. In a single pass, members listed
  // ahead of the user would get tiles for the previous role.
  for (const vel::TeamMemberProperty& member : members) {
    if (!IsMe(member.GetAccountID())) continue;
    my_member_ = member;
    if (notify_switch_) {
      // The bit means muted while the switch means notify, hence the inversion: a clear bit shows
      // the switch as on.
      notify_switch_->Selected((member.GetBits() & kMuteNotifyBit) == 0, false);
      notify_switch_->SetEnabled(true);
    }
    break;
  }
  for (const vel::TeamMemberProperty& member : members) {
    if (!IsListedType(member.GetType())) continue;
    members_[member.GetAccountID()] = member;
    user_list_->Add(CreateMemberTile(member));
  }
  // Comes last, when my_member_ and invite_button_ both belong to the new list.
  ApplyMyRole();
}

// The tile must sit at index 0, since FindTile skips that position. Each reload clears the list,
// so invite_button_ is looked up again here and must not be kept from an earlier tile.
void TeamInfoForm::AddInviteTile() {
  auto* tile = new ui::HBox();
  ui::GlobalResources::FillBoxFromCachedXml(tile, L"team_info/inviteicon.xml");
  user_list_->AddAt(tile, 0);
  invite_button_ = FindNamedControl(tile, L"InviteBtn");
  if (invite_button_) {
    invite_button_->AttachEvent(ui::kEventClick,
                                vbase::BindWeakMember(&TeamInfoForm::OnInviteClicked, this, std::placeholders::_1));
  }
}

// The team card wins over the user name; an empty card falls back to the name from UserService.
void TeamInfoForm::SetTileName(ui::Control* tile, const std::string& accid, const std::string& card) {
  auto* name = FindNamed<ui::Label>(tile, L"show_name");
  if (!name) return;
  name->SetText(card.empty() ? UserService::GetInstance()->GetUserName(accid, true) : vbase::UTF8ToUTF16(card));
}

// Which handlers a tile gets is decided here, once, from the member's type and the user's role. A
// later change of either needs a new tile, through RebuildTile or a full reload.
ui::Control* TeamInfoForm::CreateMemberTile(const vel::TeamMemberProperty& member) {
  using namespace std::placeholders;
  const std::string accid = member.GetAccountID();
  auto* tile = new ui::HBox();
  ui::GlobalResources::FillBoxFromCachedXml(tile, L"team_info/start_chat_friend.xml");
  // The data ID is what OnInviteClicked reads back as already chosen, and the name is the key
  // FindTile compares.
  tile->SetUTF8DataID(accid);
  tile->SetName(vbase::UTF8ToUTF16(accid));

  const bool me = IsMe(accid);
  const bool may_manage = MayManage(member.GetType());
  if (ui::Control* head = FindNamedControl(tile, L"head_image")) {
    head->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(accid));
    // A member card opens only in an advanced team, for the user's own tile or for a member the
    // user may manage. Other head images are disabled.
    if (team_info_.GetType() == kAdvancedTeam && (me || may_manage))
      head->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&TeamInfoForm::OnMemberHeadClicked, this, accid, _1));
    else
      head->SetEnabled(false);
  }
  SetTileName(tile, accid, member.GetNick());
  if (ui::Control* mark = FindNamedControl(tile, L"admin")) {
    // Ordinary members leave the mark as the layout has it. Nothing here hides a mark, so a
    // demotion has to go through a new tile.
    if (member.GetType() == kTeamOwner) {
      mark->SetBkImage(L"..\\public\\icon\\team_creator.png");
      mark->SetVisible(true);
    } else if (member.GetType() == kTeamManager) {
      mark->SetBkImage(L"..\\public\\icon\\team_manager.png");
      mark->SetVisible(true);
    }
  }
  // The test for the user's own tile is needed because MayManage is also true for an owner's own
  // type; without it owners could remove themselves here.
  if (!me && may_manage) {
    tile->AttachBubbledEvent(ui::kEventMouseEnter, vbase::BindWeakMember(&TeamInfoForm::OnTileMouseEnter, this, tile, _1));
    tile->AttachBubbledEvent(ui::kEventMouseLeave, vbase::BindWeakMember(&TeamInfoForm::OnTileMouseLeave, this, tile, _1));
    if (ui::Control* remove = FindNamedControl(tile, L"btn_delete"))
      remove->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&TeamInfoForm::OnDeleteMemberClicked, this, accid, _1));
  }
  return tile;
}

// The index is read before the removal so that the new tile takes the same place: a tile at 3 is
// removed and its successor inserted at 3. Does nothing without a tile or a record.
void TeamInfoForm::RebuildTile(const std::string& accid) {
  ui::Control* tile = FindTile(accid);
  auto member = members_.find(accid);
  if (!tile || member == members_.end()) return;
  const int index = user_list_->GetItemIndex(tile);
  user_list_->Remove(tile);
  user_list_->AddAt(CreateMemberTile(member->second), index);
}

bool TeamInfoForm::OnTileMouseEnter(ui::Control* tile, ui::EventArgs* event) {
  SetFadeVisible(FindNamedControl(tile, L"btn_delete"), true);
  return true;
}

bool TeamInfoForm::OnTileMouseLeave(ui::Control* tile, ui::EventArgs* event) {
  SetFadeVisible(FindNamedControl(tile, L"btn_delete"), false);
  return true;
}

bool TeamInfoForm::OnInviteClicked(ui::EventArgs* event) {
  // The selection window is found by the team id. The chooser returns nothing, so the same lookup
  // runs again after it to find the window to activate.
  WindowEx* open = WindowsManager::GetInstance()->GetWindow(L"ContactSelectForm", vbase::UTF8ToUTF16(tid_));
  if (!open && Chooser() && user_list_) {
    std::list<std::string> preselected;
    for (int i = 0; i < user_list_->GetCount(); ++i) preselected.push_back(user_list_->GetItemAt(i)->GetUTF8DataID());
    using namespace std::placeholders;
    Chooser()(tid_, preselected, vbase::BindWeakMember(&TeamInfoForm::OnInviteesChosen, this, _1, _2));
    open = WindowsManager::GetInstance()->GetWindow(L"ContactSelectForm", vbase::UTF8ToUTF16(tid_));
  }
  if (open) open->ActiveWindow();
  return true;
}

// Sends the invitation only; tiles are added in OnMemberAdded.
void TeamInfoForm::OnInviteesChosen(const std::list<std::string>& friends, const std::list<std::string>& teams) {
  vel::Team::InviteAsync(tid_, friends, "", &OnTeamEventCallback);
}

bool TeamInfoForm::OnDeleteMemberClicked(const std::string& accid, ui::EventArgs* event) {
  // The kick is sent from the confirmation callback, which holds its own copy of the account id.
  // The tile goes in OnMemberRemoved, not here.
  AskToConfirm(GetHWND(), LangText(L"STRID_TEAM_INFO_DELETE_MEMBER"), this, [this, accid]() {
    vel::Team::KickAsync(tid_, std::list<std::string>{accid}, &OnTeamEventCallback);
  });
  return true;
}

bool TeamInfoForm::OnMemberHeadClicked(const std::string& accid, ui::EventArgs* event) {
  // Reads the record at click time, so a card changed since the tile was built is passed on. A
  // manager can open an ordinary member's card, but only an owner viewing someone else gets
  // show_privilege.
  auto member = members_.find(accid);
  if (member == members_.end()) return true;
  const bool show_privilege = my_member_.GetType() == kTeamOwner && !IsMe(accid);
  MemberManagerForm::ShowMemberManager(tid_, member->second, show_privilege);
  return true;
}

void TeamInfoForm::OnMemberAdded(const std::string& tid, const vel::TeamMemberProperty& member) {
  if (tid != tid_ || !user_list_ || !IsListedType(member.GetType())) return;
  const std::string accid = member.GetAccountID();
  members_[accid] = member;
  // A member already listed is replaced rather than shown twice; the new tile goes to the end.
  if (ui::Control* tile = FindTile(accid)) user_list_->Remove(tile);
  user_list_->Add(CreateMemberTile(member));
}

void TeamInfoForm::OnMemberRemoved(const std::string& tid, const std::string& accid) {
  if (tid != tid_) return;
  // FindTile returns null without a list, so user_list_ needs no check of its own.
  if (ui::Control* tile = FindTile(accid)) user_list_->Remove(tile);
  members_.erase(accid);
}

void TeamInfoForm::OnMemberCardChanged(const std::string& tid_uid, const std::string& card) {
  // The key joins team id and account id with '#'. "12#bob" splits at 2 into "12" and "bob"; a key
  // without '#' or for another team is ignored.
  const size_t split = tid_uid.find('#');
  if (split == std::string::npos || tid_uid.substr(0, split) != tid_) return;
  const std::string accid = tid_uid.substr(split + 1);
  auto member = members_.find(accid);
  if (member != members_.end()) member->second.SetNick(card);
  if (ui::Control* tile = FindTile(accid)) {
    if (ui::Control* head = FindNamedControl(tile, L"head_image"))
      head->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(accid));
    SetTileName(tile, accid, card);
  }
}

void TeamInfoForm::OnAdminChanged(const std::string& tid, const std::string& accid, bool admin) {
  if (tid != tid_) return;
  // A change of the user's own role alters MayManage for the other tiles too, so the whole list is
  // reloaded. For anyone else one tile is enough.
  if (IsMe(accid)) {
    QueryTeamMembers();
    return;
  }
  auto member = members_.find(accid);
  if (member == members_.end()) return;
  member->second.SetType(admin ? kTeamManager : kTeamMember);
  RebuildTile(accid);
}

void TeamInfoForm::OnOwnerChanged(const std::string& tid, const std::string& accid) {
  if (tid != tid_) return;
  // The user either gains the ownership or, as my_member_ still says, is losing it. Both change
  // what the user may manage, so the list is reloaded.
  if (IsMe(accid) || my_member_.GetType() == kTeamOwner) {
    QueryTeamMembers();
    return;
  }
  // The previous owner stays in the team as an ordinary member, so its
  // creator mark goes with the ownership.
  for (auto& entry : members_) {
    // Skipping the new owner keeps a repeated event from demoting that account. RebuildTile
    // changes the list box but not members_, so the loop stays valid.
    if (entry.first == accid || entry.second.GetType() != kTeamOwner) continue;
    entry.second.SetType(kTeamMember);
    RebuildTile(entry.first);
  }
  auto member = members_.find(accid);
  if (member == members_.end()) return;
  member->second.SetType(kTeamOwner);
  RebuildTile(accid);
}

void TeamInfoForm::OnUserCardsChanged(const std::list<vel::UserNameCard>& cards) {
  for (const vel::UserNameCard& card : cards) {
    const std::string accid = card.GetAccId();
    ui::Control* tile = FindTile(accid);
    if (!tile) continue;
    if (card.ExistValue(vel::kUserNameCardKeyIconUrl)) {
      if (ui::Control* head = FindNamedControl(tile, L"head_image"))
        head->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(accid));
    }
    auto member = members_.find(accid);
    // A changed user name matters only where no team card hides it. The empty card passed on makes
    // SetTileName fetch the user name.
    if (card.ExistValue(vel::kUserNameCardKeyName) && member != members_.end() && member->second.GetNick().empty())
      SetTileName(tile, accid, std::string());
  }
}

// The id is an account for user photos and a team id for team photos. The team's picture is
// replaced only for an advanced team.
void TeamInfoForm::OnPhotoReady(PhotoType type, const std::string& id, const std::wstring& path) {
  if (type == kPhotoTypeUser) {
    if (ui::Control* tile = FindTile(id)) {
      if (ui::Control* head = FindNamedControl(tile, L"head_image")) head->SetBkImage(path);
    }
  } else if (type == kPhotoTypeTeam && id == tid_ && team_info_.GetType() == kAdvancedTeam && head_image_) {
    head_image_->SetBkImage(path);
  }
}

}  // namespace vel_comp
