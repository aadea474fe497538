// One row of a team session's member panel: head image, name (team card,
// else the user's name), owner and manager marks, and the mute mark.
#ifndef GUI_SESSION_TEAM_ITEM_H_
#define GUI_SESSION_TEAM_ITEM_H_

#include <string>

#include "base/callback/weak_callback.h"
#include "sdk/team_records.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace vel_comp {

class TeamItem : public ui::ListContainerElement {
 public:
  TeamItem() = default;
  ~TeamItem() override = default;

  void InitControl();
  // Fills the row from the member's record and names it with the account.
  void InitInfo(const vel::TeamMemberProperty& member);
  void SetMute(bool muted, bool team_wide);
  void SetAdmin(bool admin);
  void SetOwner(bool owner);
  void SetMemberName(const std::string& team_card);

  uint32_t GetMemberType() const { return member_.GetType(); }
  std::string GetAccountId() const { return member_.GetAccountID(); }

 private:
  void ShowRoleMark();

  vel::TeamMemberProperty member_;
  ui::Control* member_icon_ = nullptr;
  ui::Label* member_name_ = nullptr;
  ui::Control* icon_owner_ = nullptr;
  ui::Control* icon_admin_ = nullptr;
  ui::Control* icon_mute_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_TEAM_ITEM_H_
