/*
 * Shows a tip in place of content. InitControl loads the side's layout and finds the tip label;
 * InitInfo changes its text for custom messages only, so other kinds keep the layout's text.
 */
#include "gui/session/control/bubbles/bubble_unknown.h"

#include "gui/session/control/bubbles/bubble_util.h"
#include "module/service/lang_text.h"

namespace vel_comp {
namespace {

const int kMsgTypeCustom = 100;

}  // namespace

void MsgBubbleUnknown::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  auto* content = AddContent(new ui::HBox(), L"session/unknown_right.xml", L"session/unknown_left.xml");
  tip_ = dynamic_cast<ui::Label*>(FindSubControlByName(content, L"unknown_tip"));
}

void MsgBubbleUnknown::InitInfo(const vel::IMMessage& msg) {
  InitCommon(msg);
  if (tip_ && msg.type == kMsgTypeCustom) {
    // The literal stands in when the language lookup gives nothing.
    const std::wstring text = LangText(L"STRID_SESSION_CUSTOM_MSG_TIP");
    tip_->SetText(text.empty() ? L"自定义消息" : text);
  }
}

}  // namespace vel_comp
