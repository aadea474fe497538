// The "@me" bar over a chat's message list: the newest team message that
// mentions the user, as "sender : text". The session box jumps to the
// message when the bar is clicked and drops the record when the bar is
// closed; older records come back one at a time.
#ifndef GUI_SESSION_AT_ME_VIEW_H_
#define GUI_SESSION_AT_ME_VIEW_H_

#include <deque>
#include <string>

#include "base/callback/weak_callback.h"
#include "ui/control/button.h"
#include "ui/control/label.h"

namespace vel_comp {

struct AtMeInfo {
  std::wstring msg_body;
  std::wstring sender_name;
  std::wstring uuid;
};

class AtMeView : public ui::ButtonTemplate<ui::Box> {
 public:
  // Records kept for one box; the oldest go first beyond it.
  static const size_t kMaxRecords = 50;
  // Characters of a message kept for the one-line bar.
  static const size_t kMaxBodyLength = 300;

  AtMeView() = default;

  void InitControl();
  // |text|: a JSON array of {"sender", "uuid", "msgbody"}; elements that
  // lack one of them are dropped, text that does not parse changes nothing.
  void AddAtMeMsgs(const std::string& text);
  void UpdateView();
  void RemoveNewest();
  std::wstring GetNewestUuid() const;
  size_t record_count() const { return records_.size(); }
  void ShowSenderName();

 private:
  std::deque<AtMeInfo> records_;
  ui::Label* msg_body_ = nullptr;
  ui::Label* sender_name_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_AT_ME_VIEW_H_
