/*
 * Fills a focusless pop-up with the other members of one team and reports the account of the row
 * the user picks. A member query and later service notifications keep members_ and the rows in
 * step. At the top of list_ sit up to kMaxLastFive extra rows named in last_five_, followed by one
 * row per member, and the lookups rely on that split. The owner first narrows the rows with
 * MatchItems or fills the top ones with ShowMemberItems, then calls ShowAtPos and passes keys and
 * wheel turns to the Handle methods.
 */
#include "gui/session/at_list_form.h"

#include <algorithm>

#include "app/login/login_session.h"
#include "base/framework/thread_manager.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/at_list_item.h"
#include "module/service/team_service.h"
#include "sdk/team.h"
#include "ui/box/list_box.h"
#include "ui/core/window.h"

namespace vel_comp {

namespace {

// Applicants (3) and invited members still waiting (100) are not members.
bool IsMemberType(uint32_t type) { return type <= 2; }

bool IsMe(const std::string& account) { return LoginSession::GetInstance()->IsCurrentAccount(account); }

}  // namespace

const wchar_t AtlistForm::kClassName[] = L"AtlistForm";

AtlistForm::AtlistForm(const std::string& team_id, const OnSelectItem& on_select)
    : team_id_(team_id), on_select_(on_select) {}

// Each registration in InitWindow left one unregister function here. Running them all takes this
// form off the services' lists before its members go.
AtlistForm::~AtlistForm() {
  for (const auto& unregister : unregister_callbacks_) unregister();
}

// The team id serves as the window id, so the forms of two teams carry different ids.
std::wstring AtlistForm::GetWindowId() const { return vbase::UTF8ToUTF16(team_id_); }

HWND AtlistForm::CreateHidden(HWND owner) {
  // Never activated: the chat window keeps the focus and its input the
  // caret while the user picks a member with the keys or the mouse.
  return Create(owner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, true);
}

void AtlistForm::InitWindow() {
  using std::placeholders::_1;
  using std::placeholders::_2;
  using std::placeholders::_3;
  GetRoot()->AttachBubbledEvent(ui::kEventReturn, vbase::BindWeakMember(&AtlistForm::OnItemClicked, this, _1));
  GetRoot()->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&AtlistForm::OnItemClicked, this, _1));
  list_ = dynamic_cast<ui::ListBox*>(FindControl(L"team_list_box"));

  // Registering before the query below means a member who joins while the answer is on its way is
  // not missed. If that member is in the answer too, OnGetTeamMembers finds the account in
  // members_ and adds no second row.
  unregister_callbacks_.push_back(UserService::GetInstance()->RegUserInfoChange(
      vbase::BindWeakMember(&AtlistForm::OnUserInfoChange, this, _1)));
  unregister_callbacks_.push_back(UserService::GetInstance()->RegFriendListChange(
      vbase::BindWeakMember(&AtlistForm::OnFriendListChange, this, _1, _2)));
  unregister_callbacks_.push_back(TeamService::GetInstance()->RegChangeTeamMember(
      vbase::BindWeakMember(&AtlistForm::OnTeamMemberChange, this, _1, _2)));
  unregister_callbacks_.push_back(PhotoService::GetInstance()->RegPhotoReady(
      vbase::BindWeakMember(&AtlistForm::OnUserPhotoReady, this, _1, _2, _3)));
  unregister_callbacks_.push_back(TeamService::GetInstance()->RegAddTeamMember(
      vbase::BindWeakMember(&AtlistForm::OnTeamMemberAdd, this, _1, _2)));
  unregister_callbacks_.push_back(TeamService::GetInstance()->RegRemoveTeamMember(
      vbase::BindWeakMember(&AtlistForm::OnTeamMemberRemove, this, _1, _2)));

  vel::Team::QueryTeamMembersAsync(team_id_,
                                   vbase::BindWeakMember(&AtlistForm::OnGetTeamMembers, this, _1, _2, _3));
}

LRESULT AtlistForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // A click must not activate the pop-up either.
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return WindowEx::HandleMessage(message, wparam, lparam);
}

// Closing only hides the window. Setting handled keeps the default close from destroying it, so
// the rows, members_ and the registrations stay ready for the next ShowAtPos.
LRESULT AtlistForm::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  Hide();
  handled = true;
  return 0;
}

void AtlistForm::OnEsc(BOOL& handled) {
  Hide();
  handled = TRUE;
}

void AtlistForm::Hide() {
  if (::IsWindow(GetHWND())) ::ShowWindow(GetHWND(), SW_HIDE);
}

bool AtlistForm::IsShown() const { return ::IsWindow(GetHWND()) && ::IsWindowVisible(GetHWND()); }

// Adds a row for each account not yet known, leaving out empty ids, the user's own account and
// types above 2.
void AtlistForm::OnGetTeamMembers(const std::string& tid, int, const std::list<vel::TeamMemberProperty>& members) {
  if (tid != team_id_ || !list_) return;
  for (const vel::TeamMemberProperty& member : members) {
    const std::string account = member.GetAccountID();
    if (account.empty() || IsMe(account) || !IsMemberType(member.GetType()) || members_.count(account)) continue;
    // Has to come before AddListItem: building the row reads the team card through TeamCardName,
    // which looks in members_ and would find nothing yet.
    members_[account] = member;
    AddListItem(account, -1, false);
  }
}

// A negative index appends, as for members; 0 puts a recent row at the top. Inserting anywhere
// else would break the order that FindMemberItem and FindLastFiveItem count on.
void AtlistForm::AddListItem(const std::string& account, int index, bool last_five) {
  if (!list_) return;
  AtListItem* item = CreateAtListItem(account, last_five);
  if (index < 0) {
    list_->Add(item);
  } else {
    list_->AddAt(item, static_cast<size_t>(index));
  }
  item->SetHeadImage(PhotoService::GetInstance()->GetUserPhoto(account));
}

std::wstring AtlistForm::TeamCardName(const std::string& account) const {
  auto found = members_.find(account);
  return found == members_.end() ? std::wstring() : vbase::UTF8ToUTF16(found->second.GetNick());
}

// The shown name is the first one not empty of alias, team card and nickname. With no alias, card
// "Lead" and nickname "anna88" the row shows "Lead", yet both names are also set on the item
// separately. GetShowName follows the same order for later updates, so change the two together.
AtListItem* AtlistForm::CreateAtListItem(const std::string& account, bool last_five) {
  auto* item = new AtListItem(last_five);
  item->InitControl();
  item->SetAccountID(account);
  item->SetTeamId(team_id_);
  std::wstring shown;
  const std::wstring alias = UserService::GetInstance()->GetFriendAlias(account);
  if (!alias.empty()) {
    shown = alias;
    item->SetAliasName(alias);
  }
  const std::wstring card = TeamCardName(account);
  if (!card.empty()) {
    if (shown.empty()) shown = card;
    item->SetTeamCardName(card);
  }
  const std::wstring nick = UserService::GetInstance()->GetUserName(account, false);
  if (!nick.empty()) {
    if (shown.empty()) shown = nick;
    item->SetNickName(nick);
  }
  item->SetShowName(shown);
  return item;
}

// Starts after the recent rows. With three accounts in last_five_, rows 0 to 2 are skipped and the
// search begins at row 3. A member's row is found even while it is hidden.
AtListItem* AtlistForm::FindMemberItem(const std::string& account) const {
  if (!list_) return nullptr;
  const std::wstring name = vbase::UTF8ToUTF16(account);
  for (int i = static_cast<int>(last_five_.size()); i < list_->GetCount(); ++i) {
    auto* item = dynamic_cast<AtListItem*>(list_->GetItemAt(i));
    if (item && !item->IsLastFive() && item->GetName() == name) return item;
  }
  return nullptr;
}

AtListItem* AtlistForm::FindLastFiveItem(const std::string& account) const {
  if (!list_) return nullptr;
  for (int i = 0; i < static_cast<int>(last_five_.size()) && i < list_->GetCount(); ++i) {
    auto* item = dynamic_cast<AtListItem*>(list_->GetItemAt(i));
    if (item && item->IsLastFive() && item->GetAccountID() == account) return item;
  }
  return nullptr;
}

// A recent member has two rows, so every update of a name or photo goes through here to keep them
// alike. The action does not run at all for an account without rows.
void AtlistForm::ForBothRows(const std::string& account, const std::function<void(AtListItem*)>& action) {
  if (AtListItem* item = FindMemberItem(account)) action(item);
  if (AtListItem* item = FindLastFiveItem(account)) action(item);
}

void AtlistForm::RemoveListItem(const std::string& account) {
  if (!list_) return;
  if (AtListItem* last = FindLastFiveItem(account)) {
    // Shrinks last_five_ together with the list, so that FindMemberItem below starts at the right
    // row. With a stale count it would skip the first member row.
    last_five_.remove(account);
    list_->Remove(last);
  }
  if (AtListItem* item = FindMemberItem(account)) list_->Remove(item);
}

void AtlistForm::RemoveLastFiveItems() {
  if (!list_) return;
  // Row 0 is removed each time because the next one moves up into its place. last_five_ is cleared
  // only after the loop, since its size is the loop's limit.
  for (size_t i = 0; i < last_five_.size() && list_->GetCount() > 0; ++i) list_->RemoveAt(0);
  last_five_.clear();
}

// Hides the rows that do not match and tells whether one did. An empty text returns false before
// anything changes, recent rows included. With only_visible, rows already hidden stay so: after
// "an", a search for "ann" tests just the rows that "an" left.
bool AtlistForm::MatchItems(const std::wstring& text, bool only_visible) {
  const std::string key = vbase::MakeLowerString(vbase::UTF16ToUTF8(text));
  if (key.empty() || !list_) return false;
  RemoveLastFiveItems();
  bool matched = false;
  for (int i = 0; i < list_->GetCount(); ++i) {
    auto* item = dynamic_cast<AtListItem*>(list_->GetItemAt(i));
    if (!item || (only_visible && !item->IsVisible())) continue;
    const bool match = item->Match(key);
    // Hiding the selected row clears the selection (ListContainerElement).
    item->SetFadeVisible(match);
    matched = matched || match;
  }
  return matched;
}

// Puts the given accounts on top in their order, stopping at kMaxLastFive. Accounts not in
// members_ are passed over and take up no place.
void AtlistForm::ShowMemberItems(const std::list<std::string>& accounts) {
  if (!list_) return;
  RemoveLastFiveItems();
  for (const std::string& account : accounts) {
    if (last_five_.size() >= kMaxLastFive) break;
    if (members_.count(account)) last_five_.push_back(account);
  }
  // Goes backwards because each row is inserted at index 0: for a, b, c it inserts c, then b, then
  // a, and the list reads a, b, c.
  for (auto it = last_five_.rbegin(); it != last_five_.rend(); ++it) AddListItem(*it, 0, true);
  for (int i = static_cast<int>(last_five_.size()); i < list_->GetCount(); ++i) {
    auto* item = dynamic_cast<AtListItem*>(list_->GetItemAt(i));
    if (!item) continue;
    const bool recent =
        std::find(last_five_.begin(), last_five_.end(), item->GetAccountID()) != last_five_.end();
    // Hides the member row of an account already on top, so nobody is listed twice, and brings
    // back the rows an earlier MatchItems had hidden.
    item->SetFadeVisible(!recent);
  }
}

void AtlistForm::ShowAtPos(int x, int y) {
  if (!list_ || list_->GetCount() == 0) {
    Hide();
    return;
  }
  const int first = list_->FindSelectable(0, true);
  // A row is selected before the window appears, so that HandleEnter has one to act on at once.
  if (first >= 0) list_->SelectItem(first, false, false);
  // The window includes its shadow, so it is moved back by the margin to put the visible corner at
  // the given point: x 200 with a left margin of 10 places the window at 190.
  if (IsShadowAttached()) {
    const RECT shadow = GetShadowMargin();
    x -= shadow.left;
    y -= shadow.top;
  }
  ::SetWindowPos(GetHWND(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::InvalidateRect(GetHWND(), nullptr, FALSE);
}

AtListItem* AtlistForm::SelectedItem() const {
  if (!list_ || list_->GetCurSel() < 0) return nullptr;
  return dynamic_cast<AtListItem*>(list_->GetItemAt(list_->GetCurSel()));
}

// The result says whether the pop-up took the key, not whether the selection moved: false while
// hidden, true when shown even if the list is empty or no row can be selected.
bool AtlistForm::SelectNear(int from, bool forward) {
  if (!IsShown()) return false;
  if (!list_ || list_->GetCount() == 0) return true;
  const int index = list_->FindSelectable(from, forward);
  if (index >= 0) list_->SelectItem(index, false, true);
  return true;
}

// Searches upwards from the row above the current one. From row 0 that start is -1, and a negative
// result leaves the selection alone.
bool AtlistForm::HandleUp() { return list_ ? SelectNear(list_->GetCurSel() - 1, false) : false; }

bool AtlistForm::HandleDown() { return list_ ? SelectNear(list_->GetCurSel() + 1, true) : false; }

bool AtlistForm::HandleMouseWheel(bool up) { return up ? HandleUp() : HandleDown(); }

bool AtlistForm::HandleEnter() {
  if (!IsShown()) return false;
  if (AtListItem* item = SelectedItem()) item->Activate();
  return true;
}

// Receives the click and return events that bubble up to the root from every control, so the
// sender is checked to be a member row before it counts as a pick.
bool AtlistForm::OnItemClicked(ui::EventArgs* event) {
  auto* item = dynamic_cast<AtListItem*>(event->sender);
  if (item && item->GetDataID() == kAtListItemDataId) {
    // Copied, because the task below runs later, when the row may already have been removed.
    const std::string account = item->GetAccountID();
    // Runs after the click is done and the pop-up hidden.
    vbase::ThreadManager::PostTaskToCurrentThread(ToWeakCallback([this, account] {
      if (on_select_) on_select_(account);
    }));
    Hide();
  }
  return true;
}

std::wstring AtlistForm::GetShowName(const std::string& account) const {
  std::wstring name = UserService::GetInstance()->GetFriendAlias(account);
  if (name.empty()) name = TeamCardName(account);
  if (name.empty()) name = UserService::GetInstance()->GetUserName(account, false);
  return name;
}

// For a team photo the id names a team, not a member, so it is dropped before the lookup.
void AtlistForm::OnUserPhotoReady(PhotoType type, const std::string& account, const std::wstring& path) {
  if (type == kPhotoTypeTeam || !members_.count(account)) return;
  ForBothRows(account, [&path](AtListItem* item) { item->SetHeadImage(path); });
}

void AtlistForm::OnUserInfoChange(const std::list<vel::UserNameCard>& cards) {
  for (const vel::UserNameCard& card : cards) {
    const std::string account = card.GetAccId();
    if (!FindMemberItem(account)) continue;
    const std::wstring nick = vbase::UTF8ToUTF16(card.GetName());
    const bool member = members_.count(account) != 0;
    std::wstring shown;
    if (IsMe(account)) {
      shown = TeamCardName(account);
      if (shown.empty()) shown = nick;
    } else {
      shown = GetShowName(account);
    }
    ForBothRows(account, [&](AtListItem* item) {
      if (member) item->SetNickName(nick);
      item->SetShowName(shown);
    });
  }
}

void AtlistForm::OnFriendListChange(FriendChangeType, const std::string& account) {
  if (!FindMemberItem(account) || !members_.count(account)) return;
  const std::wstring alias = UserService::GetInstance()->GetFriendAlias(account);
  if (alias.empty()) return;
  const std::wstring shown = GetShowName(account);
  ForBothRows(account, [&](AtListItem* item) {
    item->SetShowName(shown);
    item->SetAliasName(alias);
  });
}

// The key joins team and account with '#'. For "team1#anna" the mark is at 5, giving "team1" and
// "anna". A key without the mark or for another team is ignored.
void AtlistForm::OnTeamMemberChange(const std::string& tid_account, const std::string& card) {
  const size_t hash = tid_account.find('#');
  if (hash == std::string::npos || tid_account.substr(0, hash) != team_id_) return;
  const std::string account = tid_account.substr(hash + 1);
  auto member = members_.find(account);
  // Stored before the shown name is worked out, since GetShowName reads the card from members_ and
  // would otherwise return the old one. A friend's alias still wins over the new card.
  if (member != members_.end()) member->second.SetNick(card);
  if (!FindMemberItem(account)) return;
  const std::wstring wide_card = vbase::UTF8ToUTF16(card);
  const std::wstring shown = IsMe(account) ? wide_card : GetShowName(account);
  ForBothRows(account, [&](AtListItem* item) {
    item->SetTeamCardName(wide_card);
    item->SetShowName(shown);
  });
}

void AtlistForm::OnTeamMemberAdd(const std::string& tid, const vel::TeamMemberProperty& member) {
  const std::string account = member.GetAccountID();
  // The user never mentions themselves, as in the first member list.
  if (tid != team_id_ || account.empty() || IsMe(account) || !IsMemberType(member.GetType()) ||
      members_.count(account)) {
    return;
  }
  members_[account] = member;
  AddListItem(account, -1, false);
}

// Drops the member from the map and removes both rows, if there are two. Once out of members_, the
// account is also passed over by ShowMemberItems.
void AtlistForm::OnTeamMemberRemove(const std::string& tid, const std::string& account) {
  if (tid != team_id_ || !members_.count(account)) return;
  members_.erase(account);
  RemoveListItem(account);
}

}  // namespace vel_comp
