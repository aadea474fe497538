// One row of a team session's member panel: head image, name (team card,
// else the user's name), the owner's or a manager's mark, and the mark of a
// member who may not speak. Its right-click menu mutes or unmutes the
// member where the user's own role allows it.
#ifndef GUI_SESSION_TEAM_ITEM_H_
#define GUI_SESSION_TEAM_ITEM_H_

#include <cstdint>
#include <string>

#include "sdk/team_records.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace ui {
class EventArgs;
}  // namespace ui

namespace vel_comp {

// Whether a member of type |own_type| may mute or unmute a member of type
// |member_type| (0 member, 1 owner, 2 manager, 3 applicant, 100 invited):
// the owner may mute managers and members, a manager only members, nobody
// the owner or someone of their own rank, a member nobody.
bool CanMuteMember(uint32_t own_type, uint32_t member_type);

class TeamItem : public ui::ListContainerElement {
 public:
  TeamItem() = default;
  ~TeamItem() override = default;

  void InitControl();
  // Fills the row from the member's record and names it with the account.
  void InitInfo(const vel::TeamMemberProperty& member);
  // |muted|: the member may not speak; |team_wide|: the whole team is
  // muted, which marks every ordinary member without muting them.
  void SetMute(bool muted, bool team_wide);
  void SetAdmin(bool admin);
  void SetOwner(bool owner);
  // An empty name shows the user's name and keeps the stored team card.
  void SetMemberName(const std::string& team_card);

  uint32_t GetMemberType() const { return member_.GetType(); }
  std::string GetAccountId() const { return member_.GetAccountID(); }
  bool IsMuted() const { return muted_; }

 private:
  void ShowRoleMark();
  bool OnItemMenu(ui::EventArgs* event);
  void PopupItemMenu(POINT point);
  bool OnMuteMenuItem(ui::EventArgs* event);

  vel::TeamMemberProperty member_;
  bool muted_ = false;
  ui::Control* member_icon_ = nullptr;
  ui::Label* member_name_ = nullptr;
  ui::Control* icon_admin_ = nullptr;
  ui::Control* icon_mute_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_TEAM_ITEM_H_
