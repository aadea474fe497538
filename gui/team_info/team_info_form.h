// The team information window: one team shown to one of its members, with
// its id, name, introduction, head image and rules, the member list and the
// user's own notification switch. By the user's role it edits and saves the
// information, changes the head image, invites contacts, removes members,
// opens member cards, leaves the team or dismisses it. One window per team;
// the member list lives in team_info_form_members.cpp.
#ifndef GUI_TEAM_INFO_TEAM_INFO_FORM_H_
#define GUI_TEAM_INFO_TEAM_INFO_FORM_H_

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "app/windows_manager/window_ex.h"
#include "module/service/callback/team_callback_windows.h"
#include "module/service/photo_service.h"
#include "module/service/service_observers.h"
#include "sdk/team_records.h"
#include "sdk/user_records.h"
#include "ui/control/button.h"
#include "ui/control/check_box.h"

namespace ui {
class Control;
class EventArgs;
class ListBox;
class RichEdit;
}  // namespace ui

namespace vel_comp {

// Opens the contact selection for inviting into |tid| with |preselected|
// already chosen; |done| gets the friends and teams picked. The contact
// selection's side installs it; without one the invite tile does nothing.
typedef std::function<void(const std::list<std::string>& friends, const std::list<std::string>& teams)>
    InviteesChosenCallback;
typedef std::function<void(const std::string& tid, const std::list<std::string>& preselected,
                           const InviteesChosenCallback& done)>
    InviteeChooser;
void SetInviteeChooser(const InviteeChooser& chooser);

// Opens the head image editor (class and id "HeadModifyForm") that saves
// the cut picture to |save_path| and reports the uploaded picture's URL to
// |done|. The head image editor's side installs it.
typedef std::function<void(const std::wstring& save_path, const std::string& tid,
                           const std::function<void(const std::string& url)>& done)>
    TeamIconEditor;
void SetTeamIconEditor(const TeamIconEditor& editor);

class TeamInfoForm : public WindowEx, public TeamInfoWindow {
 public:
  static const wchar_t kClassName[];  // "TeamInfoFormClassName"

  // Activates the team's open window, or opens one for |team_info| (its
  // "tid" and "type" decide the rest). Null when no window may open.
  static TeamInfoForm* ShowTeamInfoForm(const vel::TeamInfo& team_info);

  TeamInfoForm(int team_type, const std::string& tid, const vel::TeamInfo& team_info);
  ~TeamInfoForm() override;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"team_info"; }
  std::wstring GetSkinFile() override { return L"team_info.xml"; }
  std::wstring GetWindowId() const override;

  // TeamInfoWindow: reloads the member list.
  void QueryTeamMembers() override;

  const std::string& tid() const { return tid_; }

 private:
  // Information, saving, leaving, head image (team_info_form.cpp).
  bool OnConfirmClicked(ui::EventArgs* event);
  bool OnQuitClicked(ui::EventArgs* event);
  bool OnDismissClicked(ui::EventArgs* event);
  bool OnHeadImageClicked(ui::EventArgs* event);
  // The editor uploaded the picture it saved at |path|.
  void OnTeamIconChosen(const std::string& url, const std::wstring& path);
  void OnTeamRemoved(const std::string& tid);
  void OnTeamInfoChanged(const vel::TeamInfo& team_info);
  void OnSaveResult(const vel::TeamEvent& event);
  void SendNotifySwitch();
  void SelectRuleOptions();
  vel::TeamInfo CollectChanges(bool* changed) const;
  bool MayEditInformation() const;
  void ApplyMyRole();

  // Member list (team_info_form_members.cpp).
  void OnMembersQueried(const std::string& tid, int count, const std::list<vel::TeamMemberProperty>& members);
  ui::Control* CreateMemberTile(const vel::TeamMemberProperty& member);
  void AddInviteTile();
  void RebuildTile(const std::string& accid);
  bool OnInviteClicked(ui::EventArgs* event);
  void OnInviteesChosen(const std::list<std::string>& friends, const std::list<std::string>& teams);
  bool OnDeleteMemberClicked(const std::string& accid, ui::EventArgs* event);
  bool OnTileMouseEnter(ui::Control* tile, ui::EventArgs* event);
  bool OnTileMouseLeave(ui::Control* tile, ui::EventArgs* event);
  bool OnMemberHeadClicked(const std::string& accid, ui::EventArgs* event);
  bool MayManage(uint32_t member_type) const;
  bool IsMe(const std::string& accid) const;
  void SetTileName(ui::Control* tile, const std::string& accid, const std::string& card);
  ui::Control* FindTile(const std::string& accid);

  void OnMemberAdded(const std::string& tid, const vel::TeamMemberProperty& member);
  void OnMemberRemoved(const std::string& tid, const std::string& accid);
  void OnMemberCardChanged(const std::string& tid_uid, const std::string& card);
  void OnAdminChanged(const std::string& tid, const std::string& accid, bool admin);
  void OnOwnerChanged(const std::string& tid, const std::string& accid);
  void OnUserCardsChanged(const std::list<vel::UserNameCard>& cards);
  void OnPhotoReady(PhotoType type, const std::string& id, const std::wstring& path);

  ui::ListBox* user_list_ = nullptr;
  ui::RichEdit* team_name_ = nullptr;
  ui::RichEdit* team_intro_ = nullptr;
  ui::Control* invite_button_ = nullptr;
  ui::Button* dismiss_ = nullptr;
  ui::Button* quit_ = nullptr;
  ui::Button* head_image_ = nullptr;
  ui::Control* confirm_ = nullptr;
  ui::CheckBox* notify_switch_ = nullptr;

  std::string tid_;
  int team_type_ = 0;
  vel::TeamInfo team_info_;
  std::map<std::string, vel::TeamMemberProperty> members_;
  vel::TeamMemberProperty my_member_;
  std::list<UnregisterCallback> unregister_;
  // The files handed to the head image editor, one per edit.
  std::vector<std::wstring> temp_icon_paths_;
  std::string new_icon_url_;
};

}  // namespace vel_comp

#endif  // GUI_TEAM_INFO_TEAM_INFO_FORM_H_
