/*
 * Shows a finger-guessing message as a skin picture chosen by a number in its JSON attachment;
 * InitControl has to run before InitInfo, because it finds the control that InitInfo paints.
 */
#include "gui/session/control/bubbles/bubble_finger.h"

#include "base/log/log.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "module/service/session_util.h"

namespace vel_comp {

void MsgBubbleFinger::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  finger_box_ = AddContent(new ui::Box(), L"session/finger_right.xml", L"session/finger_left.xml");
  finger_ = FindSubControlByName(this, L"finger");
  AttachMenu(finger_box_, [this] { ShowContextMenu(false, true, false); });
}

void MsgBubbleFinger::InitInfo(const vel::IMMessage& msg) {
  InitCommon(msg);
  if (!finger_) return;
  Json::Value attach;
  if (StringToJson(msg.attach, attach) && attach.isObject() && attach["type"].isInt() &&
      attach["type"].asInt() == kCustomMsgTypeFingerGuessing && attach["data"].isObject()) {
    const Json::Value& value = attach["data"]["value"];
    // A finger-guessing attachment whose value is not an integer, or lies outside 1 to 3, leaves
    // the control's present picture alone. The jsb.png fallback below is for attachments that do
    // not parse or have another type.
    if (!value.isInt()) return;
    switch (value.asInt()) {
      case 1:
        finger_->SetBkImage(L"jsb_s.png");
        break;
      case 2:
        finger_->SetBkImage(L"jsb_j.png");
        break;
      case 3:
        finger_->SetBkImage(L"jsb_b.png");
        break;
      default:
        break;
    }
    return;
  }
  VLOG_WAR(L"user type msg undefine, attach={0}") << msg.attach;
  finger_->SetBkImage(L"jsb.png");
}

std::wstring MsgBubbleFinger::picture() const { return finger_ ? finger_->GetBkImage() : L""; }

}  // namespace vel_comp
