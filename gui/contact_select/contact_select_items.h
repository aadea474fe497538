// The controls of the contact selection window: a contact row (friend or
// team) with the keys its search text is matched against, the tile list
// that holds one group's rows, the heading of a group, and the item of the
// picked strip. Rows and items are named after their id, so the window
// finds them by name.
#ifndef GUI_CONTACT_SELECT_CONTACT_SELECT_ITEMS_H_
#define GUI_CONTACT_SELECT_CONTACT_SELECT_ITEMS_H_

#include <string>

#include "ui/box/list_box.h"
#include "ui/box/tree_view.h"
#include "ui/control/check_box.h"
#include "ui/core/box.h"
#include "ui/core/control.h"

namespace vel_comp {

// A row's text keys: the display name as shown (rows sort by it), the name
// with ASCII letters lower-cased, and its pinyin spelling and initials.
class ListItemUserData : public ui::UserDataBase {
 public:
  std::wstring sort_name;
  std::wstring search_name;
  std::string full_spelling;
  std::string initials;
};

// The first descendant of |box| named |name|, or null; works before the box
// joins a window.
ui::Control* FindChildByName(ui::Box* box, const std::wstring& name);

// The search text prepared once for matching many rows: lower-cased, as
// UTF-16 for the name and as UTF-8 for the spelling and initials.
struct ContactSearchKey {
  explicit ContactSearchKey(const std::string& utf8_text);
  std::wstring name_part;
  std::string spelling_part;
};

// A contact row. A list holds thousands of them and shows a few: the row's
// controls are built from its skin the first time it is painted or they are
// asked for; until then it keeps its check state, head image and keys.
class ContactListItemUI : public ui::ListContainerElement {
 public:
  ContactListItemUI();

  // Shows the friend or team |id| (name, head image) and sets its keys;
  // called again to refresh the row after a rename.
  void Init(const std::string& id, bool is_team);
  // Shows the same contact as |row|, taking its keys rather than computing
  // them again (the rows of the search results).
  void InitAsCopyOf(const ContactListItemUI& row);
  std::string GetAccountID() const { return id_; }
  bool IsTeam() const { return is_team_; }
  // Whether the search text occurs in the name, the spelling or the
  // initials, ignoring the case of ASCII letters.
  bool Match(const std::string& key) const { return Match(ContactSearchKey(key)); }
  bool Match(const ContactSearchKey& key) const;
  const ListItemUserData* keys() const { return static_cast<ListItemUserData*>(GetUserData()); }

  // The check mark, set without an event.
  bool IsChecked() const { return checked_; }
  void SetChecked(bool checked);
  ui::CheckBox* check_box();
  // An empty path shows the contact's current photo.
  void SetHeadImage(const std::wstring& path);
  bool IsBuilt() const { return built_; }

  void Paint(HDC dc, const RECT& update_rect) override;

 private:
  void Build();
  void ShowKeys(ListItemUserData* keys);

  std::string id_;
  bool is_team_ = false;
  bool built_ = false;
  bool checked_ = false;
  std::wstring head_image_;
  ui::CheckBox* check_box_ = nullptr;
};

class SelectedContactItemUI : public ui::HBox {
 public:
  SelectedContactItemUI();
  void Init(const std::string& id, bool is_team);
  std::string GetAccountID() const { return id_; }
  bool IsTeam() const { return is_team_; }
  void SetShownName(const std::wstring& name);

 private:
  std::string id_;
  bool is_team_ = false;
};

class ContactTileListUI : public ui::ListBox {
 public:
  ContactTileListUI();
};

class GroupTitle : public ui::TreeNode {};

// The heading of group "*" (starred friends), "群组" (teams), "#" or a
// letter.
GroupTitle* CreateGroupTitle(const std::wstring& group_name);

// The display name of a friend (alias preferred) or a team.
std::wstring ContactDisplayName(const std::string& id, bool is_team);

}  // namespace vel_comp

#endif  // GUI_CONTACT_SELECT_CONTACT_SELECT_ITEMS_H_
