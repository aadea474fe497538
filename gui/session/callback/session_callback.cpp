#include "gui/session/callback/session_callback.h"

#include <vector>

#include <json/json.h>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/toast/toast.h"
#include "base/encrypt/encrypt.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/callback/delivered_once.h"
#include "module/service/chat_session_links.h"
#include "module/service/session_util.h"
#include "sdk/msglog.h"
#include "ui/utils/multi_lang_support.h"

namespace {

// Message types and features handled here.
const int kMsgTypeText = 0;
const int kMsgTypeNotification = 5;
const int kFeatureNew = 0;
// Copies (roamed, from the user's other clients and the like) that only an
// open box shows: they open nothing and ring nothing.
const int kFeatureCopy2 = 2;
const int kFeatureCopy3 = 3;
const int kFeatureCopy4 = 4;
// Log status of a message that was sent.
const int kMsgLogStatusSent = 6;
// Marks a local text as the notice of a recalled message; the box's history
// shows such a message as a recall notice.
const char kRecallNoticeComment[] = "is_recall_notification";

// Messages and recalls remembered as handled: a few thousand batches of
// the service's at most 100.
const size_t kRememberedDeliveries = 100000;

DeliveredOnce& HandledMessages() {
  static DeliveredOnce handled(kRememberedDeliveries);
  return handled;
}

DeliveredOnce& HandledRecalls() {
  static DeliveredOnce handled(kRememberedDeliveries);
  return handled;
}

// A message is known by its sender's client id, for the signed-in account
// (another account signed in later in this process gets its own copies).
std::string DeliveryKey(const std::string& sender, const std::string& client_msg_id) {
  if (client_msg_id.empty()) return std::string();
  return LoginSession::GetInstance()->GetAccount() + '\n' + sender + '\n' + client_msg_id;
}

// The session a recall belongs to: the team, or in a one-to-one session the
// peer (the receiver when the user recalled).
std::string GetRecallSessionId(const vel::RecallMsgNotify& notify) {
  if (notify.session_type == vel::kVELSessionTypeTeam) return notify.to_id;
  return LoginSession::GetInstance()->IsCurrentAccount(notify.from_id) ? notify.to_id : notify.from_id;
}

// The local text message that takes the recalled message's place in the
// history, until the session's box is opened.
vel::IMMessage MakeRecallNoticeMsg(const std::string& session_id, const vel::RecallMsgNotify& notify) {
  const bool is_team = notify.session_type == vel::kVELSessionTypeTeam;
  Json::Value attach(Json::objectValue);
  attach["comment"] = kRecallNoticeComment;
  attach["notify_from"] = notify.from_id;
  attach["from_nick"] = notify.from_nick;

  vel::IMMessage msg;
  msg.session_type = notify.session_type;
  msg.receiver_accid = session_id;
  msg.sender_accid = notify.from_id;
  msg.timetag = static_cast<int64_t>(notify.msglog_timetag);
  msg.client_msg_id = TalkCallback::RecallNoticeId(notify.from_id, notify.msg_id);
  msg.type = kMsgTypeText;
  msg.content = vbase::UTF16ToUTF8(GetRecallNotifyText(session_id, is_team, notify.from_id, notify.from_nick));
  msg.attach = Json::StyledWriter().write(attach);
  msg.status = kMsgLogStatusSent;
  msg.msg_setting.push_need_badge = 0;
  return msg;
}

// Hands a message to the box of its session, when one is open.
void AddToOpenBox(const std::string& session_id, const vel::IMMessage& msg) {
  if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(session_id)) box->AddNewMsg(msg, false);
}

}  // namespace

void TalkCallback::OnSendMsgCallback(const vel::SendMessageArc& arc) {
  VLOG_APP(L"OnSendMsgCallback: id={0} msg_id={1} code={2}") << arc.talk_id << arc.msg_id << arc.rescode;
  if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(arc.talk_id))
    box->OnSendMsgResult(arc.msg_id, arc.rescode, arc.msg_timetag);
}

void TalkCallback::OnReceiveMsgCallback(const vel::IMMessage& msg) {
  VLOG_PRO(L"OnReceiveMsgCallback: {0} from client:{1}") << msg.client_msg_id << msg.readonly_sender_client_type;
  if (!HandledMessages().First(DeliveryKey(msg.sender_accid, msg.client_msg_id))) {
    VLOG_WAR(L"delivered again: {0}") << msg.client_msg_id;
    return;
  }
  const std::string session_id = vel_comp::GetSessionIdFromMsg(msg);
  switch (msg.feature) {
    case kFeatureNew:
      if (msg.type == kMsgTypeNotification) {
        AddToOpenBox(session_id, msg);  // a notice never opens a box
      } else {
        // The session manager decides whether to open a box, mark an
        // at-mention and ring.
        vel_comp::AddNewMsgToSessionManager(msg);
      }
      break;
    case kFeatureCopy2:
    case kFeatureCopy3:
    case kFeatureCopy4:
      AddToOpenBox(session_id, msg);
      break;
    default:
      break;
  }
}

void TalkCallback::OnReceiveMsgsCallback(const std::list<vel::IMMessage>& msgs) {
  for (const vel::IMMessage& msg : msgs) OnReceiveMsgCallback(msg);
}

void TalkCallback::OnReceiveRecallMsgCallback(vel::VELResCode code, const std::list<vel::RecallMsgNotify>& notifies) {
  for (const vel::RecallMsgNotify& notify : notifies) {
    VLOG_APP(L"TalkCallback::OnReceiveRecallMsgCallback: code:{0} from_id:{1} to_id:{2} msg_time:{3} "
             L"msglog_createtime:{4} msg_id:{5}")
        << code << notify.from_id << notify.to_id << static_cast<int64_t>(notify.notify_timetag)
        << static_cast<int64_t>(notify.msglog_timetag) << notify.msg_id;
    // A recall that came again is done already (its notice shown or kept).
    if (code == vel::kVELResSuccess && !HandledRecalls().First(DeliveryKey(notify.from_id, notify.msg_id))) {
      VLOG_WAR(L"recall delivered again: {0}") << notify.msg_id;
      continue;
    }
    const std::string session_id = GetRecallSessionId(notify);
    if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(session_id)) {
      box->OnRecallMsg(code, notify);
      continue;
    }
    if (code != vel::kVELResSuccess) {
      ShowRecallFailure(code, notify.msg_id, nullptr);
      continue;
    }
    vel::MsgLog::InsertMsglogAsync(session_id, MakeRecallNoticeMsg(session_id, notify), true,
                                   vel::MsgLog::WriteMsglogCallback(), "");
  }
}

std::string TalkCallback::RecallNoticeId(const std::string& sender, const std::string& msg_id) {
  std::string digest;
  const std::string source = sender + '\n' + msg_id;
  if (!vbase::ComputeMd5(source.data(), source.size(), digest)) return GenerateUuid();
  static const char kHex[] = "0123456789abcdef";
  std::string id = "recall-";
  for (unsigned char c : digest) {
    id += kHex[c >> 4];
    id += kHex[c & 15];
  }
  return id;
}

vel::Talk::RecallMsgsCallback TalkCallback::RecallResultOf(const std::string& session_id, const std::string& msg_id) {
  return [session_id, msg_id](vel::VELResCode code, const std::list<vel::RecallMsgNotify>& notifies) {
    if (code == vel::kVELResSuccess || !notifies.empty()) {
      OnReceiveRecallMsgCallback(code, notifies);
      return;
    }
    vel::RecallMsgNotify notify;
    notify.msg_id = msg_id;
    if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(session_id)) {
      box->OnRecallMsg(code, notify);
    } else {
      ShowRecallFailure(code, msg_id, nullptr);
    }
  };
}

void TalkCallback::ShowRecallFailure(int code, const std::string& msg_id, HWND parent) {
  // The details are for the log; the user learns only that it failed.
  VLOG_ERR(L"recall msg error, code:{0}, id:{1}") << code << msg_id;
  std::wstring text = ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_SESSION_RECALL_FAILED");
  if (text.empty()) text = L"撤回失败";
  vel_comp::Toast::ShowToast(text, parent);
}

void TalkCallback::OnMsgStatusChangedCallback(const vel::MessageStatusChangedResult& result) {
  VLOG_APP(L"TalkCallback: OnMsgStatusChangedCallback");
  for (const vel::MessageStatusChanged& item : result.results) {
    if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(item.talk_id)) box->UpdateReceiptMark();
  }
}

void TalkCallback::OnSendCustomSysmsgCallback(const vel::SendMessageArc& arc) {
  if (arc.rescode != vel::kVELResSuccess) {
    VLOG_ERR(L"OnSendCustomSysmsgCallback: id={0} msg_id={1} code={2}") << arc.talk_id << arc.msg_id << arc.rescode;
  }
}

void TalkCallback::OnQueryMsgCallback(vel::VELResCode code, const std::string& id, vel::VELSessionType type,
                                      const vel::QueryMsglogResult& result) {
  VLOG_APP(L"query end: id={0} type={1} code={2} source={3}") << id << type << code << result.source;
  const std::vector<vel::IMMessage> msgs(result.msglogs.begin(), result.msglogs.end());
  if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(id)) box->ShowHistoryMsgs(msgs);
}
