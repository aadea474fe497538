// Where the SDK reports the instant-messaging events of one-to-one and team
// chats: acknowledgements of sent messages, received messages (singly and
// in batches), recalls, read-receipt changes, acknowledgements of custom
// notifications and pages of history. Each handler logs the event and hands
// it to the session manager or to the open session box of its conversation
// (through module/service/chat_session_links.h). A message or recall that
// the service delivers again (it delivers at least once) is handled once.
// The
// start-up registers all but OnQueryMsgCallback, which each history query
// names as its result. UI thread only.
#ifndef GUI_SESSION_CALLBACK_SESSION_CALLBACK_H_
#define GUI_SESSION_CALLBACK_SESSION_CALLBACK_H_

#include <windows.h>

#include <list>
#include <string>

#include "sdk/msg_records.h"
#include "sdk/sdk_defines.h"
#include "sdk/talk.h"
#include "sdk/talk_records.h"

class TalkCallback {
 public:
  TalkCallback() = delete;

  // The server's answer to a sent message, for the box of its session.
  static void OnSendMsgCallback(const vel::SendMessageArc& arc);
  // A received message: ordinary ones to the session manager, notices and
  // copies from the user's other clients only to a box that is open.
  static void OnReceiveMsgCallback(const vel::IMMessage& msg);
  // A batch, handled one message at a time in its order.
  static void OnReceiveMsgsCallback(const std::list<vel::IMMessage>& msgs);
  // Recall notices of other users and the result of the user's own recall.
  // Without an open box a recall becomes a notice in the message log (or,
  // when it failed, a toast).
  static void OnReceiveRecallMsgCallback(vel::VELResCode code, const std::list<vel::RecallMsgNotify>& notifies);
  // The result callback of the user's recall of one message. A refused
  // recall can come back without a notice naming the message, so the
  // message's own session hears of the failure.
  static vel::Talk::RecallMsgsCallback RecallResultOf(const std::string& session_id, const std::string& msg_id);
  // The client id of the notice that takes the place of |sender|'s
  // recalled message |msg_id|: the same each time, so that a recall that
  // comes again writes no second notice into the message log.
  static std::string RecallNoticeId(const std::string& sender, const std::string& msg_id);
  // Read receipts changed: each open box concerned updates its mark.
  static void OnMsgStatusChangedCallback(const vel::MessageStatusChangedResult& result);
  // A custom notification's acknowledgement; a failure is logged.
  static void OnSendCustomSysmsgCallback(const vel::SendMessageArc& arc);
  // Tells the user that a recall failed (over |parent|, may be null) and
  // logs the code and the message id.
  static void ShowRecallFailure(int code, const std::string& msg_id, HWND parent);
  // A page of history for the open box of the session, whatever its code.
  static void OnQueryMsgCallback(vel::VELResCode code, const std::string& id, vel::VELSessionType type,
                                 const vel::QueryMsglogResult& result);
};

#endif  // GUI_SESSION_CALLBACK_SESSION_CALLBACK_H_
