/*
 * Adds activation to a label: HandleEvent passes mouse events to the parent while the mouse is
 * disabled for this control, turns Space and Return into a call of the virtual Activate, and
 * leaves what remains to the label's base.
 */
#ifndef UI_CONTROL_BUTTON_H_
#define UI_CONTROL_BUTTON_H_

#include "ui/control/label.h"

namespace ui {

// A label that raises "click" when activated: released inside after a press,
// or Space or Return while it has the focus.
template <typename Base>
class ButtonTemplate : public LabelTemplate<Base> {
 public:
  ButtonTemplate() {
    this->text_style_ = kTextStyleEndEllipsis | kTextStyleNoClip | kTextStyleSingleLine |
                        kTextStyleCenter | kTextStyleVCenter;
  }

  void Activate() override {
    if (!this->IsActivatable() || !this->window_) return;
    this->SendEvent(kEventClick);
  }

  void HandleEvent(EventArgs& event) override {
    if (!this->IsMouseEnabled() && IsMouseEvent(event.type)) {
      if (this->parent_) {
        this->parent_->DispatchEvent(event);
      } else {
        Control::HandleEvent(event);
      }
      return;
    }
    if (event.type == kEventKeyDown && this->IsKeyboardEnabled()) {
      if (event.key_char == VK_SPACE || event.key_char == VK_RETURN) {
        // Activate is virtual, so a derived check box toggles here instead of sending a click.
        Activate();
        return;
      }
    }
    if (event.type == kEventInternalMenu) {
      if (this->IsContextMenuUsed() && this->window_) {
        // The menu event ends here even when no notification goes out, so the base never sees it.
        this->window_->SendNotify(this, kEventMouseMenu, event.wparam, event.lparam);
      }
      return;
    }
    LabelTemplate<Base>::HandleEvent(event);
  }
};

typedef ButtonTemplate<Control> Button;
typedef ButtonTemplate<Box> ButtonBox;

}  // namespace ui

#endif  // UI_CONTROL_BUTTON_H_
