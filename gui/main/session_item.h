// One row of the main window's recent-sessions list: the session's head
// image, name and unread badge ("99+" from 100 on). The row is named with
// the session id. Also the call that tells the server a session was read.
#ifndef GUI_MAIN_SESSION_ITEM_H_
#define GUI_MAIN_SESSION_ITEM_H_

#include <string>

#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace vel_comp {

// Tells the server and the local message log that the session was read.
void ResetSessionUnreadCount(const std::string& session_id, int session_type);

class SessionItem : public ui::ListContainerElement {
 public:
  SessionItem() = default;
  ~SessionItem() override = default;

  // Fills the row from "main/session_item.xml" for the session.
  void InitControl(const std::string& session_id, int session_type);
  // Shows the unread count on the badge and on the session's tab in its
  // session window, when the session is open.
  void UpdateUnread();

  std::string session_id() const { return session_id_; }
  int session_type() const { return session_type_; }
  int unread() const { return unread_; }
  void set_unread(int count) { unread_ = count; }
  ui::Label* unread_label() const { return unread_label_; }
  ui::Control* unread_box() const { return unread_box_; }

 private:
  std::string session_id_;
  int session_type_ = 0;
  int unread_ = 0;
  ui::Label* unread_label_ = nullptr;
  ui::Control* unread_box_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_MAIN_SESSION_ITEM_H_
