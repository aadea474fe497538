// Test double of "vel.dll": the exports the binding calls, each recording
// its arguments in order.
#include <cstdlib>

#include "sdk/test/double/recorder.h"

using sdk_double::Number;
using sdk_double::Record;
using sdk_double::ReturnBool;
using sdk_double::ReturnText;
using sdk_double::Text;

typedef const void* Cb;  // the C callbacks are recorded, not called, here
typedef const void* UserData;

// Global and client.
DOUBLE_EXPORT void vel_global_free_buf(void* data) {
  // Recorded before the release, because Text reads the buffer to copy it. The text itself becomes
  // the argument a test compares, so the buffer must be a zero-terminated string; a null pointer
  // is recorded as "(null)" and free ignores it.
  Record("vel_global_free_buf", {Text(static_cast<const char*>(data))});
  // Pairs with the _strdup in ReturnText: allocation and release both happen on the library's
  // side, as the caller may use a different C runtime heap.
  free(data);
}
DOUBLE_EXPORT void vel_global_set_proxy(int type, const char* host, int port, const char* user,
                                        const char* password) {
  // Texts and numbers end up in one list of strings in parameter order: type 1, host "h", port 80
  // and null credentials give {"1", "h", "80", "(null)", "(null)"}.
  Record("vel_global_set_proxy", {Number(type), Text(host), Number(port), Text(user), Text(password)});
}
DOUBLE_EXPORT bool vel_client_init(const char* app_data_dir, const char* app_install_dir,
                                   const char* json_extension) {
  Record("vel_client_init", {Text(app_data_dir), Text(app_install_dir), Text(json_extension)});
  // Success is the default, so a test needs no setup for it; any set text other than "1" gives
  // false.
  return ReturnBool("vel_client_init", true);
}
DOUBLE_EXPORT void vel_client_cleanup(const char* json_extension) {
  // The worker has to end before the library is unloaded, or its thread would run code that is
  // gone. A callback on the worker must not call this export, since the thread would then try to
  // join itself.
  sdk_double::StopWorker();
  Record("vel_client_cleanup", {Text(json_extension)});
}
DOUBLE_EXPORT void vel_client_login(const char* app_key, const char* account, const char* token,
                                    const char* json_extension, Cb cb, UserData user_data) {
  // The login stays pending for as long as the test likes: no result arrives until it fires this
  // callback with this user data.
  Record("vel_client_login", {Text(app_key), Text(account), Text(token), Text(json_extension)}, cb,
         user_data);
}
DOUBLE_EXPORT void vel_client_relogin(const char* json_extension) {
  // There is no callback parameter, so the defaults of Record store null for both addresses.
  Record("vel_client_relogin", {Text(json_extension)});
}
DOUBLE_EXPORT void vel_client_logout(int logout_type, const char* json_extension, Cb cb,
                                     UserData user_data) {
  // The callback is not among the arguments: a logout_type of 2 with an empty extension is
  // compared as {"2", ""}.
  Record("vel_client_logout", {Number(logout_type), Text(json_extension)}, cb, user_data);
}
// Shared by exports whose parameters are just the extension, a callback and its user data. The
// macro argument is both the symbol and the logged name, so a call cannot be logged under another
// export's name.
#define REG_CB_EXPORT(name)                                                        \
  DOUBLE_EXPORT void name(const char* json_extension, Cb cb, UserData user_data) { \
    Record(#name, {Text(json_extension)}, cb, user_data);                          \
  }
// Repeated registrations pile up in the log, so a test takes the last record to get the newest
// callback. vel_client_get_multiport_push_config is in this list because its parameters have the
// same shape.
REG_CB_EXPORT(vel_client_reg_auto_relogin_cb)
REG_CB_EXPORT(vel_client_reg_kickout_cb)
REG_CB_EXPORT(vel_client_reg_disconnect_cb)
REG_CB_EXPORT(vel_client_reg_multispot_login_notify_cb)
REG_CB_EXPORT(vel_client_reg_kickout_other_client_cb)
REG_CB_EXPORT(vel_client_reg_sync_multiport_push_config_cb)
REG_CB_EXPORT(vel_client_get_multiport_push_config)
DOUBLE_EXPORT void vel_client_set_multiport_push_config(const char* switch_content,
                                                        const char* json_extension, Cb cb,
                                                        UserData user_data) {
  // The content goes first and the extension second, as in the signature; swapping them would
  // break tests that compare the whole list.
  Record("vel_client_set_multiport_push_config", {Text(switch_content), Text(json_extension)}, cb,
         user_data);
}

// Friends.
REG_CB_EXPORT(vel_friend_reg_changed_cb)
DOUBLE_EXPORT void vel_friend_request(const char* accid, int verify_type, const char* msg,
                                      const char* json_extension, Cb cb, UserData user_data) {
  // verify_type lies between the texts at index 1. Its range is not checked, so an unexpected
  // value is recorded like any other.
  Record("vel_friend_request", {Text(accid), Number(verify_type), Text(msg), Text(json_extension)},
         cb, user_data);
}
DOUBLE_EXPORT void vel_friend_delete(const char* accid, const char* json_extension, Cb cb,
                                     UserData user_data) {
  // Nothing is remembered about friends: a deletion does not change what a later
  // vel_friend_get_profile does, and the test decides what each callback reports.
  Record("vel_friend_delete", {Text(accid), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_friend_update(const char* friend_json, const char* json_extension, Cb cb,
                                     UserData user_data) {
  // The JSON is recorded character for character and not parsed, so a test that compares it
  // depends on the key order and spacing the caller wrote.
  Record("vel_friend_update", {Text(friend_json), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_friend_get_profile(const char* accid, const char* json_extension, Cb cb,
                                          UserData user_data) {
  Record("vel_friend_get_profile", {Text(accid), Text(json_extension)}, cb, user_data);
}

// Teams. Most take texts only, then the extension, callback and user data.
#define TEXTS1_EXPORT(name)                                                                    \
  DOUBLE_EXPORT void name(const char* a, const char* json_extension, Cb cb, UserData user_data) { \
    Record(#name, {Text(a), Text(json_extension)}, cb, user_data);                             \
  }
// With two texts in front, the extension is at index 2, against 1 in the one-text form and 3 in
// the three-text form.
#define TEXTS2_EXPORT(name)                                                             \
  DOUBLE_EXPORT void name(const char* a, const char* b, const char* json_extension, Cb cb, \
                          UserData user_data) {                                        \
    Record(#name, {Text(a), Text(b), Text(json_extension)}, cb, user_data);            \
  }
// An export fits here if it takes exactly three texts, the extension, the callback and the user
// data; one with a flag or number needs its own body, as vel_team_transfer_team_async has. C
// symbols carry no parameter types, so an export made with the wrong macro would still be found by
// name but would misread its arguments.
#define TEXTS3_EXPORT(name)                                                              \
  DOUBLE_EXPORT void name(const char* a, const char* b, const char* c,                    \
                          const char* json_extension, Cb cb, UserData user_data) {        \
    Record(#name, {Text(a), Text(b), Text(c), Text(json_extension)}, cb, user_data);      \
  }
// No team state stands behind these exports: creating a team does not make it appear in a later
// query, and events arrive when the test fires the registered callback.
REG_CB_EXPORT(vel_team_reg_team_event_cb)
TEXTS3_EXPORT(vel_team_create_team_async)
TEXTS3_EXPORT(vel_team_invite_async)
TEXTS2_EXPORT(vel_team_kick_async)
TEXTS1_EXPORT(vel_team_leave_async)
TEXTS1_EXPORT(vel_team_dismiss_async)
TEXTS2_EXPORT(vel_team_update_team_info_async)
TEXTS2_EXPORT(vel_team_pass_join_apply_async)
TEXTS3_EXPORT(vel_team_reject_join_apply_async)
TEXTS2_EXPORT(vel_team_add_managers_async)
TEXTS2_EXPORT(vel_team_remove_managers_async)
DOUBLE_EXPORT void vel_team_transfer_team_async(const char* tid, const char* new_owner,
                                                bool is_leave, const char* json_extension, Cb cb,
                                                UserData user_data) {
  // is_leave becomes "1" or "0" at index 2, so a transfer of t1 to u2 without leaving starts with
  // {"t1", "u2", "0"}.
  Record("vel_team_transfer_team_async",
         {Text(tid), Text(new_owner), Number(is_leave), Text(json_extension)}, cb, user_data);
}
TEXTS1_EXPORT(vel_team_update_my_property_async)
TEXTS1_EXPORT(vel_team_update_other_nick_async)
TEXTS2_EXPORT(vel_team_accept_invitation_async)
TEXTS3_EXPORT(vel_team_reject_invitation_async)
REG_CB_EXPORT(vel_team_query_all_my_teams_info_async)
DOUBLE_EXPORT void vel_team_query_team_members_async(const char* tid, bool include_user_info,
                                                     const char* json_extension, Cb cb,
                                                     UserData user_data) {
  // The flag comes before the extension, which is therefore at index 2 although the export takes a
  // single text of its own.
  Record("vel_team_query_team_members_async",
         {Text(tid), Number(include_user_info), Text(json_extension)}, cb, user_data);
}
TEXTS2_EXPORT(vel_team_query_team_member_async)
DOUBLE_EXPORT char* vel_team_query_team_member_block(const char* tid, const char* accid) {
  // The answer is the return value here, so no callback is recorded and the test must set the text
  // up before the call.
  Record("vel_team_query_team_member_block", {Text(tid), Text(accid)});
  // Null unless the test has set a text. The caller owns the copy and gives it back through
  // vel_global_free_buf, which adds a record of its own.
  return ReturnText("vel_team_query_team_member_block");
}
TEXTS1_EXPORT(vel_team_query_team_info_async)
TEXTS1_EXPORT(vel_team_query_team_info_online_async)
DOUBLE_EXPORT void vel_team_mute_member_async(const char* tid, const char* member_id,
                                              bool set_mute, const char* json_extension, Cb cb,
                                              UserData user_data) {
  // Muting and unmuting leave the same kind of record; the third argument tells them apart as "1"
  // and "0".
  Record("vel_team_mute_member_async",
         {Text(tid), Text(member_id), Number(set_mute), Text(json_extension)}, cb, user_data);
}

// Message log.
DOUBLE_EXPORT void vel_msglog_query_msg_async(const char* account_id, int to_type,
                                              int limit_count, int64_t anchor_msg_time,
                                              const char* json_extension, Cb cb,
                                              UserData user_data) {
  // The time is passed on as 64 bits, so a value such as 1500000000000, too large for an int, is
  // recorded whole.
  Record("vel_msglog_query_msg_async",
         {Text(account_id), Number(to_type), Number(limit_count), Number(anchor_msg_time),
          Text(json_extension)},
         cb, user_data);
}
DOUBLE_EXPORT void vel_msglog_query_msg_online_async(const char* id, int to_type, int limit_count,
                                                     int64_t from_time, int64_t end_time,
                                                     int64_t end_msg_id, int reverse,
                                                     int need_save_to_local,
                                                     const char* json_extension, Cb cb,
                                                     UserData user_data) {
  // Makes nine arguments, with the numbers at indexes 1 to 7. reverse and need_save_to_local are
  // ints and are recorded as passed: a 2 stays "2", where a bool would turn it into "1".
  Record("vel_msglog_query_msg_online_async",
         {Text(id), Number(to_type), Number(limit_count), Number(from_time), Number(end_time),
          Number(end_msg_id), Number(reverse), Number(need_save_to_local), Text(json_extension)},
         cb, user_data);
}
DOUBLE_EXPORT void vel_msglog_batch_status_read_async(const char* account_id, int to_type,
                                                      const char* json_extension, Cb cb,
                                                      UserData user_data) {
  // There is no message store, so this changes no later answer, not even that of
  // vel_msglog_query_be_readed.
  Record("vel_msglog_batch_status_read_async",
         {Text(account_id), Number(to_type), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_msglog_set_sub_status_async(const char* msg_id, int status,
                                                   const char* json_extension, Cb cb,
                                                   UserData user_data) {
  Record("vel_msglog_set_sub_status_async", {Text(msg_id), Number(status), Text(json_extension)},
         cb, user_data);
}
DOUBLE_EXPORT void vel_msglog_insert_msglog_async(const char* talk_id, const char* json_msg,
                                                  bool need_update_session,
                                                  const char* json_extension, Cb cb,
                                                  UserData user_data) {
  // The bool converts to an integer on its way into Number, so a test has to expect "1" or "0" and
  // not "true" or "false".
  Record("vel_msglog_insert_msglog_async",
         {Text(talk_id), Text(json_msg), Number(need_update_session), Text(json_extension)}, cb,
         user_data);
}
DOUBLE_EXPORT void vel_msglog_delete_async(const char* session_id, int to_type,
                                           const char* msg_id, const char* json_extension, Cb cb,
                                           UserData user_data) {
  // to_type keeps its place between the two ids, so the message id is at index 2 and the extension
  // at 3.
  Record("vel_msglog_delete_async",
         {Text(session_id), Number(to_type), Text(msg_id), Text(json_extension)}, cb, user_data);
}
TEXTS1_EXPORT(vel_msglog_send_receipt_async)
DOUBLE_EXPORT bool vel_msglog_query_be_readed(const char* json_msg, const char* json_extension) {
  Record("vel_msglog_query_be_readed", {Text(json_msg), Text(json_extension)});
  // The default is false, unlike that of vel_client_init, so a test that wants a true answer has
  // to set "1".
  return ReturnBool("vel_msglog_query_be_readed", false);
}
DOUBLE_EXPORT bool vel_msglog_query_receipt_sent(const char* json_msg,
                                                 const char* json_extension) {
  Record("vel_msglog_query_receipt_sent", {Text(json_msg), Text(json_extension)});
  // Looked up under its own name: an answer set for vel_msglog_query_be_readed has no effect here.
  return ReturnBool("vel_msglog_query_receipt_sent", false);
}
// A status change does not follow from the msglog calls above; it arrives when the test fires the
// callback recorded here.
REG_CB_EXPORT(vel_msglog_reg_status_changed_cb)

// Tools.
#define TEXT_TOOL_EXPORT(name)              \
  DOUBLE_EXPORT char* name(const char* a) { \
    Record(#name, {Text(a)});               \
    return ReturnText(#name);               \
  }
#define TEXT_TOOL0_EXPORT(name) \
  DOUBLE_EXPORT char* name() {  \
    Record(#name, {});          \
    return ReturnText(#name);   \
  }
TEXT_TOOL_EXPORT(vel_tool_get_user_appdata_dir)
TEXT_TOOL0_EXPORT(vel_tool_get_local_appdata_dir)
TEXT_TOOL_EXPORT(vel_tool_get_md5)
TEXT_TOOL_EXPORT(vel_tool_get_file_md5)
TEXT_TOOL0_EXPORT(vel_tool_get_uuid)
TEXTS1_EXPORT(vel_tool_get_audio_text_async)
