// A notice line in the chat instead of a bubble: team notifications, tips,
// recall notices and custom messages shown as text, centred and fitted to
// the window's width. Built by the owner from "session/cell_notice.xml".
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_NOTICE_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_NOTICE_H_

#include <string>

#include "sdk/msg_records.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace vel_comp {

class MsgBubbleNotice : public ui::ListContainerElement {
 public:
  MsgBubbleNotice() = default;

  void InitControl();
  // |fixed_text| true shows the message body as it is (recall notices);
  // false computes the text from the message and keeps it up to date.
  void InitInfo(const vel::IMMessage& msg, const std::string& session_id, bool fixed_text);
  // Computes the text again (member names may have changed).
  void RefreshNotice();
  // Limits the text to the window's width less 100 pixels.
  bool AdjustNoticeWidth(ui::EventArgs* args = nullptr);

  vel::IMMessage GetMessageRecord() const { return msg_; }

 private:
  ui::Label* notice_ = nullptr;
  vel::IMMessage msg_;
  std::string session_id_;
  bool fixed_text_ = false;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_NOTICE_H_
