#ifndef UI_CORE_CONTROL_KINDS_H_
#define UI_CORE_CONTROL_KINDS_H_

namespace ui {

class Control;

// Kinds of controls that the window's message routing and the skinned window
// base treat specially. Each answers for the control classes of its kind.
bool IsScrollBarControl(Control* control);
bool IsRichEditControl(Control* control);
// ButtonTemplate<Control> only: the kind the standard caption buttons must be.
bool IsControlButton(Control* control);
// ButtonTemplate<Control> or ButtonTemplate<Box>: never drags the caption.
bool IsAnyButton(Control* control);

}  // namespace ui

#endif  // UI_CORE_CONTROL_KINDS_H_
