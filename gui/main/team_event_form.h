// The system-message list window: team and friend requests with their
// answers, and the custom notifications received. Nothing in the client
// opens it yet; while it is open the system-message handling adds what
// arrives. Class and window id "TeamEventForm".
#ifndef GUI_MAIN_TEAM_EVENT_FORM_H_
#define GUI_MAIN_TEAM_EVENT_FORM_H_

#include <cstdint>
#include <map>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "module/service/callback/team_callback_windows.h"
#include "sdk/sysmsg_records.h"

namespace ui {
class EventArgs;
class ListBox;
class TabBox;
}  // namespace ui

namespace vel_comp {

class TeamEventItem;

class TeamEventForm : public WindowEx, public TeamEventWindow {
 public:
  static const wchar_t kClassName[];  // "TeamEventForm"

  // The open window, or null.
  static TeamEventForm* Find();

  TeamEventForm() = default;
  ~TeamEventForm() override = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"main"; }
  std::wstring GetSkinFile() override { return L"team_event_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  // TeamEventWindow: one row per message id, first or last.
  void AddEventItem(const vel::SysMessage& msg, bool at_top) override;
  void AddCustomMsg(const vel::SysMessage& msg, bool at_top) override;

  // Shows the outcome of an answered request on its row, when listed.
  void ShowItemResult(int64_t msg_id, int status);

  int64_t oldest_custom_time() const { return oldest_custom_time_; }

 private:
  bool OnClicked(ui::EventArgs* event);
  bool OnItemNotify(ui::EventArgs* event);

  ui::ListBox* event_list_ = nullptr;
  ui::ListBox* custom_list_ = nullptr;
  ui::TabBox* tabs_ = nullptr;
  std::map<int64_t, TeamEventItem*> items_;
  int64_t oldest_custom_time_ = 0;
};

}  // namespace vel_comp

#endif  // GUI_MAIN_TEAM_EVENT_FORM_H_
