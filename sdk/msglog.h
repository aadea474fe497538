// The message-log module of vel.dll: local and server history, read marks,
// sub-status, local entries and read receipts. Results reach the caller on
// the UI thread (thread 0).
#ifndef SDK_MSGLOG_H_
#define SDK_MSGLOG_H_

#include <cstdint>
#include <functional>
#include <string>

#include "sdk/msg_records.h"
#include "sdk/sdk_defines.h"

namespace vel {

// Holds no state of its own; what outlives a call is the stored copy of the callback. Where a
// method checks its ids, false means that nothing was requested and the callback will not run.
class MsgLog {
 public:
  // The page has count 0 and no messages when the SDK's text was not a JSON object, so look at the
  // result code too before taking it as empty history.
  typedef std::function<void(VELResCode, const std::string& id, VELSessionType,
                             const QueryMsglogResult&)>
      QuerySingleMsgCallback;
  typedef std::function<void(VELResCode, const std::string& id, VELSessionType)>
      BatchStatusReadCallback;
  typedef std::function<void(VELResCode, const std::string& msg_id)> SetSubStatusCallback;
  // This typedef and the next must stay the same type as SetSubStatusCallback, because one handler
  // recovers the copies of all three.
  typedef SetSubStatusCallback WriteMsglogCallback;
  typedef SetSubStatusCallback DeleteCallback;
  // May run many times, also for a single receipt, so whatever it captures must stay usable after
  // the first call.
  typedef std::function<void(const MessageStatusChangedResult&)> MessageStatusChangedCallback;

  // One page (20 messages) older than |anchor_msg_time|.
  static bool QueryMsgAsync(const std::string& session_id, VELSessionType to_type,
                            int64_t anchor_msg_time, const QuerySingleMsgCallback& callback,
                            const std::string& json_extension = "");
  // One page from the server, before the given message.
  static bool QueryMsgOnlineAsync(const std::string& session_id, VELSessionType to_type,
                                  int64_t end_time, int64_t end_msg_id,
                                  const QuerySingleMsgCallback& callback,
                                  const std::string& json_extension = "");
  // Covers the session as a whole: no message id is passed.
  static bool BatchStatusReadAsync(const std::string& session_id, VELSessionType to_type,
                                   const BatchStatusReadCallback& callback,
                                   const std::string& json_extension = "");
  // Marks a voice message as played.
  static bool SetSubStatusAsync(const std::string& msg_id, const SetSubStatusCallback& callback,
                                const std::string& json_extension = "");
  // False when |talk_id| or the message's client_msg_id is empty.
  static bool InsertMsglogAsync(const std::string& talk_id, const IMMessage& msg,
                                bool need_update_session, const WriteMsglogCallback& callback,
                                const std::string& json_extension = "");
  static bool DeleteAsync(const std::string& session_id, VELSessionType to_type,
                          const std::string& msg_id, const DeleteCallback& callback,
                          const std::string& json_extension = "");
  static bool SendReceiptAsync(const std::string& json_msg,
                               const MessageStatusChangedCallback& callback);
  // Answers directly through the return value, without a callback.
  static bool QueryBeReaded(const IMMessage& msg);
  static bool QueryReceiptSent(const IMMessage& msg);
  static void RegStatusChangedCb(const MessageStatusChangedCallback& callback,
                                 const std::string& json_extension = "");
};

}  // namespace vel

#endif  // SDK_MSGLOG_H_
