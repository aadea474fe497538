#include "gui/session/control/bubbles/bubble_writing.h"

#include "ui/core/global_resources.h"

namespace vel_comp {

void MsgBubbleWriting::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  if (!bubble_box_) return;
  auto* content = new ui::Box();
  bubble_box_->Add(content);
  ui::GlobalResources::FillBoxFromCachedXml(content, L"session/cell_writing.xml");
}

}  // namespace vel_comp
