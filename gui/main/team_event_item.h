// One row of the system-message list: a team request (application,
// invitation, their refusals) or a friend request, with accept and refuse
// buttons, the outcome once answered, and a delete menu.
#ifndef GUI_MAIN_TEAM_EVENT_ITEM_H_
#define GUI_MAIN_TEAM_EVENT_ITEM_H_

#include <cstdint>
#include <string>

#include "sdk/sysmsg_records.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace ui {
class Control;
class EventArgs;
}  // namespace ui

namespace vel_comp {

class TeamEventItem : public ui::ListContainerElement {
 public:
  TeamEventItem() = default;
  ~TeamEventItem() override = default;

  // Binds the row's controls (after it was filled from its layout).
  void InitCtrl();
  // Fills the row; false for a message it does not show.
  bool InitInfo(const vel::SysMessage& msg);
  // Hides the buttons and shows the outcome of |status| (1 agreed,
  // 2 refused, 5 no longer valid; other values keep the result's text).
  void ShowResult(int status);

  int64_t msg_id() const { return msg_id_; }

 private:
  bool OnClicked(ui::EventArgs* event);
  bool OnMenu(ui::EventArgs* event);
  bool OnDeleteItem(ui::EventArgs* event);

  ui::Control* head_ = nullptr;
  ui::Label* team_ = nullptr;
  ui::Label* time_ = nullptr;
  ui::Label* tip_ = nullptr;
  ui::Control* btn_ok_ = nullptr;
  ui::Control* btn_no_ = nullptr;
  ui::Label* result_ = nullptr;

  int64_t time_ms_ = 0;
  int32_t type_ = 0;
  std::string sender_;
  std::string receiver_;
  int64_t msg_id_ = 0;
  int32_t status_ = 0;
};

}  // namespace vel_comp

#endif  // GUI_MAIN_TEAM_EVENT_ITEM_H_
