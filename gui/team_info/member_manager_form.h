// One member of one team: head image, display name and team card, and for
// the team's owner looking at somebody else the member's privilege (owner,
// manager or ordinary member). One window per team and member.
#ifndef GUI_TEAM_INFO_MEMBER_MANAGER_FORM_H_
#define GUI_TEAM_INFO_MEMBER_MANAGER_FORM_H_

#include <string>

#include "app/windows_manager/window_ex.h"
#include "sdk/team_records.h"

namespace ui {
class EventArgs;
class RichEdit;
}  // namespace ui

namespace vel_comp {

class MemberManagerForm : public WindowEx {
 public:
  static const wchar_t kClassName[];  // "MemberManagerForm"

  // Activates the open window of this team and member, or opens one.
  static MemberManagerForm* ShowMemberManager(const std::string& tid, const vel::TeamMemberProperty& member,
                                              bool show_privilege);
  // The window id of a member of a team: the team id, "#" and the account.
  static std::wstring WindowIdOf(const std::string& tid, const std::string& accid);

  MemberManagerForm(const std::string& tid, const vel::TeamMemberProperty& member, bool show_privilege);
  ~MemberManagerForm() override = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"team_info"; }
  std::wstring GetSkinFile() override { return L"member_manager.xml"; }
  std::wstring GetWindowId() const override;

  // The result of a team card request; tells every member-change observer
  // on success. Bound to values only, so it runs after the window closed.
  static void OnCardUpdated(const std::string& accid, const std::string& card, const vel::TeamEvent& event);

 private:
  bool OnConfirmClicked(ui::EventArgs* event);
  // Sends the privilege change and the card change, then closes.
  void ApplyChanges(const std::string& card);
  void SendPrivilegeChange();

  ui::RichEdit* team_card_ = nullptr;
  std::string tid_;
  vel::TeamMemberProperty member_;
  bool show_privilege_ = false;
};

}  // namespace vel_comp

#endif  // GUI_TEAM_INFO_MEMBER_MANAGER_FORM_H_
