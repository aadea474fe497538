/*
 * Fills a one-line notice row from a message and keeps its label within the window's width.
 * InitControl has to run first, since it finds the label that the other methods write to. InitInfo
 * stores the message, then either shows its body unchanged or lets RefreshNotice work out the text
 * from the message type. Both ways end in AdjustNoticeWidth, which also runs on the row's resize
 * events.
 */
#include "gui/session/control/bubbles/bubble_notice.h"

#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "module/service/team_notify_text.h"
#include "ui/core/window.h"

namespace vel_comp {
namespace {

const int kMsgTypeTeamNotification = 5;
const int kMsgTypeTip = 10;
const int kMsgTypeCustom = 100;
// Room left beside a notice line.
const int kNoticeSideRoom = 100;

}  // namespace

void MsgBubbleNotice::InitControl() {
  notice_ = dynamic_cast<ui::Label*>(FindSubControlByName(this, L"notice"));
  AttachEvent(ui::kEventResize, vbase::BindWeakMember(&MsgBubbleNotice::AdjustNoticeWidth, this,
                                                      std::placeholders::_1));
}

void MsgBubbleNotice::InitInfo(const vel::IMMessage& msg, const std::string& session_id,
                               bool fixed_text) {
  fixed_text_ = fixed_text;
  msg_ = msg;
  session_id_ = session_id;
  SetName(vbase::UTF8ToUTF16(msg.client_msg_id));
  if (!fixed_text) {
    RefreshNotice();
  } else {
    if (notice_) notice_->SetText(vbase::UTF8ToUTF16(msg.content));
    AdjustNoticeWidth();
  }
}

void MsgBubbleNotice::RefreshNotice() {
  // A fixed text was set by InitInfo; working it out again would replace it with one chosen by
  // message type.
  if (fixed_text_) return;
  std::wstring text;
  switch (msg_.type) {
    case kMsgTypeCustom:
      text = GetCustomMsgText(msg_.attach);
      break;
    case kMsgTypeTeamNotification:
      text = GetNotifyMsg(msg_.attach, msg_.sender_accid, session_id_);
      break;
    case kMsgTypeTip:
      text = vbase::UTF8ToUTF16(msg_.content);
      if (text.empty()) text = LangText(L"STRID_SESSION_EMPTY_TIP");
      break;
    // Other types leave the text empty, which blanks the label.
    default:
      break;
  }
  if (notice_) notice_->SetText(text);
  AdjustNoticeWidth();
}

bool MsgBubbleNotice::AdjustNoticeWidth(ui::EventArgs* args) {
  ui::Window* window = GetWindow();
  if (!window || !notice_) return true;
  RECT rect = {};
  ::GetWindowRect(window->GetHWND(), &rect);
  // The window rectangle includes the attached shadow, which is no room for text. A 900 pixel
  // window with 10 pixels of shadow on each side gives 900 - 20 - 100 = 780.
  if (window->IsShadowAttached()) {
    const RECT padding = window->GetShadowMargin();
    rect.left += padding.left;
    rect.right -= padding.right;
  }
  const int width = (rect.right - rect.left) - kNoticeSideRoom;
  if (notice_->GetMaxWidth() != width) notice_->SetMaxWidth(width);
  return true;
}

}  // namespace vel_comp
