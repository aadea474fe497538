// The recent-sessions list of a main window, as far as the rest of the
// client reaches it: the rows' unread counts and their total for the
// window's observers, the system-message badge, and the user's other
// logged-in devices with their indicator "multispot_info" and the
// other-devices window. It works on a list box of SessionItem rows that its
// window owns; the window finds the badge controls "sysmsg_badge" and
// "sysmsg_count" and the indicator in the same window. UI thread only.
#ifndef GUI_MAIN_SESSION_LIST_H_
#define GUI_MAIN_SESSION_LIST_H_

#include <functional>
#include <list>
#include <map>
#include <string>

#include "module/service/session_list_manager.h"
#include "sdk/client_records.h"

namespace ui {
class ListBox;
}

namespace vel_comp {

class SessionList : public SessionListView {
 public:
  typedef std::function<void(int total)> UnreadObserver;

  explicit SessionList(ui::ListBox* rows) : rows_(rows) {}
  ~SessionList() override = default;

  // The total (rows, system messages and events) to every observer.
  void UpdateUnreadCount();
  void ResetUnreadCount(const std::string& session_id) override;
  void UpdateSysmsgUnread(int count) override;
  void OnMultispotChange(bool online, const std::list<vel::OtherClientPres>& clients) override;
  void OnMultispotKickout(const std::list<std::string>& device_ids) override;
  void RefreshMultispot();

  int AddUnreadObserver(const UnreadObserver& observer);
  void set_event_unread(int count) { event_unread_ = count; }
  const std::map<int, vel::OtherClientPres>& other_clients() const { return other_clients_; }

 private:
  ui::ListBox* rows_ = nullptr;
  int sysmsg_unread_ = 0;
  int event_unread_ = 0;
  std::map<int, vel::OtherClientPres> other_clients_;
  std::map<int, UnreadObserver> observers_;
  int next_observer_ = 0;
};

}  // namespace vel_comp

#endif  // GUI_MAIN_SESSION_LIST_H_
