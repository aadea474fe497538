#include "gui/session/new_msg_alerts.h"

#include <algorithm>

namespace vel_comp {

NewMsgAlerts::NewMsgAlerts(const Ring& ring, const Flash& flash)
    : ring_(ring), flash_(flash), loop_(vbase::MessageLoop::current()) {
  if (loop_) loop_->AddTaskObserver(this);
}

NewMsgAlerts::~NewMsgAlerts() {
  // At exit the loop may be gone already, and its observers with it.
  if (loop_ && vbase::MessageLoop::current() == loop_) loop_->RemoveTaskObserver(this);
}

void NewMsgAlerts::RingOnce() {
  ring_due_ = true;
  if (!in_task_) Give();
}

void NewMsgAlerts::FlashOnce(const std::string& session_id) {
  flashes_due_.erase(std::remove(flashes_due_.begin(), flashes_due_.end(), session_id), flashes_due_.end());
  flashes_due_.push_back(session_id);
  if (!in_task_) Give();
}

void NewMsgAlerts::PreProcessTask() { in_task_ = true; }

void NewMsgAlerts::PostProcessTask() {
  in_task_ = false;
  Give();
}

void NewMsgAlerts::Give() {
  if (!ring_due_ && flashes_due_.empty()) return;
  const bool ring = ring_due_;
  std::vector<std::string> flashes;
  flashes.swap(flashes_due_);
  ring_due_ = false;
  if (!flashes.empty()) flash_(flashes);
  if (ring) ring_();
}

}  // namespace vel_comp
