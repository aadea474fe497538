/*
 * Connects the caller to the system messages of vel.dll in two ways. Received messages and
 * acknowledgements of custom notifications use standing registrations: the caller's function sits
 * in a slot and is looked at, not taken, on each notification. Status changes and deletions are
 * single requests: each makes its own heap copy of the function, which the shared result callback
 * takes back. Incoming JSON becomes a record before anything is posted, and a notification that
 * cannot be read is dropped.
 */
#include "sdk/sysmsg.h"

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// C types of the system-message functions of vel.dll and of their callbacks.
typedef void(__cdecl* ReceiveCb)(const char* content, const char* json_extension,
                                 const void* user_data);
typedef void(__cdecl* AckCb)(const char* result, const void* user_data);
typedef void(__cdecl* StatusCb)(int rescode, int64_t msg_id, int unread_count,
                                const char* json_extension, const void* user_data);

typedef void(__cdecl* RegReceiveCbFn)(const char* json_extension, ReceiveCb cb,
                                      const void* user_data);
typedef void(__cdecl* RegAckCbFn)(const char* json_extension, AckCb cb, const void* user_data);
typedef void(__cdecl* SendCustomNotificationFn)(const char* json_msg,
                                                const char* json_extension);
typedef void(__cdecl* SetStatusFn)(int64_t msg_id, int status, const char* json_extension,
                                   StatusCb cb, const void* user_data);
typedef void(__cdecl* DeleteFn)(int64_t msg_id, const char* json_extension, StatusCb cb,
                                const void* user_data);

// One slot for each standing registration, with static lifetime, because the library may call back
// long after the registering function has returned.
KeptCallbackSlot<SysMsg::ReceiveMsgCallback> g_receive_slot;
KeptCallbackSlot<SysMsg::SendCustomSysmsgCallback> g_ack_slot;

void __cdecl OnReceiveSysmsg(const char* content, const char* /*json_extension*/,
                             const void* user_data) {
  const SysMsg::ReceiveMsgCallback* callback = PeekCopy<SysMsg::ReceiveMsgCallback>(user_data);
  if (!callback)
    return;
  // Unlike a request, a notification has no caller waiting for an answer, so unreadable content
  // ends here without a call.
  SysMessage message;
  if (ParseSysMessageString(CStringToString(content), message))
    PostCall(*callback, message);
}

void __cdecl OnCustomNotificationAck(const char* result, const void* user_data) {
  const SysMsg::SendCustomSysmsgCallback* callback =
      PeekCopy<SysMsg::SendCustomSysmsgCallback>(user_data);
  if (!callback)
    return;
  SendMessageArc arc;
  if (ParseSendMessageArc(CStringToString(result), arc))
    PostCall(*callback, arc);
}

// Shared by the status and the delete operation.
void __cdecl OnStatusResult(int rescode, int64_t msg_id, int unread_count,
                            const char* /*json_extension*/, const void* user_data) {
  // A copy made by DeleteAsync is also taken as a SetStatusCallback, so DeleteCallback and
  // SetStatusCallback must stay the same type; if they differ, deletion needs a callback of its
  // own.
  auto copy = TakeOneShotCopy<SysMsg::SetStatusCallback>(VelPendingCallbacks(), user_data);
  if (copy)
    PostCall(copy->function, VELResCode(rescode), msg_id, unread_count);
}

}  // namespace

void SysMsg::RegSysmsgCb(const ReceiveMsgCallback& callback, const std::string& json_extension) {
  // Replace runs while the arguments are evaluated, before the library is called, so the slot
  // holds the new function even when vel.dll does not export the registration.
  CallVelFunction<RegReceiveCbFn>("vel_sysmsg_reg_sysmsg_cb", json_extension.c_str(),
                                  &OnReceiveSysmsg, g_receive_slot.Replace(callback));
}

void SysMsg::RegCustomNotificationAckCb(const SendCustomSysmsgCallback& callback,
                                        const std::string& json_extension) {
  CallVelFunction<RegAckCbFn>("vel_sysmsg_reg_custom_notification_ack_cb",
                              json_extension.c_str(), &OnCustomNotificationAck,
                              g_ack_slot.Replace(callback));
}

void SysMsg::SendCustomNotification(const std::string& json_msg) {
  // The extension is passed as null, and this call takes no callback; acknowledgements go to the
  // function registered with RegCustomNotificationAckCb.
  CallVelFunction<SendCustomNotificationFn>("vel_sysmsg_send_custom_notification",
                                            json_msg.c_str(), nullptr);
}

std::string SysMsg::CreateCustomNotificationMsg(const std::string& receiver_id, int type,
                                                const std::string& client_msg_id,
                                                const std::string& content,
                                                const SysMessageSetting& msg_setting) {
  // Only builds the text; nothing is sent until the caller hands it to SendCustomNotification.
  Json::Value value;
  value["to_account"] = receiver_id;
  value["msg_type"] = type;
  // The content goes under "attach", which ParseSysMessage reads into message.attach;
  // message.content comes from the separate key "msg". Content "hi" written here is therefore read
  // back as attach "hi".
  value["attach"] = content;
  value["client_msg_id"] = client_msg_id;
  // The settings are given the same object, so they share one level with the four keys above,
  // where ParseSysMessage also looks for them.
  msg_setting.ToJsonValue(value);
  return JsonValueToString(value);
}

bool SysMsg::SetStatusAsync(int64_t msg_id, int status, const SetStatusCallback& callback,
                            const std::string& json_extension) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<SetStatusFn>("vel_sysmsg_set_status_async", msg_id, status,
                               json_extension.c_str(), &OnStatusResult, user_data);
  // True whatever happens, even when the function is missing from the library; the outcome comes
  // only through the callback.
  return true;
}

bool SysMsg::DeleteAsync(int64_t msg_id, const DeleteCallback& callback,
                         const std::string& json_extension) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<DeleteFn>("vel_sysmsg_delete_async", msg_id, json_extension.c_str(),
                            &OnStatusResult, user_data);
  return true;
}

bool ParseSysMessageString(const std::string& text, SysMessage& message) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isObject())
    return false;
  // The outer object describes the notification as a whole: result code, feature and total unread
  // count. These are filled only after the text has proved to be an object, so a false return
  // leaves the record unchanged.
  message.rescode = VELResCode(JsonAsUInt32(JsonMember(value, "rescode")));
  message.feature = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "feature")));
  message.total_unread_count = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "unread_count")));
  // The message itself is nested under "content". For {"unread_count":3,"content":{"msg_id":7}}
  // the total becomes 3 here and the id becomes 7 in ParseSysMessage.
  ParseSysMessage(JsonMember(value, "content"), message);
  return true;
}

// Fills only the fields of the message proper and leaves rescode, feature and total_unread_count
// alone, so it can also read a bare message object without the outer layer.
void ParseSysMessage(const Json::Value& value, SysMessage& message) {
  message.timetag = static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "msg_time")));
  message.type = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "msg_type")));
  message.receiver_accid = JsonAsString(JsonMember(value, "to_account"));
  message.sender_accid = JsonAsString(JsonMember(value, "from_account"));
  message.content = JsonAsString(JsonMember(value, "msg"));
  message.attach = JsonAsString(JsonMember(value, "attach"));
  message.id = static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "msg_id")));
  message.status = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "log_status")));
  message.msg_setting.ParseFromJsonValue(value);
}

}  // namespace vel
