// The holder of the main window's session list, for the shell and the
// services that report unread counts and other logged-in devices to it. It
// holds none until a window attaches one (no window of this client does
// yet); every caller then does nothing. UI thread only.
#ifndef MODULE_SERVICE_SESSION_LIST_MANAGER_H_
#define MODULE_SERVICE_SESSION_LIST_MANAGER_H_

#include <list>
#include <memory>
#include <string>

#include "base/callback/weak_callback.h"
#include "sdk/client_records.h"

namespace vel_comp {

// What the shell and the services call on a session list.
class SessionListView {
 public:
  virtual ~SessionListView() = default;
  virtual void ResetUnreadCount(const std::string& session_id) = 0;
  virtual void UpdateSysmsgUnread(int count) = 0;
  virtual void OnMultispotChange(bool online, const std::list<vel::OtherClientPres>& clients) = 0;
  virtual void OnMultispotKickout(const std::list<std::string>& device_ids) = 0;
};

}  // namespace vel_comp

namespace vel_ui {

class SessionListManager : public vbase::SupportWeakCallback {
 public:
  static SessionListManager* GetInstance();

  // The attached list, null for none.
  vel_comp::SessionListView* session_list() const { return session_list_.get(); }
  // Takes the list (null detaches and deletes the one held).
  void SetSessionList(std::unique_ptr<vel_comp::SessionListView> list) { session_list_ = std::move(list); }

 private:
  std::unique_ptr<vel_comp::SessionListView> session_list_;
};

}  // namespace vel_ui

#endif  // MODULE_SERVICE_SESSION_LIST_MANAGER_H_
