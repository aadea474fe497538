// The @-list of a team chat: a pop-up under the input's caret listing the
// team's members (the recent speakers first), narrowed by what is typed
// after the "@", moved with Up, Down and the wheel and chosen with Enter or
// a click. It never takes the activation from the chat window, keeps its
// own copy of the members current through the user, photo and team
// services, and only hides on a close request; its team box destroys it.
// Registered as "AtlistForm" under the team id. UI thread only.
#ifndef GUI_SESSION_AT_LIST_FORM_H_
#define GUI_SESSION_AT_LIST_FORM_H_

#include <functional>
#include <list>
#include <map>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "module/service/photo_service.h"
#include "module/service/user_service.h"
#include "sdk/team_records.h"
#include "sdk/user_records.h"

namespace ui {
class ListBox;
struct EventArgs;
}  // namespace ui

namespace vel_comp {

class AtListItem;

class AtlistForm : public WindowEx {
 public:
  typedef std::function<void(const std::string& account)> OnSelectItem;

  static const wchar_t kClassName[];
  // Recent speakers shown above the members.
  static const size_t kMaxLastFive = 5;

  AtlistForm(const std::string& team_id, const OnSelectItem& on_select);
  ~AtlistForm() override;

  // Creates the hidden pop-up owned by |owner|; null when it cannot.
  HWND CreateHidden(HWND owner);

  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetWindowId() const override;
  std::wstring GetSkinFolder() override { return L"session"; }
  std::wstring GetSkinFile() override { return L"at_list_form.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  void OnEsc(BOOL& handled) override;

  // A new owner (the team box that opened again) gets the choices.
  void SetSelectCallback(const OnSelectItem& on_select) { on_select_ = on_select; }

  // Shows only the rows matching |text|; only among the visible rows when
  // |only_visible|. Whether any row matches; an empty text changes nothing.
  bool MatchItems(const std::wstring& text, bool only_visible);
  // All members, with those of |accounts| (newest first) on top.
  void ShowMemberItems(const std::list<std::string>& accounts);
  // Shows the list with its content's top-left corner at the screen point.
  void ShowAtPos(int x, int y);
  void Hide();
  bool IsShown() const;

  bool HandleUp();
  bool HandleDown();
  bool HandleEnter();
  bool HandleMouseWheel(bool up);

  // For tests.
  ui::ListBox* list() const { return list_; }
  std::list<std::string> last_five() const { return last_five_; }
  AtListItem* SelectedItem() const;

 private:
  bool OnItemClicked(ui::EventArgs* event);
  void OnGetTeamMembers(const std::string& tid, int count, const std::list<vel::TeamMemberProperty>& members);
  void OnUserInfoChange(const std::list<vel::UserNameCard>& cards);
  void OnFriendListChange(FriendChangeType change_type, const std::string& account);
  void OnTeamMemberChange(const std::string& tid_account, const std::string& card);
  void OnUserPhotoReady(PhotoType type, const std::string& account, const std::wstring& path);
  void OnTeamMemberAdd(const std::string& tid, const vel::TeamMemberProperty& member);
  void OnTeamMemberRemove(const std::string& tid, const std::string& account);

  void AddListItem(const std::string& account, int index, bool last_five);
  AtListItem* CreateAtListItem(const std::string& account, bool last_five);
  void RemoveListItem(const std::string& account);
  void RemoveLastFiveItems();
  AtListItem* FindMemberItem(const std::string& account) const;
  AtListItem* FindLastFiveItem(const std::string& account) const;
  // The member row and the last-five row of |account| (either may be null).
  void ForBothRows(const std::string& account, const std::function<void(AtListItem*)>& action);
  std::wstring GetShowName(const std::string& account) const;
  std::wstring TeamCardName(const std::string& account) const;
  bool SelectNear(int from, bool forward);

  std::string team_id_;
  OnSelectItem on_select_;
  ui::ListBox* list_ = nullptr;
  std::map<std::string, vel::TeamMemberProperty> members_;
  std::list<std::string> last_five_;
  std::list<std::function<void()>> unregister_callbacks_;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_AT_LIST_FORM_H_
