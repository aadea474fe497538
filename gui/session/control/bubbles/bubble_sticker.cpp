/*
 * Shows a sticker message as the background picture of a box. InitControl builds the box, and
 * InitInfo reads two names from the message's JSON and has the sticker catalog turn them into a
 * path. If either step fails, the message is logged and the layout's fallback control is shown
 * instead.
 */
#include "gui/session/control/bubbles/bubble_sticker.h"

#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "module/emoji/sticker_catalog.h"
#include "module/service/session_util.h"

namespace vel_comp {

void MsgBubbleSticker::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  sticker_box_ = AddContent(new ui::Box(), L"session/sticker_right.xml", L"session/sticker_left.xml");
  AttachMenu(sticker_box_, [this] { ShowContextMenu(false, true, true); });
}

void MsgBubbleSticker::InitInfo(const vel::IMMessage& msg) {
  InitCommon(msg);
  Json::Value attach;
  // The order matters: each type test guards the access after it, as reading a member of a
  // non-object is an error in the JSON library.
  if (StringToJson(msg.attach, attach) && attach.isObject() && attach["type"].isInt() &&
      attach["type"].asInt() == kCustomMsgTypeSticker && attach["data"].isObject() &&
      attach["data"]["catalog"].isString() && attach["data"]["chartlet"].isString()) {
    // Only a picture of a shipped catalog: the names never become any other path.
    const std::wstring path = sticker::GetStickerPath(vbase::UTF8ToUTF16(attach["data"]["catalog"].asString()),
                                                      vbase::UTF8ToUTF16(attach["data"]["chartlet"].asString()));
    // An empty path counts as a failure too and goes on to the fallback below.
    if (!path.empty()) {
      if (sticker_box_) sticker_box_->SetBkImage(path);
      return;
    }
  }
  VLOG_ERR(L"sticker attach not usable: {0}") << msg.attach;
  // The search returns null for a null root, so inside this branch sticker_box_ is known to be
  // set.
  if (ui::Control* fallback = FindSubControlByName(sticker_box_, L"sticker_fallback")) {
    // The tip's own size, not the picture's.
    sticker_box_->SetFixedWidth(ui::kSizeAuto);
    sticker_box_->SetFixedHeight(ui::kSizeAuto);
    fallback->SetVisible(true);
  }
}

std::wstring MsgBubbleSticker::picture() const { return sticker_box_ ? sticker_box_->GetBkImage() : L""; }

}  // namespace vel_comp
