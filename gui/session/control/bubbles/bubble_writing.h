// The typing cell: a left-hand bubble that says the peer is typing. The
// session box adds it for the peer's typing notices and removes it when a
// message arrives or the notices stop.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_WRITING_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_WRITING_H_

#include "gui/session/control/bubbles/bubble_item.h"

namespace vel_comp {

class MsgBubbleWriting : public MsgBubbleItem {
 public:
  MsgBubbleWriting() = default;

  void InitControl(bool on_right) override;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_WRITING_H_
