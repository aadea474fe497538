/*
 * Fills the bubble with the typing layout, the same for either side.
 */
#include "gui/session/control/bubbles/bubble_writing.h"


namespace vel_comp {

void MsgBubbleWriting::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  AddContent(new ui::Box(), L"session/cell_writing.xml", L"session/cell_writing.xml");
}

}  // namespace vel_comp
