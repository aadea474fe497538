// Test double of "vel_chatroom.dll".
#include "sdk/test/double/recorder.h"

using sdk_double::Number;
using sdk_double::Record;
using sdk_double::ReturnBool;
using sdk_double::Text;

// Callbacks and user data are kept as plain addresses, because no export here calls them; the test
// casts a recorded callback back to its C type before firing it.
typedef const void* Cb;
typedef const void* UserData;

// Succeeds by default. A test that sets the return to "0", or to any text but "1", makes it fail.
DOUBLE_EXPORT bool vel_chatroom_init(const char* json_extension) {
  Record("vel_chatroom_init", {Text(json_extension)});
  return ReturnBool("vel_chatroom_init", true);
}
DOUBLE_EXPORT void vel_chatroom_cleanup(const char* json_extension) {
  // Stopping comes first: callbacks already queued still run and the thread is joined, so the
  // cleanup record follows anything they recorded.
  sdk_double::StopWorker();
  Record("vel_chatroom_cleanup", {Text(json_extension)});
}
// The boolean is the immediate answer. There is no callback parameter, so a later result can reach
// the caller just through a callback registered separately, which the test fires.
DOUBLE_EXPORT bool vel_chatroom_enter(int64_t room_id, const char* request_enter_data,
                                      const char* enter_info, const char* json_extension) {
  Record("vel_chatroom_enter",
         {Number(room_id), Text(request_enter_data), Text(enter_info), Text(json_extension)});
  return ReturnBool("vel_chatroom_enter", true);
}
DOUBLE_EXPORT void vel_chatroom_exit(int64_t room_id, const char* json_extension) {
  Record("vel_chatroom_exit", {Number(room_id), Text(json_extension)});
}
DOUBLE_EXPORT void vel_chatroom_send_msg(int64_t room_id, const char* msg,
                                         const char* json_extension) {
  Record("vel_chatroom_send_msg", {Number(room_id), Text(msg), Text(json_extension)});
}
DOUBLE_EXPORT void vel_chatroom_get_members_online_async(int64_t room_id, const char* query,
                                                         const char* json_extension, Cb cb,
                                                         UserData user_data) {
  // The callback and user data stay out of the argument list, so a test compares three strings,
  // for example {"7", "{}", ""} for room 7.
  Record("vel_chatroom_get_members_online_async",
         {Number(room_id), Text(query), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_chatroom_get_msg_history_online_async(int64_t room_id, const char* query,
                                                             const char* json_extension, Cb cb,
                                                             UserData user_data) {
  Record("vel_chatroom_get_msg_history_online_async",
         {Number(room_id), Text(query), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_chatroom_kick_member_async(int64_t room_id, const char* id,
                                                  const char* notify_ext,
                                                  const char* json_extension, Cb cb,
                                                  UserData user_data) {
  Record("vel_chatroom_kick_member_async",
         {Number(room_id), Text(id), Text(notify_ext), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_chatroom_update_room_info_async(int64_t room_id, const char* room_info,
                                                       bool need_notify, const char* notify_ext,
                                                       const char* json_extension, Cb cb,
                                                       UserData user_data) {
  // The flag converts to a number and is recorded as "1" or "0" at index 2, between the two texts.
  Record("vel_chatroom_update_room_info_async",
         {Number(room_id), Text(room_info), Number(need_notify), Text(notify_ext),
          Text(json_extension)},
         cb, user_data);
}
DOUBLE_EXPORT void vel_chatroom_set_proxy(int type, const char* host, int port, const char* user,
                                          const char* password) {
  // A null user or password is recorded as "(null)", so a test can tell it from an empty string.
  Record("vel_chatroom_set_proxy",
         {Number(type), Text(host), Number(port), Text(user), Text(password)});
}
// Defines a registration export. #name turns the macro argument into the recorded name, so the
// name a test looks up matches the exported symbol. Registering again adds a second record and
// does not replace the first.
#define REG_CB_EXPORT(name)                                                        \
  DOUBLE_EXPORT void name(const char* json_extension, Cb cb, UserData user_data) { \
    Record(#name, {Text(json_extension)}, cb, user_data);                          \
  }
REG_CB_EXPORT(vel_chatroom_reg_enter_cb)
REG_CB_EXPORT(vel_chatroom_reg_exit_cb)
REG_CB_EXPORT(vel_chatroom_reg_send_msg_ack_cb)
REG_CB_EXPORT(vel_chatroom_reg_receive_msg_cb)
REG_CB_EXPORT(vel_chatroom_reg_receive_notification_cb)
REG_CB_EXPORT(vel_chatroom_reg_link_condition_cb)
