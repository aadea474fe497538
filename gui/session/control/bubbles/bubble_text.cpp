/*
 * Shows a message as text in a rich edit and sizes that edit to fit the room offered. InitControl
 * loads the layout for the side and prepares the edit; InitInfo then picks the text, which is the
 * body or one computed from the attachment, and inserts it. EstimateSize measures the inserted
 * text during layout, and the menu and copy methods work on the same edit.
 */
#include "gui/session/control/bubbles/bubble_text.h"

#include <richedit.h>

#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "module/service/session_util.h"
#include "module/service/team_notify_text.h"
#include "ui/core/global_resources.h"

namespace vel_comp {
namespace {

const int kMsgTypeTeamNotification = 5;
const int kMsgTypeCustom = 100;
// Room the head images, marks and margins take beside a text.
const int kTextSideRoom = 200;

}  // namespace

void MsgBubbleText::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  text_box_ = new ui::Box();
  ui::GlobalResources::FillBoxFromCachedXml(
      text_box_, on_right ? L"session/text_right.xml" : L"session/text_left.xml");
  if (bubble_box_) bubble_box_->Add(text_box_);
  text_ = dynamic_cast<ui::RichEdit*>(FindSubControlByName(text_box_, L"text"));
  if (!text_) return;
  LRESULT result = 0;
  // The edit reports link events only with ENM_LINK in its mask, and marks addresses as links only
  // with detection on. Both are set here, before InitInfo inserts text.
  text_->TxSendMessage(EM_SETEVENTMASK, 0, ENM_LINK, &result);
  text_->TxSendMessage(EM_AUTOURLDETECT, TRUE, 0, &result);
  text_->SetContextMenuUsed(true);
  text_->AttachEvent(ui::kEventMouseMenu,
                     vbase::BindWeakMember(&MsgBubbleText::OnMenu, this, std::placeholders::_1));
}

void MsgBubbleText::InitInfo(const vel::IMMessage& msg) {
  InitCommon(msg);
  // Forces the next EstimateSize to measure; at an unchanged width the new text would otherwise
  // keep the old text's size.
  measured_width_ = -1;
  std::wstring text = vbase::UTF8ToUTF16(msg.content);
  if (msg.type == kMsgTypeTeamNotification && IsSpecialNotifyMsg(msg.attach)) {
    text = GetNotifyMsg(msg.attach, msg.sender_accid, session_id_);
    // The computed text is stored as the content because EstimateSize skips messages whose content
    // is empty.
    msg_.content = vbase::UTF16ToUTF8(text);
  } else if (msg.type == kMsgTypeCustom) {
    text = GetCustomMsgText(msg.attach);
    msg_.content = vbase::UTF16ToUTF8(text);
  }
  if (!text_) return;
  if (!text.empty()) {
    InsertTextWithEmoji(text_, text);
  } else {
    // EstimateSize does not measure empty content, so a small size is set by hand.
    text_->SetFixedWidth(10);
    text_->SetFixedHeight(20);
  }
}

SIZE MsgBubbleText::EstimateSize(SIZE available) {
  // The text is measured again only when the room offered changes: a long
  // list asks every row at each layout.
  if (text_ && !msg_.content.empty() && available.cx != measured_width_) {
    measured_width_ = available.cx;
    // With 700 pixels offered, the text is measured for 700 - 200 = 500.
    const SIZE natural = text_->GetNaturalSize(available.cx - kTextSideRoom);
    // The stretch and auto sizes are special values that may pass; other negative results are
    // ignored and the old size stays.
    auto usable = [](LONG value) {
      return value >= 0 || value == ui::kSizeStretch || value == ui::kSizeAuto;
    };
    if (usable(natural.cx) && natural.cx != text_->GetFixedWidth()) {
      text_->SetFixedWidth(natural.cx);
    }
    if (usable(natural.cy) && natural.cy != text_->GetFixedHeight()) {
      text_->SetFixedHeight(natural.cy);
    }
  }
  return MsgBubbleItem::EstimateSize(available);
}

void MsgBubbleText::OnMenuCopy() {
  if (!text_) return;
  LRESULT result = 0;
  CHARRANGE range = {0, 0};
  text_->TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range), &result);
  if (range.cpMax > range.cpMin) {
    text_->TxSendMessage(WM_COPY, 0, 0, &result);
    return;
  }
  // WM_COPY takes only what is selected, so the whole text (0 to -1) is selected for the copy and
  // the selection dropped afterwards.
  CHARRANGE all = {0, -1};
  text_->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all), &result);
  text_->TxSendMessage(WM_COPY, 0, 0, &result);
  CHARRANGE none = {-1, 0};
  text_->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&none), &result);
}

bool MsgBubbleText::OnMenu(ui::EventArgs* args) {
  // The third flag is off for every team notification, the second only for those whose text was
  // computed in InitInfo.
  const bool special_notice =
      msg_.type == kMsgTypeTeamNotification && IsSpecialNotifyMsg(msg_.attach);
  ShowContextMenu(true, !special_notice, msg_.type != kMsgTypeTeamNotification);
  return false;
}

}  // namespace vel_comp
