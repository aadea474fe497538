// One member in the @-list of a team chat: head image and shown name, with
// the search strings it is matched against (the alias, team card name and
// nick name, each as text, full pinyin and initials, and the account id).
// A member row is named after its account, a row of the recent speakers
// on top of the list "last_five".
#ifndef GUI_SESSION_AT_LIST_ITEM_H_
#define GUI_SESSION_AT_LIST_ITEM_H_

#include <string>

#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace vel_comp {

extern const wchar_t kAtListItemDataId[];
extern const wchar_t kLastFiveItemName[];

class AtListItem : public ui::ListContainerElement {
 public:
  explicit AtListItem(bool last_five) : last_five_(last_five) {}

  // Fills the row from its skin and binds its controls.
  void InitControl();
  void Activate() override;

  void SetAccountID(const std::string& account);
  std::string GetAccountID() const { return account_; }
  bool IsLastFive() const { return last_five_; }
  void SetTeamId(const std::string& team_id) { team_id_ = team_id; }

  void SetAliasName(const std::wstring& name) { alias_.Set(name); }
  void SetTeamCardName(const std::wstring& name) { team_card_.Set(name); }
  void SetNickName(const std::wstring& name) { nick_.Set(name); }
  void SetShowName(const std::wstring& name);
  std::wstring GetShowName() const;
  void SetHeadImage(const std::wstring& path);

  // Whether |key| (lower-cased UTF-8) occurs in any search string.
  bool Match(const std::string& key) const;

 private:
  // One name in its three searchable forms.
  struct SearchName {
    void Set(const std::wstring& name);
    bool Match(const std::string& key) const;
    std::string text;
    std::string full_spelling;
    std::string initials;
  };

  bool last_five_ = false;
  std::string account_;
  std::string team_id_;
  SearchName alias_;
  SearchName team_card_;
  SearchName nick_;
  ui::Label* user_name_ = nullptr;
  ui::Control* user_icon_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_AT_LIST_ITEM_H_
