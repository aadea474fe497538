// The new-message sound and the session windows' taskbar flashes, given once
// for a burst of messages: all that one task of the UI thread hands over (a
// busy chat delivers what came meanwhile in one task, see vel::Talk). The
// burst's alerts are given when its task ends; outside a task at once. A
// ring and a flash per message would restart the same sound and flash the
// same window many times a second. UI thread only.
#ifndef GUI_SESSION_NEW_MSG_ALERTS_H_
#define GUI_SESSION_NEW_MSG_ALERTS_H_

#include <functional>
#include <string>
#include <vector>

#include "base/framework/message_loop.h"

namespace vel_comp {

class NewMsgAlerts : public vbase::MessageLoop::TaskObserver {
 public:
  using Ring = std::function<void()>;
  // Flashes the windows of the boxes of these sessions that are still
  // open, each window once (the last of its sessions in the list).
  using Flash = std::function<void(const std::vector<std::string>& session_ids)>;

  NewMsgAlerts(const Ring& ring, const Flash& flash);
  ~NewMsgAlerts() override;
  NewMsgAlerts(const NewMsgAlerts&) = delete;
  NewMsgAlerts& operator=(const NewMsgAlerts&) = delete;

  void RingOnce();
  // The window of |session_id|'s box flashes once for the burst.
  void FlashOnce(const std::string& session_id);

  void PreProcessTask() override;
  void PostProcessTask() override;

 private:
  void Give();

  Ring ring_;
  Flash flash_;
  vbase::MessageLoop* loop_ = nullptr;
  bool in_task_ = false;
  bool ring_due_ = false;
  std::vector<std::string> flashes_due_;  // in the order asked, each once
};

}  // namespace vel_comp

#endif  // GUI_SESSION_NEW_MSG_ALERTS_H_
