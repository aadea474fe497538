/*
 * Lets the user change a team member's card and role, working from the copy of the member taken
 * when the window opened. InitWindow fills the controls from that copy, and confirming compares
 * the controls with it again, so only differences are sent. The card is checked first, a transfer
 * of ownership waits for a second confirmation, and then the role and card requests go out one
 * after the other. The window closes without waiting for their answers, so the result handlers
 * hold values and never the window.
 */
#include "gui/team_info/member_manager_form.h"

#include "app/login/login_session.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/team_info/team_ui_util.h"
#include "module/service/callback/team_callback.h"
#include "module/service/lang_text.h"
#include "module/service/photo_service.h"
#include "module/service/team_notification_id.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/team.h"
#include "ui/control/check_box.h"
#include "ui/control/label.h"
#include "ui/control/option.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

const int kMaxCardLength = 10;
// WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX
const DWORD kMemberManagerStyle = 0x00CE0000;

bool IsSelected(ui::Window* window, const wchar_t* name) {
  // A control that is missing or is no CheckBox counts as not selected, so callers need no null
  // check.
  auto* option = dynamic_cast<ui::CheckBox*>(window->FindControl(name));
  return option && option->IsSelected();
}

// Transfers the team, first lifting the new owner's mute when there is one.
void TransferTeam(const std::string& tid, const std::string& accid, bool muted) {
  // A member who isn't muted needs one request. For a muted one the transfer is sent from the
  // answer to the unmute, and only if that succeeded, so the two can't overtake each other.
  if (!muted) {
    vel::Team::TransferTeamAsync(tid, accid, &OnTeamEventCallback);
    return;
  }
  // The ids are captured by value because the answer comes after this function has returned, and
  // usually after the window has closed.
  vel::Team::MuteMemberAsync(tid, accid, false, [tid, accid](const vel::TeamEvent& event) {
    if (event.res_code == vel::kVELResSuccess) vel::Team::TransferTeamAsync(tid, accid, &OnTeamEventCallback);
  });
}

}  // namespace

const wchar_t MemberManagerForm::kClassName[] = L"MemberManagerForm";

// Team "42" and account "amy" give "42#amy", so the same person can have one window open for each
// team.
std::wstring MemberManagerForm::WindowIdOf(const std::string& tid, const std::string& accid) {
  return vbase::UTF8ToUTF16(tid + "#" + accid);
}

MemberManagerForm* MemberManagerForm::ShowMemberManager(const std::string& tid, const vel::TeamMemberProperty& member,
                                                        bool show_privilege) {
  return ActivateOrOpen<MemberManagerForm>(
      WindowIdOf(tid, member.GetAccountID()),
      [&] { return new MemberManagerForm(tid, member, show_privilege); }, L"", kMemberManagerStyle);
}

MemberManagerForm::MemberManagerForm(const std::string& tid, const vel::TeamMemberProperty& member,
                                     bool show_privilege)
    : tid_(tid), member_(member), show_privilege_(show_privilege) {}

// Must give the same id that ShowMemberManager passes to ActivateOrOpen, hence the shared
// WindowIdOf.
std::wstring MemberManagerForm::GetWindowId() const { return WindowIdOf(tid_, member_.GetAccountID()); }

void MemberManagerForm::InitWindow() {
  const std::string accid = member_.GetAccountID();
  SetTaskbarTitle(LangText(L"STRID_MEMBER_MANAGER_TITLE"));
  if (ui::Control* head = FindControl(L"head_image")) head->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(accid));
  if (auto* name = dynamic_cast<ui::Label*>(FindControl(L"show_name")))
    name->SetText(UserService::GetInstance()->GetUserName(accid, true));
  if (auto* team = dynamic_cast<ui::Label*>(FindControl(L"team_name")))
    team->SetText(TeamService::GetInstance()->GetTeamName(tid_));
  team_card_ = dynamic_cast<ui::RichEdit*>(FindControl(L"team_card"));
  if (team_card_) {
    team_card_->SetUTF8Text(member_.GetNick());
    team_card_->SetLimitText(kMaxCardLength);
  }
  if (ui::Control* confirm = FindControl(L"confirm")) {
    confirm->AttachEvent(ui::kEventClick,
                         vbase::BindWeakMember(&MemberManagerForm::OnConfirmClicked, this, std::placeholders::_1));
  }
  if (ui::Control* cancel = FindControl(L"cancel")) {
    cancel->AttachEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs*) {
                          Close(1);
                          return true;
                        }));
  }
  ui::Control* privilege_panel = FindControl(L"privilege_panel");
  SetFadeVisible(privilege_panel, show_privilege_);
  if (!show_privilege_ && privilege_panel) {
    // Without the roles row the card is that much shorter, not a gap.
    RECT rc = {};
    ::GetWindowRect(GetHWND(), &rc);
    // The window loses the panel's height and its top margin: a panel 40 high with a margin of 10
    // makes it 50 shorter. Width and position stay as they are.
    const int row = privilege_panel->GetFixedHeight() + privilege_panel->GetMargin().top;
    ::SetWindowPos(GetHWND(), nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top - row,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  if (show_privilege_) {
    // The order is that of the member type numbers, because the type is used as the index: 0 picks
    // "member", 1 "owner" and 2 "manager". The check against kTeamManager keeps a larger, unknown
    // type from reading past the array.
    const wchar_t* by_type[] = {L"member", L"owner", L"manager"};
    const uint32_t type = member_.GetType();
    if (type <= kTeamManager) {
      if (auto* option = dynamic_cast<ui::Option*>(FindControl(by_type[type]))) option->Selected(true, false);
    }
  }
}

bool MemberManagerForm::OnConfirmClicked(ui::EventArgs* event) {
  const std::string old_card = member_.GetNick();
  std::string card = team_card_ ? team_card_->GetUTF8Text() : std::string();
  // Trimmed before the check, so a card of nothing but spaces counts as empty. A member who had no
  // card may still confirm without one; only removing an existing card is refused.
  vbase::StringTrim(card);
  // The card is checked before anything goes out, so a refused card sends
  // no privilege change either.
  if (!old_card.empty() && card.empty()) {
    ShowTip(GetHWND(), LangText(L"STRID_MEMBER_MANAGER_CARD_EMPTY"));
    return true;
  }
  // Handing the team over asks first. The card travels in the callback with the transfer, so until
  // the user agrees neither is sent and the window stays open.
  if (IsSelected(this, L"owner") && member_.GetType() != kTeamOwner) {
    const std::wstring name = UserService::GetInstance()->GetUserName(member_.GetAccountID(), true);
    AskToConfirm(GetHWND(), LangFill(L"STRID_MEMBER_MANAGER_TRANSFER_CONFIRM", {name}), this,
                 [this, card]() { ApplyChanges(card); });
    return true;
  }
  ApplyChanges(card);
  return true;
}

void MemberManagerForm::SendPrivilegeChange() {
  const std::string accid = member_.GetAccountID();
  const uint32_t type = member_.GetType();
  if (IsSelected(this, L"owner")) {
    // Each branch compares with the member's present type, so confirming with the role left alone
    // sends nothing.
    if (type != kTeamOwner) TransferTeam(tid_, accid, member_.IsMute());
  } else if (IsSelected(this, L"manager")) {
    if (type != kTeamManager) vel::Team::AddManagersAsync(tid_, std::list<std::string>{accid}, &OnTeamEventCallback);
  } else if (IsSelected(this, L"member")) {
    if (type != kTeamMember) vel::Team::RemoveManagersAsync(tid_, std::list<std::string>{accid}, &OnTeamEventCallback);
  }
}

void MemberManagerForm::ApplyChanges(const std::string& card) {
  SendPrivilegeChange();
  const std::string accid = member_.GetAccountID();
  // An untouched card sends no request, which also covers a member with no card whose field stayed
  // empty.
  if (card != member_.GetNick()) {
    vel::TeamMemberProperty property(tid_, accid, static_cast<int32_t>(member_.GetType()));
    property.SetNick(card);
    auto done = [accid, card](const vel::TeamEvent& event) { OnCardUpdated(accid, card, event); };
    // The user's own card and another member's card go through different requests; OnCardUpdated
    // accepts the notification ids of both.
    if (LoginSession::GetInstance()->IsCurrentAccount(accid))
      vel::Team::UpdateMyPropertyAsync(property, done);
    else
      vel::Team::UpdateOtherNickAsync(property, done);
  }
  Close(1);
}

void MemberManagerForm::OnCardUpdated(const std::string& accid, const std::string& card, const vel::TeamEvent& event) {
  if (event.res_code != vel::kVELResSuccess) return;
  // Other team events are ignored even when they succeeded, so observers hear of a new card only
  // from an answer to a card request.
  if (event.notification_id != kTeamNotifyUpdateMyProperty && event.notification_id != kTeamNotifyUpdateOtherNick)
    return;
  TeamService::GetInstance()->InvokeChangeTeamMember(event.team_id, accid, card);
}

}  // namespace vel_comp
