// Test double of vel.dll's talk, system-message, session, data-sync and
// chat-room plugin functions.
#include "sdk/test/double/vel_double_exports.h"

using sdk_double::Cb;
using sdk_double::Number;
using sdk_double::Record;
using sdk_double::ReturnText;
using sdk_double::Text;
using sdk_double::UserData;

// Talk.
DOUBLE_REG_CB_EXPORT(vel_talk_reg_ack_cb)
DOUBLE_REG_CB_EXPORT(vel_talk_reg_receive_cb)
DOUBLE_REG_CB_EXPORT(vel_talk_reg_receive_msgs_cb)
DOUBLE_REG_CB_EXPORT(vel_talk_reg_recall_msg_cb)
DOUBLE_EXPORT void vel_talk_send_msg(const char* json_msg, const char* json_extension, Cb cb,
                                     UserData user_data) {
  // The message is recorded as the exact text received and is not parsed, so a test compares it
  // character by character, key order included.
  Record("vel_talk_send_msg", {Text(json_msg), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_talk_stop_send_msg(const char* json_msg, const char* json_extension) {
  // Stopping a send takes no callback, so the record has none for a test to fire.
  Record("vel_talk_stop_send_msg", {Text(json_msg), Text(json_extension)});
}
DOUBLE_EXPORT char* vel_talk_create_retweet_msg(const char* src_msg_json,
                                                const char* client_msg_id, int to_type,
                                                const char* to_id, const char* msg_setting,
                                                int64_t timetag) {
  // Several neighbours share the type const char*, so swapping two of them would still compile;
  // the fixed positions in the record reveal it. The target type is at index 2, its id at index 3
  // and the time tag at index 5.
  Record("vel_talk_create_retweet_msg", {Text(src_msg_json), Text(client_msg_id), Number(to_type),
                                         Text(to_id), Text(msg_setting), Number(timetag)});
  // The new message is not built from the source message: the reply is whatever text is held under
  // this name. The caller must free it.
  return ReturnText("vel_talk_create_retweet_msg");
}
DOUBLE_EXPORT void vel_talk_recall_msg(const char* json_msg, const char* notify,
                                       const char* json_extension, Cb cb, UserData user_data) {
  // The notify text sits at index 1, between the message and the extension.
  Record("vel_talk_recall_msg", {Text(json_msg), Text(notify), Text(json_extension)}, cb,
         user_data);
}

// System messages.
DOUBLE_REG_CB_EXPORT(vel_sysmsg_reg_sysmsg_cb)
DOUBLE_REG_CB_EXPORT(vel_sysmsg_reg_custom_notification_ack_cb)
DOUBLE_EXPORT void vel_sysmsg_send_custom_notification(const char* json_msg,
                                                       const char* json_extension) {
  // There is no result callback here; the acknowledgement has its own registration above.
  Record("vel_sysmsg_send_custom_notification", {Text(json_msg), Text(json_extension)});
}
DOUBLE_EXPORT void vel_sysmsg_set_status_async(int64_t msg_id, int status,
                                               const char* json_extension, Cb cb,
                                               UserData user_data) {
  // The id is 64 bits wide and recorded whole: 4294967297 stays "4294967297", where a wrapper that
  // cut it to 32 bits would leave "1".
  Record("vel_sysmsg_set_status_async", {Number(msg_id), Number(status), Text(json_extension)}, cb,
         user_data);
}
DOUBLE_EXPORT void vel_sysmsg_delete_async(int64_t msg_id, const char* json_extension, Cb cb,
                                           UserData user_data) {
  // No message is looked up or removed, so deleting the same id twice simply records two calls.
  Record("vel_sysmsg_delete_async", {Number(msg_id), Text(json_extension)}, cb, user_data);
}

// Sessions, data sync and the chat-room plugin.
DOUBLE_EXPORT void vel_session_set_unread_count_zero_async(int to_type, const char* id,
                                                           const char* json_extension, Cb cb,
                                                           UserData user_data) {
  // The type comes before the id, because the two together name the session.
  Record("vel_session_set_unread_count_zero_async",
         {Number(to_type), Text(id), Text(json_extension)}, cb, user_data);
}
// This registration has no extension, so its argument list is empty and only the callback pair
// identifies it.
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_data_sync_reg_complete_cb)
DOUBLE_EXPORT void vel_plugin_chatroom_request_enter_async(int64_t room_id,
                                                           const char* json_extension, Cb cb,
                                                           UserData user_data) {
  // Entering gives no immediate answer; the caller learns the outcome when the test fires this
  // callback.
  Record("vel_plugin_chatroom_request_enter_async", {Number(room_id), Text(json_extension)}, cb,
         user_data);
}
