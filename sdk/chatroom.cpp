/*
 * Forwards ChatRoom's static functions to exports of vel_chatroom.dll, called by name through one
 * shared SDKInstance, and turns the library's C callbacks back into std::function calls. The
 * caller's function crosses the C boundary as user_data, by two routes. Event registrations keep a
 * copy in a global slot, which the handler only peeks at because the event can recur. Asynchronous
 * requests put a one-shot copy into a pending set, and the handler takes it out when the answer
 * comes. Init has to load the library before the other calls; Cleanup unloads it and then frees
 * the pending set.
 */
#include "sdk/chatroom.h"

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel_chatroom {

using vel::CStringToString;
using vel::KeptCallbackSlot;
using vel::PeekCopy;

namespace {

// C types of the chat-room library's callbacks and functions.
typedef void(__cdecl* EnterCb)(int64_t room_id, int step, int error_code, const char* result,
                               const char* json_extension, const void* user_data);
typedef void(__cdecl* ExitCb)(int64_t room_id, int error_code, int exit_reason,
                              const char* json_extension, const void* user_data);
typedef void(__cdecl* SendMsgAckCb)(int64_t room_id, int error_code, const char* result,
                                    const char* json_extension, const void* user_data);
// Serves both messages and notifications, whose callbacks differ only in what the JSON in |result|
// describes.
typedef void(__cdecl* ReceiveCb)(int64_t room_id, const char* result,
                                 const char* json_extension, const void* user_data);
typedef void(__cdecl* LinkConditionCb)(int64_t room_id, int condition,
                                       const char* json_extension, const void* user_data);
typedef void(__cdecl* ListResultCb)(int64_t room_id, int error_code, const char* result,
                                    const char* json_extension, const void* user_data);
typedef void(__cdecl* OperationResultCb)(int64_t room_id, int error_code,
                                         const char* json_extension, const void* user_data);

// The compiler cannot check these types against functions found by name. Parameters, return type
// and __cdecl have to agree with the exports, or a call passes wrong arguments or unbalances the
// stack.
typedef bool(__cdecl* InitFn)(const char* json_extension);
typedef void(__cdecl* CleanupFn)(const char* json_extension);
typedef bool(__cdecl* EnterFn)(int64_t room_id, const char* request_enter_data,
                               const char* enter_info, const char* json_extension);
typedef void(__cdecl* ExitFn)(int64_t room_id, const char* json_extension);
typedef void(__cdecl* SendMsgFn)(int64_t room_id, const char* msg, const char* json_extension);
typedef void(__cdecl* QueryFn)(int64_t room_id, const char* query, const char* json_extension,
                               ListResultCb cb, const void* user_data);
typedef void(__cdecl* KickMemberFn)(int64_t room_id, const char* id, const char* notify_ext,
                                    const char* json_extension, OperationResultCb cb,
                                    const void* user_data);
typedef void(__cdecl* UpdateRoomInfoFn)(int64_t room_id, const char* room_info, bool need_notify,
                                        const char* notify_ext, const char* json_extension,
                                        OperationResultCb cb, const void* user_data);
typedef void(__cdecl* SetProxyFn)(int type, const char* host, int port, const char* user,
                                  const char* password);
// One alias covers the six registration functions, which differ only in the callback type they
// accept.
template <typename Callback>
using RegCbFn = void(__cdecl*)(const char* json_extension, Callback cb, const void* user_data);

// Created by Init and deleted by Cleanup; null outside that span. Access is not synchronized here,
// so Init and Cleanup must not overlap with other calls.
vel::SDKInstance* g_chatroom_instance = nullptr;

// The set lives on the heap and is never deleted, so no destructor runs for it at process exit and
// a late answer on the library's thread still finds it. The function-local static also makes its
// first use thread-safe.
vel::PendingCallbacks& ChatRoomPendingCallbacks() {
  static vel::PendingCallbacks* pending = new vel::PendingCallbacks;
  return *pending;
}

// FunctionPtr cannot be deduced, so callers name it; the null pointer of that type carries the
// signature into CallSdkFunction. The deduced return type passes the result through, as Enter
// needs for its bool.
template <typename FunctionPtr, typename... Args>
auto CallChatRoomFunction(const char* name, Args&&... args) {
  return vel::CallSdkFunction(g_chatroom_instance, name, static_cast<FunctionPtr>(nullptr),
                              std::forward<Args>(args)...);
}

// One slot per event, so a later registration takes the place of the earlier one. The slots are
// global because the library keeps the user_data pointer beyond the registering call. Cleanup
// leaves them alone.
KeptCallbackSlot<ChatRoom::EnterCallback> g_enter_slot;
KeptCallbackSlot<ChatRoom::ExitCallback> g_exit_slot;
KeptCallbackSlot<ChatRoom::SendMsgAckCallback> g_send_msg_ack_slot;
KeptCallbackSlot<ChatRoom::ReceiveMsgCallback> g_receive_msg_slot;
KeptCallbackSlot<ChatRoom::NotificationCallback> g_notification_slot;
KeptCallbackSlot<ChatRoom::LinkConditionCallback> g_link_condition_slot;

// Reads a JSON text the SDK sent; false when it does not parse.
bool ParseResult(const char* result, Json::Value& value) {
  return vel::ParseJsonText(CStringToString(result), value);
}

// Runs for each step of entering that the library reports, so the callback is peeked at and stays
// in its slot for the next step.
void __cdecl OnEnter(int64_t room_id, int step, int error_code, const char* result,
                     const char* /*json_extension*/, const void* user_data) {
  const ChatRoom::EnterCallback* callback = PeekCopy<ChatRoom::EnterCallback>(user_data);
  if (!callback)
    return;
  // Unreadable results still deliver the step, with new records.
  ChatRoomInfo info;
  ChatRoomMemberInfo my_info;
  // The return value is not needed: on unreadable text info.id stays 0 and my_info.guest_flag
  // stays 1.
  ParseEnterResult(CStringToString(result), info, my_info);
  (*callback)(room_id, VELChatRoomEnterStep(step), error_code, info, my_info);
}

void __cdecl OnExit(int64_t room_id, int error_code, int exit_reason,
                    const char* /*json_extension*/, const void* user_data) {
  const ChatRoom::ExitCallback* callback = PeekCopy<ChatRoom::ExitCallback>(user_data);
  if (callback)
    (*callback)(room_id, error_code, VELChatRoomExitReason(exit_reason));
}

void __cdecl OnSendMsgAck(int64_t room_id, int error_code, const char* result,
                          const char* /*json_extension*/, const void* user_data) {
  const ChatRoom::SendMsgAckCallback* callback =
      PeekCopy<ChatRoom::SendMsgAckCallback>(user_data);
  Json::Value value;
  // Unlike in OnEnter, a text that does not parse ends here and the callback does not run, so the
  // error code is not delivered either. The null test comes first, so nothing is parsed without a
  // receiver.
  if (!callback || !ParseResult(result, value))
    return;
  ChatRoomMessage message;
  message.ParseFromJsonValue(value);
  (*callback)(room_id, error_code, message);
}

void __cdecl OnReceiveMsg(int64_t room_id, const char* result, const char* /*json_extension*/,
                          const void* user_data) {
  const ChatRoom::ReceiveMsgCallback* callback =
      PeekCopy<ChatRoom::ReceiveMsgCallback>(user_data);
  Json::Value value;
  if (!callback || !ParseResult(result, value))
    return;
  ChatRoomMessage message;
  message.ParseFromJsonValue(value);
  (*callback)(room_id, message);
}

// Has the same C signature as OnReceiveMsg, but its user_data points to another std::function
// type, so the two handlers cannot be swapped.
void __cdecl OnNotification(int64_t room_id, const char* result,
                            const char* /*json_extension*/, const void* user_data) {
  const ChatRoom::NotificationCallback* callback =
      PeekCopy<ChatRoom::NotificationCallback>(user_data);
  Json::Value value;
  if (!callback || !ParseResult(result, value))
    return;
  ChatRoomNotification notification;
  notification.ParseFromJsonValue(value);
  (*callback)(room_id, notification);
}

void __cdecl OnLinkCondition(int64_t room_id, int condition, const char* /*json_extension*/,
                             const void* user_data) {
  const ChatRoom::LinkConditionCallback* callback =
      PeekCopy<ChatRoom::LinkConditionCallback>(user_data);
  if (callback)
    (*callback)(room_id, VELChatRoomLinkCondition(condition));
}

void __cdecl OnGetMembers(int64_t room_id, int error_code, const char* result,
                          const char* /*json_extension*/, const void* user_data) {
  auto copy = vel::TakeOneShotCopy<ChatRoom::GetMembersCallback>(ChatRoomPendingCallbacks(),
                                                                 user_data);
  if (!copy)
    return;
  std::list<ChatRoomMemberInfo> members;
  // The result is ignored: an unreadable text leaves the list empty, and the callback runs anyway
  // with the error code. An empty list alone therefore does not prove an empty room.
  ParseMembersString(CStringToString(result), members);
  copy->function(room_id, error_code, members);
}

void __cdecl OnGetMsgHistory(int64_t room_id, int error_code, const char* result,
                             const char* /*json_extension*/, const void* user_data) {
  auto copy = vel::TakeOneShotCopy<ChatRoom::GetMsgHistoryCallback>(ChatRoomPendingCallbacks(),
                                                                    user_data);
  if (!copy)
    return;
  std::list<ChatRoomMessage> messages;
  ParseMessagesString(CStringToString(result), messages);
  copy->function(room_id, error_code, messages);
}

// Serves the kick and the room-information update, which share a signature.
void __cdecl OnOperationResult(int64_t room_id, int error_code, const char* /*json_extension*/,
                               const void* user_data) {
  // KickMemberCallback also fits the update, because UpdateRoomInfoCallback names the same
  // std::function type. If one of the two typedefs changes, the update needs a handler of its own.
  auto copy = vel::TakeOneShotCopy<ChatRoom::KickMemberCallback>(ChatRoomPendingCallbacks(),
                                                                 user_data);
  if (copy)
    copy->function(room_id, error_code);
}

}  // namespace

// Returns true once the library is loaded; the bool of vel_chatroom_init is not passed on. The
// instance stays after a failed load, so another Init tries again with the same one.
bool ChatRoom::Init(const std::string& app_install_dir, const std::string& json_extension) {
  if (!g_chatroom_instance)
    g_chatroom_instance = new vel::SDKInstance;
  if (!g_chatroom_instance->LoadSdkDll(app_install_dir, "vel_chatroom.dll"))
    return false;
  CallChatRoomFunction<InitFn>("vel_chatroom_init", json_extension.c_str());
  return true;
}

// The order matters: the library's own clean-up has to run while the DLL is still loaded, then the
// DLL is unloaded and the instance deleted. Setting the pointer to null lets a later Init create a
// new one.
void ChatRoom::Cleanup(const std::string& json_extension) {
  CallChatRoomFunction<CleanupFn>("vel_chatroom_cleanup", json_extension.c_str());
  if (g_chatroom_instance) {
    g_chatroom_instance->UnloadSdkDll();
    delete g_chatroom_instance;
    g_chatroom_instance = nullptr;
  }
  // Comes last, because a request may still be answered while the library cleans up, and its
  // handler looks its copy up in this set.
  ChatRoomPendingCallbacks().FreeAll();
}

bool ChatRoom::Enter(int64_t room_id, const std::string& room_enter_data,
                     const Json::Value& enter_info, const std::string& json_extension) {
  const std::string info_text = vel::JsonValueToStringOrEmpty(enter_info);
  return CallChatRoomFunction<EnterFn>("vel_chatroom_enter", room_id, room_enter_data.c_str(),
                                       info_text.c_str(), json_extension.c_str());
}

void ChatRoom::Exit(int64_t room_id, const std::string& json_extension) {
  CallChatRoomFunction<ExitFn>("vel_chatroom_exit", room_id, json_extension.c_str());
}

void ChatRoom::SendMsg(int64_t room_id, const std::string& json_msg,
                       const std::string& json_extension) {
  CallChatRoomFunction<SendMsgFn>("vel_chatroom_send_msg", room_id, json_msg.c_str(),
                                  json_extension.c_str());
}

void ChatRoom::GetMembersOnlineAsync(int64_t room_id, const MembersOnlineQuery& query,
                                     const GetMembersCallback& callback,
                                     const std::string& json_extension) {
  const std::string query_text = query.ToJsonString();
  // Stored before the call, because the answer can arrive on another thread before the call
  // returns. OnGetMembers takes the copy out again by this pointer.
  const void* user_data = vel::MakeOneShotCopy(ChatRoomPendingCallbacks(), callback);
  CallChatRoomFunction<QueryFn>("vel_chatroom_get_members_online_async", room_id,
                                query_text.c_str(), json_extension.c_str(), &OnGetMembers,
                                user_data);
}

void ChatRoom::GetMsgHistoryOnlineAsync(int64_t room_id, const MsgHistoryQuery& query,
                                        const GetMsgHistoryCallback& callback,
                                        const std::string& json_extension) {
  const std::string query_text = query.ToJsonString();
  // Has to be paired with OnGetMsgHistory: OnGetMembers would compile here too, as both fit
  // ListResultCb, but it would read this copy as the wrong type.
  const void* user_data = vel::MakeOneShotCopy(ChatRoomPendingCallbacks(), callback);
  CallChatRoomFunction<QueryFn>("vel_chatroom_get_msg_history_online_async", room_id,
                                query_text.c_str(), json_extension.c_str(), &OnGetMsgHistory,
                                user_data);
}

void ChatRoom::KickMemberAsync(int64_t room_id, const std::string& id,
                               const std::string& notify_ext, const KickMemberCallback& callback,
                               const std::string& json_extension) {
  const void* user_data = vel::MakeOneShotCopy(ChatRoomPendingCallbacks(), callback);
  CallChatRoomFunction<KickMemberFn>("vel_chatroom_kick_member_async", room_id, id.c_str(),
                                     notify_ext.c_str(), json_extension.c_str(),
                                     &OnOperationResult, user_data);
}

void ChatRoom::UpdateRoomInfoAsync(int64_t room_id, const ChatRoomInfo& info,
                                   const std::string& notify_ext,
                                   const UpdateRoomInfoCallback& callback,
                                   const std::string& json_extension) {
  const std::string room_text = info.ToJsonString();
  const void* user_data = vel::MakeOneShotCopy(ChatRoomPendingCallbacks(), callback);
  // The literal true is need_notify, so every update made here asks for a notification with
  // |notify_ext|.
  CallChatRoomFunction<UpdateRoomInfoFn>("vel_chatroom_update_room_info_async", room_id,
                                         room_text.c_str(), true, notify_ext.c_str(),
                                         json_extension.c_str(), &OnOperationResult, user_data);
}

void ChatRoom::SetProxy(int type, const std::string& host, int port, const std::string& user,
                        const std::string& password) {
  CallChatRoomFunction<SetProxyFn>("vel_chatroom_set_proxy", type, host.c_str(), port,
                                   user.c_str(), password.c_str());
}

// Replace runs while the arguments are evaluated, so the slot already holds the new callback when
// the library receives the pointer. Handler and slot must match: OnEnter reads user_data as an
// EnterCallback, the type g_enter_slot keeps. The other registrations below work the same way.
void ChatRoom::RegEnterCb(const EnterCallback& callback, const std::string& json_extension) {
  CallChatRoomFunction<RegCbFn<EnterCb>>("vel_chatroom_reg_enter_cb", json_extension.c_str(),
                                         &OnEnter, g_enter_slot.Replace(callback));
}

void ChatRoom::RegExitCb(const ExitCallback& callback, const std::string& json_extension) {
  CallChatRoomFunction<RegCbFn<ExitCb>>("vel_chatroom_reg_exit_cb", json_extension.c_str(),
                                        &OnExit, g_exit_slot.Replace(callback));
}

void ChatRoom::RegSendMsgAckCb(const SendMsgAckCallback& callback,
                               const std::string& json_extension) {
  CallChatRoomFunction<RegCbFn<SendMsgAckCb>>("vel_chatroom_reg_send_msg_ack_cb",
                                              json_extension.c_str(), &OnSendMsgAck,
                                              g_send_msg_ack_slot.Replace(callback));
}

void ChatRoom::RegReceiveMsgCb(const ReceiveMsgCallback& callback,
                               const std::string& json_extension) {
  CallChatRoomFunction<RegCbFn<ReceiveCb>>("vel_chatroom_reg_receive_msg_cb",
                                           json_extension.c_str(), &OnReceiveMsg,
                                           g_receive_msg_slot.Replace(callback));
}

void ChatRoom::RegReceiveNotificationCb(const NotificationCallback& callback,
                                        const std::string& json_extension) {
  CallChatRoomFunction<RegCbFn<ReceiveCb>>("vel_chatroom_reg_receive_notification_cb",
                                           json_extension.c_str(), &OnNotification,
                                           g_notification_slot.Replace(callback));
}

void ChatRoom::RegLinkConditionCb(const LinkConditionCallback& callback,
                                  const std::string& json_extension) {
  CallChatRoomFunction<RegCbFn<LinkConditionCb>>("vel_chatroom_reg_link_condition_cb",
                                                 json_extension.c_str(), &OnLinkCondition,
                                                 g_link_condition_slot.Replace(callback));
}

// Builds one flat object from the message's three keys and the four that the setting adds. With
// msg_type 0, client_msg_id "c1", attach "hi" and a default setting, it holds those three values,
// resend_flag 0, anti_spam_enable 0, and empty ext and anti_spam_content. The room is not part of
// it; SendMsg takes the room separately.
std::string ChatRoom::CreateRoomMessage(int32_t msg_type, const std::string& client_msg_id,
                                        const std::string& attach,
                                        const ChatRoomMessageSetting& setting) {
  Json::Value message;
  message["msg_type"] = msg_type;
  message["msg_attach"] = attach;
  message["client_msg_id"] = client_msg_id;
  setting.ToJsonValue(message);
  return vel::JsonValueToString(message);
}

}  // namespace vel_chatroom
