/*
 * Builds the text of a notification row and sizes its rich edit to fit. InitControl loads the
 * layout, looks up the controls and calls InitInfo, which sets picture, name and time and passes
 * the text to SetMsgText. InitControl has to come first, as the control pointers are null until
 * then and the other methods skip null ones without a word.
 */
#include "gui/main/custom_msg_bubble.h"

#include <json/json.h>

#include "base/util/unicode_conversion.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "gui/session/richedit/rich_edit_ole_callback.h"
#include "gui/team_info/team_ui_util.h"
#include "module/service/lang_text.h"
#include "module/service/message_time.h"
#include "module/service/photo_service.h"
#include "module/service/session_util.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

// The outer width the text is fitted to, padding included: with 10 on either side the text is
// measured at 230.
const int kTextWidth = 250;

}  // namespace

std::wstring CustomNotificationText(const vel::IMMessage& msg) {
  std::wstring text;
  if (msg.msg_setting.server_history_saved == 0) text = LangText(L"STRID_SYSMSG_CUSTOM_ONLINE");
  if (!msg.content.empty()) {
    // The line break goes in only when a part already stands before it, so the text never starts
    // with an empty line.
    if (!text.empty()) text += L"\r\n";
    text += LangText(L"STRID_SYSMSG_CUSTOM_WORDS") + vbase::UTF8ToUTF16(msg.content);
  }
  Json::Value attach;
  // The order of the checks matters: isMember needs an object, and asString throws on a value that
  // cannot become a string. An id given as the number 2 or as the string "2" is accepted alike.
  if (StringToJson(msg.attach, attach) && attach.isObject() && attach.isMember("id") && attach.isMember("content") &&
      attach["id"].isConvertibleTo(Json::stringValue) && attach["id"].asString() == "2" &&
      attach["content"].isString() && !attach["content"].asString().empty()) {
    if (!text.empty()) text += L"\r\n";
    text += LangText(L"STRID_SYSMSG_CUSTOM_CONTENT") + vbase::UTF8ToUTF16(attach["content"].asString());
    return text;
  }
  return vbase::UTF8ToUTF16(msg.attach);
}

void CustomMsgBubble::InitControl(const vel::IMMessage& msg) {
  ui::GlobalResources::FillBoxFromCachedXml(this, L"main/custom_msg.xml");
  text_ = FindNamed<ui::RichEdit>(this, L"text");
  time_ = FindNamed<ui::Label>(this, L"msg_time");
  sender_name_ = FindNamed<ui::Label>(this, L"sender_name");
  head_ = FindNamedControl(this, L"msg_header_button");
  InstallOleCallback();
  InitInfo(msg);
}

void CustomMsgBubble::InstallOleCallback() {
  ITextServices* services = text_ ? text_->GetTextServices() : nullptr;
  if (!services) return;
  // A copy of the text carries its faces, as a chat's text does.
  text_->SetOleCallback(new IRichEditOleCallbackEx(services, vbase::StdClosure()));
  // Gives back the interface reference obtained from GetTextServices above.
  services->Release();
}

void CustomMsgBubble::InitInfo(const vel::IMMessage& msg) {
  sender_ = msg.sender_accid;
  receiver_ = msg.receiver_accid;
  session_type_ = msg.session_type == vel::kVELSessionTypeTeam ? 1 : 0;
  const std::wstring name = UserService::GetInstance()->GetUserName(sender_, true);
  // In a team message the receiver is the team, so picture and first name come from receiver_ and
  // the sender follows after "->". Otherwise the sender supplies both.
  if (session_type_ == 1) {
    if (head_) head_->SetBkImage(PhotoService::GetInstance()->GetTeamPhoto(receiver_, true));
    if (sender_name_) sender_name_->SetText(TeamService::GetInstance()->GetTeamName(receiver_) + L"->" + name);
  } else {
    if (head_) head_->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(sender_));
    if (sender_name_) sender_name_->SetText(name);
  }
  if (time_) time_->SetText(GetMessageTime(msg.timetag, false));
  SetMsgText(CustomNotificationText(msg));
}

void CustomMsgBubble::SetMsgText(const std::wstring& text) {
  if (!text_) return;
  InsertTextWithEmoji(text_, text);
  // The text is measured inside the edit's padding, which the bubble's size
  // then adds back; otherwise the padding would cut the last characters off.
  const RECT padding = text_->GetLayout()->GetPadding();
  const LONG across = padding.left + padding.right;
  const LONG down = padding.top + padding.bottom;
  const SIZE size = text_->GetNaturalSize(kTextWidth - across);
  // With padding of 5 on each side, text measuring 100 by 20 gives an edit of 110 by 30.
  if (size.cx > 0) text_->SetFixedWidth(size.cx + across);
  // The values -1 and -2 are passed on unchanged, as adding the padding would turn them into
  // ordinary sizes: -1 + 10 is 9. A size of 0 leaves the edit as it was.
  if (size.cx == -1 || size.cx == -2) text_->SetFixedWidth(size.cx);
  if (size.cy > 0) text_->SetFixedHeight(size.cy + down);
  if (size.cy == -1 || size.cy == -2) text_->SetFixedHeight(size.cy);
}

}  // namespace vel_comp
