// The small window at the bottom right of the work area that shows a team
// request (an application to join, an invitation, a declined invitation, a
// rejected application) with the buttons that answer it. One window per
// team: requests that arrive while one is shown wait in turn behind it, and
// answering one shows the next.
#ifndef GUI_TEAM_INFO_TEAM_NOTIFY_FORM_H_
#define GUI_TEAM_INFO_TEAM_NOTIFY_FORM_H_

#include <deque>
#include <list>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "module/service/callback/team_callback_windows.h"
#include "module/service/service_observers.h"
#include "sdk/sysmsg_records.h"
#include "sdk/team_records.h"

namespace ui {
class Control;
class EventArgs;
class RichEdit;
}  // namespace ui

namespace vel_comp {

class TeamNotifyForm : public WindowEx, public TeamNotifyWindow {
 public:
  static const wchar_t kClassName[];  // "TeamNotifyForm"
  enum Kind { kApply = 0, kInvite = 1, kInviteRejected = 2, kApplyRejected = 3 };

  TeamNotifyForm() = default;
  ~TeamNotifyForm() override;

  // Lets the system-message handling open these windows.
  static void InstallFactory();
  // The team's open request window, or null.
  static TeamNotifyForm* Find(const std::string& tid);

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"team_info"; }
  std::wstring GetSkinFile() override { return L"team_notify.xml"; }
  std::wstring GetWindowId() const override;

  void SetTid(const std::string& tid) { tid_ = tid; }

  // TeamNotifyWindow: each queues one request of its kind.
  void OnReceiveTeamApplyMsg(const vel::SysMessage& msg) override;
  void OnReceiveApplyRejectMsg(const vel::SysMessage& msg) override;
  void OnReceiveTeamInviteMsgWithAttach(const vel::SysMessage& msg) override;
  void OnReceiveInviteRejectMsg(const vel::SysMessage& msg) override;

  // A request answered elsewhere leaves the queue; the window closes when
  // nothing is left.
  void DropRequest(int64_t msg_id);

  // What is shown: the message id, its sender, its kind, and the number of
  // requests waiting behind it.
  int64_t msg_id() const { return msg_id_; }
  const std::string& other_account() const { return other_account_; }
  int kind() const { return kind_; }
  size_t waiting() const { return queue_.empty() ? 0 : queue_.size() - 1; }

 private:
  struct Request {
    vel::SysMessage msg;
    int kind;
  };

  void Enqueue(const vel::SysMessage& msg, int kind);
  void ShowFront();
  // Drops the front request; shows the next one or closes.
  void Advance();
  void SelectPage(int index);
  std::wstring RequestText(const Request& request) const;
  bool OnClicked(ui::EventArgs* event);
  void OnTeamInfoChanged(const vel::TeamInfo& team_info);

  std::string tid_;
  int64_t msg_id_ = 0;
  std::string other_account_;
  int kind_ = kApply;
  std::deque<Request> queue_;
  ui::Control* pages_[3] = {};
  ui::RichEdit* texts_[3] = {};
  ui::Control* waiting_label_ = nullptr;
  std::list<UnregisterCallback> unregister_;
};

// The name of the team of an invitation, from the message's attach: its
// "team_info" when it holds "attach", else the attach itself; the team's
// "invite_mode" in |invite_mode|.
std::string InvitationTeamName(const std::string& attach, uint32_t* invite_mode);

}  // namespace vel_comp

#endif  // GUI_TEAM_INFO_TEAM_NOTIFY_FORM_H_
