/*
 * Sorts controls into kinds by dynamic_cast, so a subclass of a tested type also counts and a null
 * pointer yields false.
 */
#include "ui/core/control_kinds.h"

#include "ui/control/button.h"
#include "ui/control/scroll_bar.h"
#include "ui/richedit/rich_edit.h"

namespace ui {

bool IsScrollBarControl(Control* control) { return dynamic_cast<ScrollBar*>(control) != nullptr; }
bool IsRichEditControl(Control* control) { return dynamic_cast<RichEdit*>(control) != nullptr; }
bool IsControlButton(Control* control) {
  return dynamic_cast<ButtonTemplate<Control>*>(control) != nullptr;
}
bool IsAnyButton(Control* control) {
  // The two template instances are unrelated types, so each needs its own cast.
  return dynamic_cast<ButtonTemplate<Control>*>(control) != nullptr ||
         dynamic_cast<ButtonTemplate<Box>*>(control) != nullptr;
}

}  // namespace ui
