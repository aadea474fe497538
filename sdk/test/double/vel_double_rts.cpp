// Test double of vel.dll's real-time session functions.
#include "sdk/test/double/vel_double_exports.h"

using sdk_double::Cb;
using sdk_double::Number;
using sdk_double::Record;
using sdk_double::Text;
using sdk_double::UserData;

// Session calls go into the shared recorder under the export's own name, with their arguments in
// signature order, and no session state is kept between them. A test can therefore join, answer or
// hang up in whatever order it likes, and nothing here rejects an unknown session. Results and
// notifications reach the caller when the test fires a recorded callback, including those given to
// the setters at the end, which take no extension.
DOUBLE_EXPORT void vel_rts_start(int channel_type, const char* uid, const char* json_extension,
                                 Cb cb, UserData user_data) {
  Record("vel_rts_start", {Number(channel_type), Text(uid), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_rts_create_conf(const char* name, const char* custom_info,
                                       const char* json_extension, Cb cb, UserData user_data) {
  Record("vel_rts_create_conf", {Text(name), Text(custom_info), Text(json_extension)}, cb,
         user_data);
}
DOUBLE_EXPORT void vel_rts_join_conf(const char* name, const char* json_extension, Cb cb,
                                     UserData user_data) {
  Record("vel_rts_join_conf", {Text(name), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_rts_ack(const char* session_id, int channel_type, bool accept,
                               const char* json_extension, Cb cb, UserData user_data) {
  // The flag is recorded as a number, so accepting shows as "1" and declining as "0".
  Record("vel_rts_ack", {Text(session_id), Number(channel_type), Number(accept),
                         Text(json_extension)},
         cb, user_data);
}
DOUBLE_EXPORT void vel_rts_control(const char* session_id, const char* info,
                                   const char* json_extension, Cb cb, UserData user_data) {
  Record("vel_rts_control", {Text(session_id), Text(info), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_rts_hangup(const char* session_id, const char* json_extension, Cb cb,
                                  UserData user_data) {
  Record("vel_rts_hangup", {Text(session_id), Text(json_extension)}, cb, user_data);
}
// The data is recorded with each zero byte written as "\0".
DOUBLE_EXPORT void vel_rts_send_data(const char* session_id, int channel_type, const char* data,
                                     int size, const char* json_extension) {
  // The payload may hold zero bytes, so it is copied by length instead of being read as a C
  // string.
  std::string bytes;
  // Testing data in the condition makes a null buffer, like a size of zero or less, give an empty
  // text.
  for (int i = 0; data && i < size; ++i) {
    // The three bytes 'a', zero, 'b' become the four characters a\0b.
    if (data[i] == '\0')
      bytes += "\\0";
    else
      bytes += data[i];
  }
  // The size is recorded as passed, since escaping makes the text longer than the payload.
  Record("vel_rts_send_data",
         {Text(session_id), Number(channel_type), bytes, Number(size), Text(json_extension)});
}
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_rts_set_start_notify_cb_func)
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_rts_set_ack_notify_cb_func)
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_rts_set_sync_ack_notify_cb_func)
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_rts_set_connect_notify_cb_func)
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_rts_set_member_change_cb_func)
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_rts_set_control_notify_cb_func)
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_rts_set_hangup_notify_cb_func)
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_rts_set_rec_data_cb_func)
