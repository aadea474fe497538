// The bubble of a finger-guessing message: rock, scissors or paper.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_FINGER_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_FINGER_H_

#include <string>

#include "gui/session/control/bubbles/bubble_item.h"

namespace vel_comp {

class MsgBubbleFinger : public MsgBubbleItem {
 public:
  MsgBubbleFinger() = default;

  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;

  // The picture shown, as the skin names it.
  std::wstring picture() const;

 private:
  ui::Box* finger_box_ = nullptr;
  ui::Control* finger_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_FINGER_H_
