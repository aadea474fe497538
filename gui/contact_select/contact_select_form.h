// Picks friends, and optionally teams, to forward a message to or to invite
// into a conversation or a team. Friends are filed by the first letter of
// the pinyin of their display names, teams in a group of their own; the
// search box filters every row by name, spelling or initials. On confirm the
// opener's callback gets the picked friend accounts and team ids. The
// window follows friend, black-list, name, head-image and team changes
// while it is open.
#ifndef GUI_CONTACT_SELECT_CONTACT_SELECT_FORM_H_
#define GUI_CONTACT_SELECT_CONTACT_SELECT_FORM_H_

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "app/windows_manager/window_ex.h"
#include "gui/contact_select/contact_select_items.h"
#include "module/service/photo_service.h"
#include "module/service/service_observers.h"
#include "module/service/user_service.h"
#include "sdk/team_records.h"

#include "ui/control/label.h"

namespace ui {
class ListBox;
class RichEdit;
class TreeView;
}  // namespace ui

namespace vel_comp {

class ContactSelectForm : public WindowEx {
 public:
  typedef std::function<void(const std::list<std::string>& friend_ids,
                             const std::list<std::string>& team_ids)>
      SelectedCompletedCallback;

  static const wchar_t kClassName[];
  // The mode of forwarding a message; other modes are the id of the peer or
  // team that contacts are invited to.
  static const char kRetweetMessage[];

  // Brings the window of |mode| forward when one is open (keeping its
  // callback), else opens one centred on the screen.
  static ContactSelectForm* Show(const std::string& mode, const std::list<std::string>& preselected,
                                 const SelectedCompletedCallback& completed, bool show_teams);

  // Makes the selection the chooser of the team window's invite tile.
  static void InstallInviteeChooser();

  ContactSelectForm(const std::string& mode, const std::list<std::string>& preselected,
                    const SelectedCompletedCallback& completed, bool show_teams);
  ~ContactSelectForm() override;

  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetWindowId() const override;
  std::wstring GetSkinFolder() override { return L"contact_select"; }
  std::wstring GetSkinFile() override { return L"contact_select_form.xml"; }
  void InitWindow() override;

  // The groups: "*" (never filled), teams, "#", then A to Z.
  enum { kStarredGroup = 0, kTeamGroup = 1, kOtherGroup = 2, kFirstLetterGroup = 3, kGroupCount = 29 };
  ContactTileListUI* group_list(size_t index) const {
    return index < group_lists_.size() ? group_lists_[index] : nullptr;
  }
  // The group a friend with this display name is filed under.
  static size_t GroupOfName(const std::wstring& name);

 private:
  void AddGroup(GroupTitle* title);
  ContactListItemUI* AddFriendItem(const std::string& accid, bool enabled);
  ContactListItemUI* AddTeamItem(const std::string& tid, bool enabled);
  ContactListItemUI* AddListItem(const std::string& id, bool is_team, ContactTileListUI* list);
  ContactListItemUI* CreateListItem(const std::string& id, bool is_team);
  void DisableIfPreselected(ContactListItemUI* row) const;
  // The result row for |id| at |index| of the search results, brought there
  // from further down when needed; null when the results lack it.
  ContactListItemUI* NextResultRow(int index, const std::string& id);
  bool RemoveListItem(const std::string& id, ContactTileListUI* list);
  void RemoveFriendItem(const std::string& accid);
  void RemoveTeamItem(const std::string& tid);
  void RemoveFromStripAndResults(const std::string& id);
  ContactListItemUI* FindTreeRow(const std::string& id, ContactTileListUI** list = nullptr) const;
  ContactListItemUI* FindResultRow(const std::string& id) const;
  void ShowGroupTitleOf(ContactTileListUI* list, bool show);
  void FitGroup(ContactTileListUI* list);
  // Files a renamed friend or team again, keeping its check and enabled state.
  void RefileRow(const std::string& id, bool is_team);

  void OnCheckChange(bool is_team, bool checked, const std::string& id);
  bool OnUserListClick(ui::EventArgs* event);
  bool OnSearchResultClick(ui::EventArgs* event);
  bool OnSelectedDeleteClick(const std::string& id);
  bool OnSearchTextChange(ui::EventArgs* event);
  bool OnClearInputClick(ui::EventArgs* event);
  bool OnConfirmClick(ui::EventArgs* event);
  bool OnCancelClick(ui::EventArgs* event);
  static void FlipRow(ContactListItemUI* row);

  void OnFriendListChange(FriendChangeType change_type, const std::string& accid);
  void OnBlackChange(const std::string& accid, bool black);
  void OnUserInfoChange(const std::list<vel::UserNameCard>& cards);
  void OnUserPhotoReady(PhotoType type, const std::string& id, const std::wstring& path);
  void OnAddTeam(const std::string& tid);
  void OnRemoveTeam(const std::string& tid);
  void OnTeamInfoChange(const vel::TeamInfo& team);
  bool IsListedFriend(const std::string& accid) const;

  std::string mode_;
  bool show_teams_ = false;
  std::list<std::string> preselected_;
  SelectedCompletedCallback completed_;

  ui::Label* tool_tip_ = nullptr;
  ui::Control* clear_button_ = nullptr;
  ui::TreeView* user_list_ = nullptr;
  std::vector<ContactTileListUI*> group_lists_;
  ui::RichEdit* search_edit_ = nullptr;
  ui::ListBox* selected_user_list_ = nullptr;
  ui::ListBox* search_result_list_ = nullptr;
  std::list<UnregisterCallback> unregister_;
  // The group list of each id listed in the tree, so that lookups need no walk.
  std::map<std::string, ContactTileListUI*> listed_in_;
};

}  // namespace vel_comp

#endif  // GUI_CONTACT_SELECT_CONTACT_SELECT_FORM_H_
