/*
 * Turns each message-log request into a call of a vel.dll function named by a string, and turns
 * the C callback that answers it back into a call of the caller's std::function. A request stores
 * a copy of that function and sends its address through the SDK as user_data; a static handler
 * recovers the copy, converts the C arguments and posts the call. History, read-mark, sub-status,
 * insert and delete requests use one-shot copies, while receipts and the status registration keep
 * theirs for repeated answers. The two flag queries answer through their return value alone.
 */
#include "sdk/msglog.h"

#include "sdk/callback_holder.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// The types below are all the compiler knows about the vel.dll side. The functions are named by
// strings, so a wrong parameter order, width or calling convention would still compile.
typedef void(__cdecl* QueryCb)(int res_code, const char* id, int to_type, const char* result,
                               const char* json_extension, const void* user_data);
typedef void(__cdecl* ReadCb)(int res_code, const char* id, int to_type,
                              const char* json_extension, const void* user_data);
typedef void(__cdecl* MsgIdCb)(int res_code, const char* msg_id, const char* json_extension,
                               const void* user_data);
typedef void(__cdecl* StatusCb)(int res_code, const char* result, const char* json_extension,
                                const void* user_data);

typedef void(__cdecl* QueryMsgFn)(const char* account_id, int to_type, int limit_count,
                                  int64_t anchor_msg_time, const char* json_extension, QueryCb cb,
                                  const void* user_data);
typedef void(__cdecl* QueryMsgOnlineFn)(const char* id, int to_type, int limit_count,
                                        int64_t from_time, int64_t end_time, int64_t end_msg_id,
                                        int reverse, int need_save_to_local,
                                        const char* json_extension, QueryCb cb,
                                        const void* user_data);
typedef void(__cdecl* BatchStatusReadFn)(const char* account_id, int to_type,
                                         const char* json_extension, ReadCb cb,
                                         const void* user_data);
typedef void(__cdecl* SetSubStatusFn)(const char* msg_id, int status, const char* json_extension,
                                      MsgIdCb cb, const void* user_data);
typedef void(__cdecl* InsertMsglogFn)(const char* talk_id, const char* json_msg,
                                      bool need_update_session, const char* json_extension,
                                      MsgIdCb cb, const void* user_data);
typedef void(__cdecl* DeleteFn)(const char* session_id, int to_type, const char* msg_id,
                                const char* json_extension, MsgIdCb cb, const void* user_data);
typedef void(__cdecl* SendReceiptFn)(const char* json_msg, const char* json_extension,
                                     StatusCb cb, const void* user_data);
typedef bool(__cdecl* QueryMsgFlagFn)(const char* json_msg, const char* json_extension);
typedef void(__cdecl* RegStatusChangedCbFn)(const char* json_extension, StatusCb cb,
                                            const void* user_data);

// One page of history, local or from the server.
const int kQueryPageSize = 20;
// The sub-status of a voice message that has been played.
const int kSubStatusPlayed = 21;
// Fixed arguments of the server history query.
const int64_t kServerQueryFromTime = 0;
const int kServerQueryReverse = 0;
const int kServerQuerySaveToLocal = 1;

// Serves the status registration only. Receipts share its handler but not this slot, since each
// receipt gets a lasting copy of its own.
KeptCallbackSlot<MsgLog::MessageStatusChangedCallback> g_status_changed_slot;

// Answers both the local and the server history query. The type taken here must match the one the
// two queries copied, because user_data is a bare pointer and carries no type.
void __cdecl OnQuery(int res_code, const char* id, int to_type, const char* result,
                     const char* /*json_extension*/, const void* user_data) {
  auto copy = TakeOneShotCopy<MsgLog::QuerySingleMsgCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  QueryMsglogResult page;  // delivered as it is when the text cannot be read
  // The returned bool is not needed: unreadable text leaves the count at 0 and the list empty, and
  // the caller still gets the code, id and session type.
  ParseQueryMsglogResult(CStringToString(result), page);
  // The C strings become std::string objects before the post, because the posted call runs later,
  // when the SDK's pointers may no longer be valid.
  PostCall(copy->function, VELResCode(res_code), CStringToString(id), VELSessionType(to_type),
           page);
}

void __cdecl OnRead(int res_code, const char* id, int to_type, const char* /*json_extension*/,
                    const void* user_data) {
  auto copy = TakeOneShotCopy<MsgLog::BatchStatusReadCallback>(VelPendingCallbacks(), user_data);
  if (copy) {
    PostCall(copy->function, VELResCode(res_code), CStringToString(id),
             VELSessionType(to_type));
  }
}

// Shared by sub-status, insert and delete. This works because their callback typedefs name one and
// the same type; a callback with a different signature would need its own handler.
void __cdecl OnMsgId(int res_code, const char* msg_id, const char* /*json_extension*/,
                     const void* user_data) {
  auto copy = TakeOneShotCopy<MsgLog::SetSubStatusCallback>(VelPendingCallbacks(), user_data);
  if (copy)
    PostCall(copy->function, VELResCode(res_code), CStringToString(msg_id));
}

// Serves the registration and the receipts: never releases its copy.
void __cdecl OnStatus(int res_code, const char* result, const char* /*json_extension*/,
                      const void* user_data) {
  // Peeking leaves the copy in place. Taking it would serve the first answer and leave later
  // status changes or receipt answers with no function to call.
  const MsgLog::MessageStatusChangedCallback* callback =
      PeekCopy<MsgLog::MessageStatusChangedCallback>(user_data);
  // The result code travels inside the result object, so text that is not a JSON array still
  // delivers the code, with an empty list.
  if (callback)
    PostCall(*callback, MessageStatusChangedResult(res_code, CStringToString(result)));
}

}  // namespace

// An empty session id returns false before a copy is made, so the callback never runs. True only
// says that the request was passed on; the outcome arrives in OnQuery. With the page size fixed, a
// caller goes further back by passing an earlier anchor time.
bool MsgLog::QueryMsgAsync(const std::string& session_id, VELSessionType to_type,
                           int64_t anchor_msg_time, const QuerySingleMsgCallback& callback,
                           const std::string& json_extension) {
  if (session_id.empty())
    return false;
  CallVelFunction<QueryMsgFn>("vel_msglog_query_msg_async", session_id.c_str(),
                              static_cast<int>(to_type), kQueryPageSize, anchor_msg_time,
                              json_extension.c_str(), &OnQuery,
                              MakeOneShotCopy(VelPendingCallbacks(), callback));
  return true;
}

// The range starts at the fixed time 0, so only its end moves from page to page. The start time,
// end time and end message id are three neighbouring int64_t arguments, and swapping them would
// still compile.
bool MsgLog::QueryMsgOnlineAsync(const std::string& session_id, VELSessionType to_type,
                                 int64_t end_time, int64_t end_msg_id,
                                 const QuerySingleMsgCallback& callback,
                                 const std::string& json_extension) {
  if (session_id.empty())
    return false;
  CallVelFunction<QueryMsgOnlineFn>("vel_msglog_query_msg_online_async", session_id.c_str(),
                                    static_cast<int>(to_type), kQueryPageSize,
                                    kServerQueryFromTime, end_time, end_msg_id,
                                    kServerQueryReverse, kServerQuerySaveToLocal,
                                    json_extension.c_str(), &OnQuery,
                                    MakeOneShotCopy(VelPendingCallbacks(), callback));
  return true;
}

bool MsgLog::BatchStatusReadAsync(const std::string& session_id, VELSessionType to_type,
                                  const BatchStatusReadCallback& callback,
                                  const std::string& json_extension) {
  if (session_id.empty())
    return false;
  CallVelFunction<BatchStatusReadFn>("vel_msglog_batch_status_read_async", session_id.c_str(),
                                     static_cast<int>(to_type), json_extension.c_str(), &OnRead,
                                     MakeOneShotCopy(VelPendingCallbacks(), callback));
  return true;
}

// The status is no parameter: 21 is written whatever the message's type, so the caller has to make
// sure that it is a voice message.
bool MsgLog::SetSubStatusAsync(const std::string& msg_id, const SetSubStatusCallback& callback,
                               const std::string& json_extension) {
  if (msg_id.empty())
    return false;
  CallVelFunction<SetSubStatusFn>("vel_msglog_set_sub_status_async", msg_id.c_str(),
                                  kSubStatusPlayed, json_extension.c_str(), &OnMsgId,
                                  MakeOneShotCopy(VelPendingCallbacks(), callback));
  return true;
}

bool MsgLog::InsertMsglogAsync(const std::string& talk_id, const IMMessage& msg,
                               bool need_update_session, const WriteMsglogCallback& callback,
                               const std::string& json_extension) {
  if (talk_id.empty() || msg.client_msg_id.empty())
    return false;
  // Passing false keeps the four received-only keys in the text, such as the server id and the
  // sender's nickname. The temporary string lives until the whole call expression ends, so its
  // pointer is valid during the call.
  CallVelFunction<InsertMsglogFn>("vel_msglog_insert_msglog_async", talk_id.c_str(),
                                  msg.ToJsonString(false).c_str(), need_update_session,
                                  json_extension.c_str(), &OnMsgId,
                                  MakeOneShotCopy(VelPendingCallbacks(), callback));
  return true;
}

bool MsgLog::DeleteAsync(const std::string& session_id, VELSessionType to_type,
                         const std::string& msg_id, const DeleteCallback& callback,
                         const std::string& json_extension) {
  if (session_id.empty() || msg_id.empty())
    return false;
  CallVelFunction<DeleteFn>("vel_msglog_delete_async", session_id.c_str(),
                            static_cast<int>(to_type), msg_id.c_str(), json_extension.c_str(),
                            &OnMsgId, MakeOneShotCopy(VelPendingCallbacks(), callback));
  return true;
}

// Takes ready JSON text and does not check it. The return value is true for any input; the outcome
// arrives in the callback's rescode and list.
bool MsgLog::SendReceiptAsync(const std::string& json_msg,
                              const MessageStatusChangedCallback& callback) {
  // The SDK may answer a receipt more than once: the copy lives until the
  // library is cleaned up.
  CallVelFunction<SendReceiptFn>("vel_msglog_send_receipt_async", json_msg.c_str(), nullptr,
                                 &OnStatus, MakeLastingCopy(VelPendingCallbacks(), callback));
  return true;
}

// Synchronous: the answer is the SDK function's own return value, so there is no callback and no
// copy, and the calling thread waits for it.
bool MsgLog::QueryBeReaded(const IMMessage& msg) {
  return CallVelFunction<QueryMsgFlagFn>("vel_msglog_query_be_readed",
                                         msg.ToJsonString(false).c_str(), nullptr);
}

bool MsgLog::QueryReceiptSent(const IMMessage& msg) {
  return CallVelFunction<QueryMsgFlagFn>("vel_msglog_query_receipt_sent",
                                         msg.ToJsonString(false).c_str(), nullptr);
}

void MsgLog::RegStatusChangedCb(const MessageStatusChangedCallback& callback,
                                const std::string& json_extension) {
  CallVelFunction<RegStatusChangedCbFn>("vel_msglog_reg_status_changed_cb",
                                        json_extension.c_str(), &OnStatus,
                                        g_status_changed_slot.Replace(callback));
}

}  // namespace vel
