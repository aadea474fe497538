// The bubble of a message kind the program cannot show: a short tip in
// place of the content ("custom message" for custom kinds), so that nothing
// arriving is dropped silently. It has no menu.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_UNKNOWN_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_UNKNOWN_H_

#include <string>

#include "gui/session/control/bubbles/bubble_item.h"
#include "ui/control/label.h"

namespace vel_comp {

class MsgBubbleUnknown : public MsgBubbleItem {
 public:
  MsgBubbleUnknown() = default;

  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;

  std::wstring tip() const { return tip_ ? tip_->GetText() : L""; }

 private:
  ui::Label* tip_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_UNKNOWN_H_
