#include "gui/session/control/bubbles/bubble_unknown.h"

#include "ui/core/global_resources.h"

namespace vel_comp {

void MsgBubbleUnknown::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  if (!bubble_box_) return;
  auto* content = new ui::Box();
  bubble_box_->Add(content);
  ui::GlobalResources::FillBoxFromCachedXml(
      content, on_right ? L"session/unknown_right.xml" : L"session/unknown_left.xml");
}

void MsgBubbleUnknown::InitInfo(const vel::IMMessage& msg) { InitCommon(msg); }

}  // namespace vel_comp
