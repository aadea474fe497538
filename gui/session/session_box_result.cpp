// What the SDK reports back to a session box: send results, read receipts,
// recalls (own and others'), deletions and attachment downloads.
#include "gui/session/session_box.h"

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/toast/toast.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/callback/session_callback.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/session_bubbles.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "module/service/user_service.h"
#include "sdk/msglog.h"
#include "ui/core/window.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

namespace {

// Applies the SDK's answers to bubbles already on screen. Answers carry a message id; a send
// result or download answer whose bubble can't be found is dropped. In a one-to-one session the
// read mark belongs to one bubble, remembered in receipt_msg_id_, so code that removes a bubble or
// marks another has to keep that id in step. A recall takes the row out first, writes a notice to
// the message log, and shows the notice only after the log confirms it. A deletion also takes the
// row out first, and puts it back if the log refuses.
const char kRecallComment[] = "is_recall_notification";

bool IsOwn(const vel::IMMessage& msg) { return LoginSession::GetInstance()->IsCurrentAccount(msg.sender_accid); }

std::wstring LangText(const wchar_t* id, const wchar_t* fallback) {
  // The fallback is used when the language table gives an empty string for the id, so a label
  // never comes out blank unless the fallback itself is.
  std::wstring text = ui::MutiLanSupport::GetInstance()->GetStringById(id);
  return text.empty() ? fallback : text;
}

}  // namespace

void SessionBox::OnSendMsgResult(const std::string& msg_id, int code, int64_t msg_timetag) {
  MsgBubbleItem* bubble = FindBubble(msg_id);
  if (!bubble) return;
  switch (code) {
    case vel::kVELResSuccess:
      // The bubble was built with the local clock cut to whole seconds; on success it takes the
      // time reported with the result instead.
      SetBubbleMessageTime(bubble, msg_timetag);
      SetBubbleStatus(bubble, kLogStatusSent);
      break;
    case 10404:
      SetBubbleStatus(bubble, kLogStatusFailed);
      break;
    case 10200:
      SetBubbleStatus(bubble, kLogStatusCancelled);
      break;
    default:
      // Codes not listed above are logged and then shown as failed, so a bubble never stays in the
      // sending state once an answer has come.
      VLOG_WAR(L"unknown send msg callback code {0}") << code;
      SetBubbleStatus(bubble, kLogStatusFailed);
      break;
  }
}

void SessionBox::UpdateReceiptMark() {
  if (IsTeam()) return;
  // The earlier holder goes back to plain sent before the new one is marked, so two bubbles don't
  // show the read mark together.
  if (!receipt_msg_id_.empty()) {
    if (MsgBubbleItem* old = FindBubble(receipt_msg_id_)) SetBubbleStatus(old, kLogStatusSent);
  }
  // Walks from the newest bubble back and stops at the first own, right-hand message the log knows
  // as read. With messages 1 to 5 read up to 3, the mark lands on 3, and 1 and 2 show none.
  for (auto it = bubbles_in_order_.rbegin(); it != bubbles_in_order_.rend(); ++it) {
    if (!*it) continue;
    const vel::IMMessage msg = GetBubbleMessage(*it);
    if (IsOwn(msg) && IsBubbleOnRight(*it) && vel::MsgLog::QueryBeReaded(msg)) {
      SetBubbleStatus(*it, kLogStatusRead);
      receipt_msg_id_ = msg.client_msg_id;
      return;
    }
  }
}

// Differs from UpdateReceiptMark in that it clears no earlier mark, accepts a message that is
// either own or on the right, and reports whether a bubble was found. receipt_mark_placed_ changes
// only on success.
bool SessionBox::PlaceReceiptMark() {
  for (auto it = bubbles_in_order_.rbegin(); it != bubbles_in_order_.rend(); ++it) {
    if (!*it) continue;
    const vel::IMMessage msg = GetBubbleMessage(*it);
    if ((IsOwn(msg) || IsBubbleOnRight(*it)) && vel::MsgLog::QueryBeReaded(msg)) {
      SetBubbleStatus(*it, kLogStatusRead);
      receipt_msg_id_ = msg.client_msg_id;
      receipt_mark_placed_ = true;
      return true;
    }
  }
  return false;
}

bool SessionBox::GetLastNeedSendReceiptMsg(vel::IMMessage& out) {
  for (auto it = bubbles_in_order_.rbegin(); it != bubbles_in_order_.rend(); ++it) {
    if (!*it) continue;
    const vel::IMMessage msg = GetBubbleMessage(*it);
    // Both conditions are needed to skip: a message from the user's own account that is shown on
    // the left still counts as one to acknowledge.
    if (IsOwn(msg) && IsBubbleOnRight(*it)) continue;
    // The newest incoming message decides alone. If its receipt has gone out, older ones are not
    // looked at, because a receipt for a later message covers them.
    if (vel::MsgLog::QueryReceiptSent(msg)) return false;
    out = msg;
    return true;
  }
  return false;
}

void SessionBox::OnRecallMsg(int code, const vel::RecallMsgNotify& notify) {
  if (code != vel::kVELResSuccess) {
    TalkCallback::ShowRecallFailure(code, notify.msg_id, GetWindow() ? GetWindow()->GetHWND() : nullptr);
    return;
  }
  // Read before the row is removed, since the removal changes the list. The same value is used
  // again when the notice is inserted later.
  const bool at_end = ListAtEnd();
  RemoveMsgItem(notify.msg_id);
  if (at_end) ScrollToEnd();
  const std::string notice_id = TalkCallback::RecallNoticeId(notify.from_id, notify.msg_id);
  if (FindListRow(vbase::UTF8ToUTF16(notice_id))) return;  // shown already
  // Must follow the removal: the index is then the gap the recalled message left, counted without
  // its row.
  const int index = FindIndexByMsgTime(static_cast<int64_t>(notify.msglog_timetag));

  Json::Value attach(Json::objectValue);
  attach["comment"] = kRecallComment;
  attach["notify_from"] = notify.from_id;
  attach["from_nick"] = notify.from_nick;
  vel::IMMessage notice;
  notice.session_type = static_cast<vel::VELSessionType>(session_type_);
  notice.receiver_accid = session_id_;
  notice.sender_accid = notify.from_id;
  notice.timetag = static_cast<int64_t>(notify.msglog_timetag);
  notice.client_msg_id = notice_id;
  notice.type = 0;
  notice.status = kLogStatusSent;
  notice.msg_setting.push_need_badge = 0;
  notice.content = vbase::UTF16ToUTF8(GetRecallNoticeText(notify.from_id, notify.from_nick));
  notice.attach = Json::StyledWriter().write(attach);
  // The notice is captured by value together with its position, because this function has returned
  // by the time the log answers.
  vel::MsgLog::InsertMsglogAsync(
      session_id_, notice, true,
      ToWeakCallback([this, notice, index, at_end](vel::VELResCode result, const std::string& msg_id) {
        WriteMsglogCallback(result, msg_id, notice, index, at_end);
      }));
}

void SessionBox::WriteMsglogCallback(int code, const std::string& msg_id, const vel::IMMessage& notice, int index,
                                     bool at_end) {
  if (code != vel::kVELResSuccess) {
    VLOG_APP(L"SessionBox::WriteMsglogCallback Faild: code:{0} index:{1} msg_id:{2} sender:{3} reveiver:{4}")
        << code << index << msg_id << notice.sender_accid << notice.receiver_accid;
    return;
  }
  // The count before and after the insertion is the only sign here that a cell was really added;
  // an unchanged count is logged.
  const int before = msg_list_ ? msg_list_->GetCount() : 0;
  InsertNoticeCell(notice, index, true);
  if (msg_list_ && msg_list_->GetCount() == before) {
    VLOG_APP(L"SessionBox::WriteMsglogCallback Add faild: code:{0} index:{1} msg_id:{2} sender:{3} reveiver:{4}")
        << code << index << msg_id << notice.sender_accid << notice.receiver_accid;
  }
  if (at_end) ScrollToEnd();
}

// Returns the index the row had before removal, so DeleteMsg can put the message back there, or -1
// when there is no list, window or matching row. A row that is neither a bubble nor a notice stays
// in the list, yet its index is returned.
int SessionBox::RemoveMsgItemIndex(const std::string& msg_id) {
  if (!msg_list_ || msg_list_->GetCount() == 0 || !GetWindow()) return -1;
  const std::wstring name = vbase::UTF8ToUTF16(msg_id);
  ui::Control* row = GetWindow()->FindSubControl(msg_list_, name);
  if (!row) return -1;
  const int index = msg_list_->GetItemIndex(row);
  if (MsgBubbleItem* bubble = AsBubble(row)) {
    for (auto it = bubbles_in_order_.begin(); it != bubbles_in_order_.end(); ++it) {
      if (*it != bubble) continue;
      if (msg_id == receipt_msg_id_) {
        receipt_msg_id_.clear();
        // The read mark moves to the next older own message. The reverse iterator made from it
        // starts at the element just before it, so the bubble being removed is not considered.
        for (auto older = std::make_reverse_iterator(it); older != bubbles_in_order_.rend(); ++older) {
          if (*older && IsOwn(GetBubbleMessage(*older))) {
            SetBubbleStatus(*older, kLogStatusRead);
            receipt_msg_id_ = GetBubbleMessage(*older).client_msg_id;
            break;
          }
        }
      }
      // Erasing invalidates the iterator, so the loop has to be left at once.
      bubbles_in_order_.erase(it);
      break;
    }
    id_bubble_pair_.erase(msg_id);
    msg_list_->Remove(row);
    return index;
  }
  if (IsNoticeCell(row)) {
    msg_list_->Remove(row);
    return index;
  }
  return index;
}

// Gives the first row whose time is not earlier than the given one. With rows at 1000, 2000 and
// 3000, time 2000 gives 1 and time 3500 gives 3, the end. Rows without a time of their own are
// passed over but still counted in the index.
int SessionBox::FindIndexByMsgTime(int64_t time) {
  if (!msg_list_) return 0;
  const int count = msg_list_->GetCount();
  for (int i = 0; i < count; ++i) {
    ui::Control* row = msg_list_->GetItemAt(i);
    if (MsgBubbleItem* bubble = AsBubble(row)) {
      if (GetBubbleMessage(bubble).timetag >= time) return i;
    } else if (IsNoticeCell(row)) {
      if (GetNoticeCellTime(row) >= time) return i;
    }
  }
  return count;
}

std::wstring SessionBox::GetRecallNoticeText(const std::string& sender, const std::string& nickname) {
  if (LoginSession::GetInstance()->IsCurrentAccount(sender)) return LangText(L"STRID_SESSION_RECALL_SELF", L"我撤回了一条消息");
  if (!IsTeam()) return LangText(L"STRID_SESSION_RECALL_PEER", L"对方撤回了一条消息");
  // In a team the name is taken from the first source that isn't empty: the nickname in the
  // notification, the team nickname, the user's card, and last the account id.
  std::wstring name = vbase::UTF8ToUTF16(nickname);
  if (name.empty()) {
    auto member = team_members_.find(sender);
    if (member != team_members_.end()) name = vbase::UTF8ToUTF16(member->second.GetNick());
  }
  if (name.empty()) {
    vel::UserNameCard card;
    if (UserService::GetInstance()->GetUserInfo(sender, card)) name = vbase::UTF8ToUTF16(card.GetName());
  }
  if (name.empty()) name = vbase::UTF8ToUTF16(sender);
  return LangFill(L"STRID_SESSION_RECALL_MEMBER", {name});
}

void SessionBox::OnDownloadCallback(const std::string& msg_id, bool success) {
  if (MsgBubbleItem* bubble = FindBubble(msg_id)) SetBubbleDownloaded(bubble, success);
}

void SessionBox::DeleteMsg(const vel::IMMessage& msg) {
  const int index = RemoveMsgItemIndex(msg.client_msg_id);
  vel::MsgLog::DeleteAsync(
      session_id_, static_cast<vel::VELSessionType>(session_type_), msg.client_msg_id,
      ToWeakCallback([this, msg, index](vel::VELResCode code, const std::string&) {
        if (code == vel::kVELResSuccess) return;
        // The message is still in the log: show it again where it was, so
        // that it does not come back unannounced on the next opening.
        VLOG_ERR(L"delete msg failed: id={0} code={1}") << msg.client_msg_id << code;
        if (!msg_list_) return;
        const bool show_time = false;
        if (MsgBubbleItem* bubble = ShowMsg(msg, false, show_time)) {
          const int count = msg_list_->GetCount();
          // The index is -1 when no row was found, and can exceed a list that has shrunk since; in
          // both cases the bubble stays where ShowMsg put it.
          if (index >= 0 && index < count) msg_list_->SetItemIndex(bubble, static_cast<size_t>(index));
          // Taken out first so that the bubble is held once, then inserted by row index: with
          // others at rows 0, 2 and 5 and this one at 3, it goes before the one at 5.
          bubbles_in_order_.remove(bubble);
          // Keep the display order: find the bubble's place among the others.
          auto it = bubbles_in_order_.begin();
          while (it != bubbles_in_order_.end() && msg_list_->GetItemIndex(*it) < msg_list_->GetItemIndex(bubble)) ++it;
          bubbles_in_order_.insert(it, bubble);
        }
        Toast::ShowToast(LangText(L"STRID_SESSION_DELETE_FAILED", L"删除失败，消息已恢复"),
                         GetWindow() ? GetWindow()->GetHWND() : nullptr);
      }));
}

}  // namespace vel_comp
