// The bubble of a message kind the program cannot show: a short text in
// place of the content, so that nothing arriving is dropped silently.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_UNKNOWN_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_UNKNOWN_H_

#include "gui/session/control/bubbles/bubble_item.h"

namespace vel_comp {

class MsgBubbleUnknown : public MsgBubbleItem {
 public:
  MsgBubbleUnknown() = default;

  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_UNKNOWN_H_
