/*
 * Lets the user pick friends and teams from a grouped tree or from a search over it, and hands the
 * picked ids to the opener's callback. The tree rows are the source: search results are copies of
 * the matching rows, and a separate strip holds the items that a confirm returns. Row clicks
 * change the check mark and the strip together. Observers registered in the constructor add,
 * remove or re-file rows when the services report changes. Groups are addressed by position, so
 * InitWindow has to create them in the order of the enum before a row is filed.
 */
#include "gui/contact_select/contact_select_form.h"

#include <windows.h>

#include "app/login/login_session.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/contact_select/pinyin_helper.h"
#include "gui/team_info/team_info_form.h"
#include "module/service/mute_black_service.h"
#include "module/service/team_service.h"
#include "ui/box/list_box.h"
#include "ui/box/tree_view.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"
#include "ui/richedit/rich_edit.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

const wchar_t ContactSelectForm::kClassName[] = L"ContactSelectForm";
const char ContactSelectForm::kRetweetMessage[] = "RetweetMessage";

namespace {

const int kSearchLimit = 30;
const wchar_t kTeamGroupName[] = L"群组";

// Rows sort as Chinese readers expect: by the PRC collation of the names.
bool SortsBefore(const std::wstring& a, const std::wstring& b) {
  // The lengths are passed, so the comparison does not depend on a terminator. A failed call
  // returns 0, which is not CSTR_LESS_THAN and so counts as "not before", just like equal names.
  return ::CompareStringW(MAKELCID(0x0804, SORT_DEFAULT), 0, a.c_str(), static_cast<int>(a.size()),
                          b.c_str(), static_cast<int>(b.size())) == CSTR_LESS_THAN;
}

// Gives null when the item is of another type, so callers test the row before they use it.
ContactListItemUI* RowAt(ui::ListBox* list, int index) {
  return dynamic_cast<ContactListItemUI*>(list->GetItemAt(index));
}

// Accepts null, so the result of a lookup or an add can be passed on without a test.
void SetChecked(ContactListItemUI* row, bool checked) {
  if (row) row->SetChecked(checked);
}

bool IsChecked(ContactListItemUI* row) { return row && row->IsChecked(); }

}  // namespace

ContactSelectForm* ContactSelectForm::Show(const std::string& mode,
                                           const std::list<std::string>& preselected,
                                           const SelectedCompletedCallback& completed,
                                           bool show_teams) {
  WindowsManager* manager = WindowsManager::GetInstance();
  // The lookup uses the same class name and converted mode that GetWindowClassName and GetWindowId
  // return. These must stay in step, or a second window would open for the same mode.
  if (auto* open = static_cast<ContactSelectForm*>(
          manager->GetWindow(kClassName, vbase::UTF8ToUTF16(mode)))) {
    open->ActiveWindow();
    return open;
  }
  if (manager->IsRegistrationClosed()) return nullptr;
  auto* form = new ContactSelectForm(mode, preselected, completed, show_teams);
  if (!form->Create(nullptr, L"", 0x00CE0000, 0, true)) return nullptr;
  form->CenterWindow();
  ::ShowWindow(form->GetHWND(), SW_SHOW);
  return form;
}

void ContactSelectForm::InstallInviteeChooser() {
  // The team id is the mode, so each team has its own selection window;
  // teams are not offered, only friends.
  SetInviteeChooser([](const std::string& tid, const std::list<std::string>& preselected,
                       const InviteesChosenCallback& done) { Show(tid, preselected, done, false); });
}

ContactSelectForm::ContactSelectForm(const std::string& mode,
                                     const std::list<std::string>& preselected,
                                     const SelectedCompletedCallback& completed, bool show_teams)
    : mode_(mode), show_teams_(show_teams), preselected_(preselected), completed_(completed) {
  using std::placeholders::_1;
  using std::placeholders::_2;
  using std::placeholders::_3;
  // Each registration returns a callback that ends it. They are gathered in unregister_ for the
  // destructor to run, so a new observer has to be pushed there as well.
  unregister_.push_back(UserService::GetInstance()->RegFriendListChange(
      vbase::BindWeakMember(&ContactSelectForm::OnFriendListChange, this, _1, _2)));
  unregister_.push_back(MuteBlackService::GetInstance()->RegBlackChange(
      vbase::BindWeakMember(&ContactSelectForm::OnBlackChange, this, _1, _2)));
  unregister_.push_back(UserService::GetInstance()->RegUserInfoChange(
      vbase::BindWeakMember(&ContactSelectForm::OnUserInfoChange, this, _1)));
  unregister_.push_back(PhotoService::GetInstance()->RegPhotoReady(
      vbase::BindWeakMember(&ContactSelectForm::OnUserPhotoReady, this, _1, _2, _3)));
  unregister_.push_back(TeamService::GetInstance()->RegAddTeam(vbase::BindWeakMember(
      [](ContactSelectForm* form, const std::string& tid) { form->OnAddTeam(tid); }, this, _1)));
  unregister_.push_back(TeamService::GetInstance()->RegRemoveTeam(
      vbase::BindWeakMember(&ContactSelectForm::OnRemoveTeam, this, _1)));
  unregister_.push_back(TeamService::GetInstance()->RegChangeTeamInfo(
      vbase::BindWeakMember(&ContactSelectForm::OnTeamInfoChange, this, _1)));
}

ContactSelectForm::~ContactSelectForm() {
  for (const UnregisterCallback& unregister : unregister_) unregister();
}

std::wstring ContactSelectForm::GetWindowId() const { return vbase::UTF8ToUTF16(mode_); }

// Only the first character of the spelling counts, in either case: "Zhang" and "zhang" both give 3
// + 25 = 28, the last group. An empty spelling, a digit or a symbol goes to the "#" group.
size_t ContactSelectForm::GroupOfName(const std::wstring& name) {
  const std::string& spelling = PinyinHelper::GetInstance()->ConvertToFullSpelling(name);
  const char c = spelling.empty() ? '\0' : spelling[0];
  if (c >= 'A' && c <= 'Z') return kFirstLetterGroup + (c - 'A');
  if (c >= 'a' && c <= 'z') return kFirstLetterGroup + (c - 'a');
  return kOtherGroup;
}

void ContactSelectForm::InitWindow() {
  using std::placeholders::_1;
  const std::wstring title = ui::MutiLanSupport::GetInstance()->GetStringById(
      mode_ == kRetweetMessage ? L"STRING_INVITEUSERFORM_RETWEET_MSG" : L"STRING_INVOKECHATFORM_CAPTION");
  SetTaskbarTitle(title);
  if (auto* label = dynamic_cast<ui::Label*>(FindControl(L"title"))) label->SetText(title);

  user_list_ = dynamic_cast<ui::TreeView*>(FindControl(L"user_list"));
  search_result_list_ = dynamic_cast<ui::ListBox*>(FindControl(L"search_result"));
  selected_user_list_ = dynamic_cast<ui::ListBox*>(FindControl(L"selected_user_list"));
  search_edit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"search"));
  clear_button_ = FindControl(L"clear_input");
  tool_tip_ = dynamic_cast<ui::Label*>(FindControl(L"tool_tip"));
  if (!user_list_ || !search_result_list_ || !selected_user_list_ || !search_edit_ || !clear_button_ ||
      !tool_tip_)
    return;

  // The order fixes each group's index in group_lists_: "*" is 0, the teams are 1, "#" is 2 and A
  // to Z take 3 to 28. A group added or moved here needs the same change in the enum, since rows
  // are filed by these indexes.
  AddGroup(CreateGroupTitle(L"*"));
  AddGroup(CreateGroupTitle(kTeamGroupName));
  AddGroup(CreateGroupTitle(L"#"));
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) AddGroup(CreateGroupTitle(std::wstring(1, letter)));

  const std::string me = LoginSession::GetInstance()->GetAccount();
  // The user service's list is filtered: the own account, accounts that are not friends and
  // blacklisted ones get no row.
  for (const auto& entry : UserService::GetInstance()->GetAllUserInfos()) {
    if (entry.first != me && IsListedFriend(entry.first)) AddFriendItem(entry.first, true);
  }
  if (show_teams_) {
    for (const vel::TeamInfo& team : TeamService::GetInstance()->GetCachedTeams())
      AddListItem(team.GetTeamID(), true, group_lists_[kTeamGroup]);
  }

  search_edit_->AttachEvent(ui::kEventTextChange,
                            vbase::BindWeakMember(&ContactSelectForm::OnSearchTextChange, this, _1));
  search_edit_->SetLimitText(kSearchLimit);
  clear_button_->SetNoFocus();
  clear_button_->AttachEvent(ui::kEventClick,
                             vbase::BindWeakMember(&ContactSelectForm::OnClearInputClick, this, _1));
  tool_tip_->SetText(
      ui::MutiLanSupport::GetInstance()->GetStringById(L"STRING_INVOKECHATFORM_SEARCH_TOOLTIP"));
  if (ui::Control* confirm = FindControl(L"confirm"))
    confirm->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&ContactSelectForm::OnConfirmClick, this, _1));
  if (ui::Control* cancel = FindControl(L"cancel"))
    cancel->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&ContactSelectForm::OnCancelClick, this, _1));
}

// The one test for who belongs in the tree. The first filling, friend additions, name changes and
// user photos all go through it, so a blacklisted friend is not brought back by one of them.
bool ContactSelectForm::IsListedFriend(const std::string& accid) const {
  return UserService::GetInstance()->IsFriend(accid) && !MuteBlackService::GetInstance()->IsInBlackList(accid);
}

// Builds one group as a title node, a child node under it and the tile list inside that node.
// ShowGroupTitleOf and FitGroup climb this same chain from the list, so its shape must not change
// without them. The title starts hidden, and AddListItem shows it with the group's first row.
void ContactSelectForm::AddGroup(GroupTitle* title) {
  title->SetEnabled(false);
  user_list_->GetRootNode()->AddChildNode(title);
  title->SetVisible(false);
  auto* node = new ui::TreeNode();
  auto* list = new ContactTileListUI();
  ui::GlobalResources::FillBoxFromXml(list, L"contact_select/contact_select_tile_list.xml");
  node->Add(list);
  // As wide as the tree (an automatic width would measure the rows at 0);
  // FitGroup gives it its height.
  node->SetFixedHeight(0);
  title->AddChildNode(node);
  node->GetLayout()->SetPadding(RECT{5, 5, 5, 5});
  // The position in this vector is the group's index, so groups are only ever appended.
  group_lists_.push_back(list);
}

// Has to run after every change in the number of rows, as adding, removing and re-filing do. It
// takes the first row's height for all of them: 3 rows of 40 give a list of 120 and a node of 130.
void ContactSelectForm::FitGroup(ContactTileListUI* list) {
  // The tree scrolls over fixed heights only: each group's node is made as
  // tall as its rows (plus the node's padding of 5 above and below).
  const int row_height = list->GetCount() > 0 ? list->GetItemAt(0)->GetFixedHeight() : 0;
  const int height = list->GetCount() * row_height;
  list->SetFixedHeight(height);
  if (auto* node = dynamic_cast<ui::TreeNode*>(list->GetParent())) node->SetFixedHeight(height + 10);
}

void ContactSelectForm::ShowGroupTitleOf(ContactTileListUI* list, bool show) {
  // The list sits in a node whose parent node is the group's title.
  auto* node = dynamic_cast<ui::TreeNode*>(list->GetParent());
  ui::TreeNode* title = node ? node->GetParentNode() : nullptr;
  if (title) title->SetVisible(show);
}

// Returns the new row, or null when the friend is already listed under the right letter or was
// just moved there. A row that is not enabled is shown checked, because it stands for a contact
// that is already taken.
ContactListItemUI* ContactSelectForm::AddFriendItem(const std::string& accid, bool enabled) {
  const size_t group = GroupOfName(UserService::GetInstance()->GetUserName(accid, true));
  ContactTileListUI* listed = nullptr;
  // RefileRow calls back into this method, but it drops the id from listed_in_ first, so the
  // second call finds no row and the recursion ends there.
  if (FindTreeRow(accid, &listed) && listed != group_lists_[group]) {
    // Listed under the letter of a name it no longer has (the news of the
    // change has not come yet): it moves there, it is not listed twice.
    RefileRow(accid, false);
    return nullptr;
  }
  ContactListItemUI* row = AddListItem(accid, false, group_lists_[group]);
  if (row && !enabled) {
    SetChecked(row, true);
    row->SetEnabled(false);
  }
  return row;
}

ContactListItemUI* ContactSelectForm::AddTeamItem(const std::string& tid, bool enabled) {
  ContactListItemUI* row = AddListItem(tid, true, group_lists_[kTeamGroup]);
  if (row && !enabled) {
    SetChecked(row, true);
    row->SetEnabled(false);
  }
  return row;
}

// Files a row in its sorted place and returns it, or null when this list already holds the id.
// Only the given list is checked: a row in another list has to be removed before, or the id would
// be shown twice and listed_in_ would know only the newer row.
ContactListItemUI* ContactSelectForm::AddListItem(const std::string& id, bool is_team,
                                                  ContactTileListUI* list) {
  auto listed = listed_in_.find(id);
  if (listed != listed_in_.end() && listed->second == list) return nullptr;
  // The title is shown while the list is still empty; RemoveListItem and RefileRow hide it again
  // when the last row goes.
  if (list->GetCount() == 0) ShowGroupTitleOf(list, true);
  ContactListItemUI* row = CreateListItem(id, is_team);
  // The row's own click: a list row's click does not travel up the tree.
  row->AttachEvent(ui::kEventClick,
                   vbase::BindWeakMember(&ContactSelectForm::OnUserListClick, this, std::placeholders::_1));
  listed_in_[id] = list;
  // The rows are sorted: the new one goes after the last row that does not
  // sort after it (a binary search), so equal names keep their order.
  const std::wstring& name = row->keys()->sort_name;
  // With sort names b, d, d, f and a new d, the middle is 2 (d, not after the new one), so low
  // becomes 3. Then the middle is 3 (f, after it), so high becomes 3 and the row goes in at 3,
  // behind both others. When nothing sorts after the new name, low ends at the count and the row
  // is appended.
  int low = 0, high = list->GetCount();
  while (low < high) {
    const int middle = (low + high) / 2;
    ContactListItemUI* existing = RowAt(list, middle);
    if (existing && SortsBefore(name, existing->keys()->sort_name))
      high = middle;
    else
      low = middle + 1;
  }
  if (low < list->GetCount())
    list->AddAt(row, low);
  else
    list->Add(row);
  FitGroup(list);
  return row;
}

ContactListItemUI* ContactSelectForm::CreateListItem(const std::string& id, bool is_team) {
  auto* row = new ContactListItemUI();
  row->Init(id, is_team);
  DisableIfPreselected(row);
  return row;
}

// Marks contacts the opener passed in as preselected: checked, and disabled so that clicks pass
// them by. OnCheckChange is not called, so they get no strip item and a confirm does not return
// them.
void ContactSelectForm::DisableIfPreselected(ContactListItemUI* row) const {
  const std::string id = row->GetAccountID();
  for (const std::string& preselected : preselected_) {
    if (preselected == id) {
      SetChecked(row, true);
      row->SetEnabled(false);
      return;
    }
  }
}

// Removes the row of an id from one list along with its strip item, and tells whether there was
// one. An empty list hides its title.
bool ContactSelectForm::RemoveListItem(const std::string& id, ContactTileListUI* list) {
  for (int i = 0; i < list->GetCount(); ++i) {
    ContactListItemUI* row = RowAt(list, i);
    if (row && row->GetUTF8DataID() == id) {
      // Comes before RemoveAt because it still reads the row. For a row that was not picked it
      // finds no strip item and changes nothing.
      OnCheckChange(row->IsTeam(), false, id);
      listed_in_.erase(id);
      list->RemoveAt(i);
      FitGroup(list);
      if (list->GetCount() == 0) ShowGroupTitleOf(list, false);
      // Leaving at once matters, as the removal has shifted the indexes of the rows behind.
      return true;
    }
  }
  return false;
}

void ContactSelectForm::RemoveFromStripAndResults(const std::string& id) {
  const std::wstring name = vbase::UTF8ToUTF16(id);
  for (ui::ListBox* list : {selected_user_list_, search_result_list_}) {
    // Runs backwards, so that a removal shifts only items that were already looked at.
    for (int i = list->GetCount() - 1; i >= 0; --i) {
      if (list->GetItemAt(i)->GetName() == name) list->RemoveAt(i);
    }
  }
}

void ContactSelectForm::RemoveFriendItem(const std::string& accid) {
  // The row may sit under another letter than the current name gives (a
  // rename that arrived first): look in every friend group.
  ContactTileListUI* list = nullptr;
  // An id filed in the team group is not a friend's row and is left in the tree.
  if (FindTreeRow(accid, &list) && list != group_lists_[kTeamGroup]) RemoveListItem(accid, list);
  RemoveFromStripAndResults(accid);
}

void ContactSelectForm::RemoveTeamItem(const std::string& tid) {
  RemoveListItem(tid, group_lists_[kTeamGroup]);
  RemoveFromStripAndResults(tid);
}

// Takes the list from listed_in_ and then walks that one list only. This relies on each add,
// removal and move keeping the map up to date. When nothing is found, found_in is left untouched,
// so callers set it to null beforehand.
ContactListItemUI* ContactSelectForm::FindTreeRow(const std::string& id, ContactTileListUI** found_in) const {
  auto listed = listed_in_.find(id);
  if (listed == listed_in_.end()) return nullptr;
  ContactTileListUI* list = listed->second;
  for (int i = 0; i < list->GetCount(); ++i) {
    ContactListItemUI* row = RowAt(list, i);
    if (row && row->GetAccountID() == id) {
      if (found_in) *found_in = list;
      return row;
    }
  }
  return nullptr;
}

ContactListItemUI* ContactSelectForm::FindResultRow(const std::string& id) const {
  for (int i = 0; i < search_result_list_->GetCount(); ++i) {
    ContactListItemUI* row = RowAt(search_result_list_, i);
    if (row && row->GetUTF8DataID() == id) return row;
  }
  return nullptr;
}

// Keeps the strip in line with a check mark that was already changed: checked appends an item,
// unchecked removes the first item with the id. It does not look for an existing item, so it must
// be called once for each change, or the contact would stand in the strip twice.
void ContactSelectForm::OnCheckChange(bool is_team, bool checked, const std::string& id) {
  if (checked) {
    auto* item = new SelectedContactItemUI();
    item->Init(id, is_team);
    if (ui::Control* remove = FindChildByName(item, L"delete")) {
      // The handler is bound to the id and not to the item, since OnSelectedDeleteClick looks up
      // the strip item and the rows by id.
      remove->AttachEvent(ui::kEventClick, vbase::BindWeakMember(
          [](ContactSelectForm* form, const std::string& removed) { return form->OnSelectedDeleteClick(removed); },
          this, id));
    }
    selected_user_list_->Add(item);
    selected_user_list_->ScrollToBottom();
    return;
  }
  for (int i = 0; i < selected_user_list_->GetCount(); ++i) {
    if (selected_user_list_->GetItemAt(i)->GetUTF8DataID() == id) {
      selected_user_list_->RemoveAt(i);
      return;
    }
  }
}

// Changes only the look of the row; the caller updates the strip. Unchecking also takes away the
// list's own selection, so the row does not stay marked as selected.
void ContactSelectForm::FlipRow(ContactListItemUI* row) {
  const bool checked = !IsChecked(row);
  SetChecked(row, checked);
  if (!checked) row->Selected(false, false);
}

// Serves clicks on tree rows directly and clicks on result rows through OnSearchResultClick.
// Disabled rows, which are the preselected ones, are left as they are.
bool ContactSelectForm::OnUserListClick(ui::EventArgs* event) {
  auto* row = dynamic_cast<ContactListItemUI*>(event->sender);
  if (!row || !row->IsEnabled()) return true;
  FlipRow(row);
  // Reads the check state after the flip, so the strip gets the new state.
  OnCheckChange(row->IsTeam(), IsChecked(row), row->GetAccountID());
  return true;
}

// The result row is a copy, so its twin in the tree has to change too. The first call flips the
// result and updates the strip; the twin is then only flipped, because a second OnCheckChange
// would add the contact to the strip again.
bool ContactSelectForm::OnSearchResultClick(ui::EventArgs* event) {
  auto* row = dynamic_cast<ContactListItemUI*>(event->sender);
  if (!row || !row->IsEnabled()) return true;
  const std::string id = row->GetAccountID();
  OnUserListClick(event);
  for (ContactTileListUI* list : group_lists_) {
    for (int i = 0; i < list->GetCount(); ++i) {
      ContactListItemUI* twin = RowAt(list, i);
      // This is a toggle, not a copy of the state, so it relies on both rows having agreed before
      // the click. OnSearchTextChange sets that up for each result.
      if (twin && twin->GetUTF8DataID() == id) FlipRow(twin);
    }
  }
  return true;
}

// Undoes a pick from the strip: the item goes first, then the check marks of the rows for the same
// id are cleared.
bool ContactSelectForm::OnSelectedDeleteClick(const std::string& id) {
  for (int i = selected_user_list_->GetCount() - 1; i >= 0; --i) {
    if (selected_user_list_->GetItemAt(i)->GetUTF8DataID() == id) selected_user_list_->RemoveAt(i);
  }
  // The rows end unchecked, in the search results and in the tree alike;
  // the strip item is gone already, so no second removal follows.
  if (ContactListItemUI* result = search_result_list_->IsVisible() ? FindResultRow(id) : nullptr)
    SetChecked(result, false);
  for (ContactTileListUI* list : group_lists_) {
    for (int i = 0; i < list->GetCount(); ++i) {
      ContactListItemUI* row = RowAt(list, i);
      if (row && row->GetUTF8DataID() == id) {
        SetChecked(row, false);
        row->Selected(false, false);
      }
    }
  }
  return false;  // the item that raised the click is gone
}

bool ContactSelectForm::OnSearchTextChange(ui::EventArgs*) {
  const std::string text = search_edit_->GetUTF8Text();
  // An empty box ends the search: the copies are dropped, and the list, the clear button and the
  // tool tip are hidden.
  if (text.empty()) {
    search_result_list_->RemoveAll();
    search_result_list_->SetVisible(false);
    clear_button_->SetVisible(false);
    tool_tip_->SetVisible(false);
    return true;
  }
  // The results are the matching tree rows in tree order. The rows of the
  // previous search that still match are kept where they are, so that
  // typing on, which only narrows the results, builds no row at all.
  const ContactSearchKey key(text);
  // Results 0 to kept - 1 are final and in tree order; whatever stands behind them is left from
  // the previous search. If a, b, c were shown and now only a and c match, a stays at 0, c moves
  // from 2 to 1, and b is left behind at 2 and removed after the loop.
  int kept = 0;
  for (ContactTileListUI* list : group_lists_) {
    for (int i = 0; i < list->GetCount(); ++i) {
      ContactListItemUI* row = RowAt(list, i);
      if (!row || !row->Match(key)) continue;
      ContactListItemUI* result = NextResultRow(kept, row->GetAccountID());
      if (!result) {
        // Copied from the tree row instead of built from the id. The copy gets its own click
        // handler, the one that also flips the tree row.
        result = new ContactListItemUI();
        result->InitAsCopyOf(*row);
        DisableIfPreselected(result);
        result->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&ContactSelectForm::OnSearchResultClick, this,
                                                                  std::placeholders::_1));
        search_result_list_->AddAt(result, kept);
      }
      // Done for kept rows as well as new ones, because a pick may have changed in the tree since
      // the result was made.
      SetChecked(result, IsChecked(row));
      ++kept;
    }
  }
  for (int i = search_result_list_->GetCount() - 1; i >= kept; --i) search_result_list_->RemoveAt(i);
  search_result_list_->SetVisible(true);
  // The tool tip tells that nothing was found, so it is shown only for a search without matches.
  tool_tip_->SetVisible(kept == 0);
  clear_button_->SetVisible(true);
  return true;
}

ContactListItemUI* ContactSelectForm::NextResultRow(int index, const std::string& id) {
  // The rows before |index| are settled; a later row for |id| moves up to
  // it, and rows between that no longer match drop out at the end.
  for (int i = index; i < search_result_list_->GetCount(); ++i) {
    ContactListItemUI* row = RowAt(search_result_list_, i);
    if (row && row->GetUTF8DataID() == id) {
      if (i != index) search_result_list_->SetItemIndex(row, index);
      return row;
    }
  }
  return nullptr;
}

bool ContactSelectForm::OnClearInputClick(ui::EventArgs*) {
  clear_button_->SetVisible(false);
  tool_tip_->SetVisible(false);
  search_edit_->SetText(L"");
  return false;
}

// The strip alone decides what is returned, in the order of picking and split into friends and
// teams. With an empty strip the callback still runs, with two empty lists.
bool ContactSelectForm::OnConfirmClick(ui::EventArgs*) {
  std::list<std::string> friends, teams;
  for (int i = 0; i < selected_user_list_->GetCount(); ++i) {
    auto* item = dynamic_cast<SelectedContactItemUI*>(selected_user_list_->GetItemAt(i));
    if (item) (item->IsTeam() ? teams : friends).push_back(item->GetAccountID());
  }
  // The callback may open other windows; this one closes after it.
  SelectedCompletedCallback completed = completed_;
  std::weak_ptr<vbase::WeakFlag> alive = GetWeakFlag();
  if (completed) completed(friends, teams);
  // The weak flag expires with the form, so Close is not called on an object the callback has
  // already destroyed.
  if (!alive.expired()) Close();
  return false;
}

bool ContactSelectForm::OnCancelClick(ui::EventArgs*) {
  Close();
  return false;
}

// Moves a row by removing it and adding a new one under the current name, then updates its copies
// in the results and the strip. It does not go through RemoveListItem, which would take the
// contact out of the strip and so lose the pick. An id without a row is ignored.
void ContactSelectForm::RefileRow(const std::string& id, bool is_team) {
  ContactTileListUI* list = nullptr;
  ContactListItemUI* row = FindTreeRow(id, &list);
  if (!row) return;
  // Read before the removal, since the old row must not be used after it.
  const bool enabled = row->IsEnabled();
  const bool checked = IsChecked(row);
  // Has to be gone before the row is added again: AddListItem would otherwise take the id as
  // listed when the group stays the same, and return null.
  listed_in_.erase(id);
  list->Remove(row);
  FitGroup(list);
  if (list->GetCount() == 0) ShowGroupTitleOf(list, false);
  ContactListItemUI* added = is_team ? AddTeamItem(id, enabled) : AddFriendItem(id, enabled);
  SetChecked(added, checked);
  if (search_result_list_->IsVisible()) {
    if (ContactListItemUI* result = FindResultRow(id)) {
      // The new name may no longer fit the search text. A result that still matches is filled
      // anew, any other is removed.
      if (added && added->Match(search_edit_->GetUTF8Text())) {
        result->Init(id, is_team);
      } else {
        search_result_list_->Remove(result);
      }
    }
  }
  // The strip item stays in its place and only its shown name changes, so the order of picking is
  // kept.
  for (int i = 0; i < selected_user_list_->GetCount(); ++i) {
    auto* item = dynamic_cast<SelectedContactItemUI*>(selected_user_list_->GetItemAt(i));
    if (item && item->GetAccountID() == id) item->SetShownName(ContactDisplayName(id, is_team));
  }
}

void ContactSelectForm::OnFriendListChange(FriendChangeType change_type, const std::string& accid) {
  if (LoginSession::GetInstance()->IsCurrentAccount(accid)) return;
  if (change_type == kChangeTypeAdd) {
    // An added friend who is on the black list gets no row; OnBlackChange adds it when the block
    // is lifted.
    if (IsListedFriend(accid)) AddFriendItem(accid, true);
  } else if (change_type == kChangeTypeDelete) {
    RemoveFriendItem(accid);
  }
}

// Blocking removes the friend from the tree, the strip and the results, so a pick made earlier is
// lost. Unblocking adds a fresh row that is not picked, unless the contact was preselected.
void ContactSelectForm::OnBlackChange(const std::string& accid, bool black) {
  if (LoginSession::GetInstance()->IsCurrentAccount(accid)) return;
  if (black)
    RemoveFriendItem(accid);
  else if (UserService::GetInstance()->IsFriend(accid))  // unblocking a stranger lists nobody
    AddFriendItem(accid, true);
}

void ContactSelectForm::OnUserInfoChange(const std::list<vel::UserNameCard>& cards) {
  for (const vel::UserNameCard& card : cards) {
    const std::string accid = card.GetAccId();
    ContactTileListUI* listed = nullptr;
    if (!IsListedFriend(accid) || !FindTreeRow(accid, &listed)) continue;
    // A new name, or a shown name (an alias) that now belongs under
    // another letter.
    const size_t group = GroupOfName(UserService::GetInstance()->GetUserName(accid, true));
    // The group is compared even when the card carries no name, because the display name can
    // change without it. A new name within the same letter is re-filed too, as its sorted place
    // may differ.
    if (card.ExistValue(vel::kUserNameCardKeyName) || listed != group_lists_[group]) RefileRow(accid, false);
    if (card.ExistValue(vel::kUserNameCardKeyIconUrl)) {
      const std::wstring photo = PhotoService::GetInstance()->GetUserPhoto(accid);
      // Looked up again, because RefileRow may just have replaced the row.
      if (ContactListItemUI* row = FindTreeRow(accid)) row->SetHeadImage(photo);
      if (ContactListItemUI* result = search_result_list_->IsVisible() ? FindResultRow(accid) : nullptr)
        result->SetHeadImage(photo);
    }
  }
}

void ContactSelectForm::OnUserPhotoReady(PhotoType type, const std::string& id, const std::wstring& path) {
  // A user's photo counts only for a listed friend and a team's photo always passes; other photo
  // types are ignored. A team without a row is then skipped by the lookup below.
  if (type == kPhotoTypeUser ? !IsListedFriend(id) : type != kPhotoTypeTeam) return;
  if (ContactListItemUI* row = FindTreeRow(id)) row->SetHeadImage(path);
  if (ContactListItemUI* result = search_result_list_->IsVisible() ? FindResultRow(id) : nullptr)
    result->SetHeadImage(path);
}

void ContactSelectForm::OnAddTeam(const std::string& tid) {
  RemoveTeamItem(tid);
  AddTeamItem(tid, true);
}

void ContactSelectForm::OnRemoveTeam(const std::string& tid) { RemoveTeamItem(tid); }

void ContactSelectForm::OnTeamInfoChange(const vel::TeamInfo& team) {
  const std::string tid = team.GetTeamID();
  // Teams that are not in the tree are left out here, so a change of information does not list a
  // team.
  if (!FindTreeRow(tid)) return;
  // A team keeps its picked and enabled state through a change of its
  // information: only the name re-files it and the icon repaints it.
  if (team.Has("name")) RefileRow(tid, true);
  if (team.Has("icon")) {
    const std::wstring photo = PhotoService::GetInstance()->GetTeamPhoto(tid);
    // The name change above may have replaced the row, so it is looked up only now.
    if (ContactListItemUI* row = FindTreeRow(tid)) row->SetHeadImage(photo);
    if (ContactListItemUI* result = search_result_list_->IsVisible() ? FindResultRow(tid) : nullptr)
      result->SetHeadImage(photo);
  }
}

}  // namespace vel_comp
