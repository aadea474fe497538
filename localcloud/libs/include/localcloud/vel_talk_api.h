/* The instant-messaging C functions of "vel.dll": talk, system messages and
 * custom notifications, the message log, sessions and data sync. Texts are
 * UTF-8 JSON; callbacks arrive on the library's own threads. */
#ifndef LOCALCLOUD_VEL_TALK_API_H_
#define LOCALCLOUD_VEL_TALK_API_H_

#include "localcloud/libs/include/localcloud/vel_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// Used for the acknowledgements of messages and of custom notifications. It has neither a code nor
// a json_extension, so the outcome must be read from result.
typedef void(VEL_CALL* vel_talk_ack_cb_func)(const char* result, const void* user_data);
// Three registrations take this type: single messages, message batches and system messages. The
// type does not show which form content has, so each needs a handler that parses its own form.
typedef void(VEL_CALL* vel_talk_receive_cb_func)(const char* content, const char* json_extension,
                                                   const void* user_data);
// Both sizes are 64-bit. For 3000000000 of 4000000000 bytes, uploaded_size * 100 / total_size
// gives 75, while either size would overflow a 32-bit int. Test total_size for zero before
// dividing.
typedef void(VEL_CALL* vel_talk_progress_cb_func)(int64_t uploaded_size, int64_t total_size,
                                                    const char* json_extension, const void* user_data);
// Serves both the answer to the caller's own recall and the registered recall callback. With one
// handler for both, user_data has to mark the difference.
typedef void(VEL_CALL* vel_talk_recall_cb_func)(int rescode, const char* result, const char* json_extension,
                                                  const void* user_data);
// Follows a status change or a deletion and brings the unread count along, so a display can take
// the new number from here without another query.
typedef void(VEL_CALL* vel_sysmsg_status_cb_func)(int rescode, int64_t msg_id, int unread_count,
                                                    const char* json_extension, const void* user_data);
// Shared by the local and the online history query. id and to_type name the conversation, which
// lets a handler sort answers when several queries are open.
typedef void(VEL_CALL* vel_msglog_query_cb_func)(int res_code, const char* id, int to_type, const char* result,
                                                   const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_msglog_read_cb_func)(int res_code, const char* id, int to_type,
                                                  const char* json_extension, const void* user_data);
// Names one message, so setting a sub-status, inserting and deleting share it. It does not name
// the conversation or the operation.
typedef void(VEL_CALL* vel_msglog_msg_id_cb_func)(int res_code, const char* msg_id, const char* json_extension,
                                                    const void* user_data);
typedef void(VEL_CALL* vel_msglog_status_cb_func)(int res_code, const char* result, const char* json_extension,
                                                    const void* user_data);
// The unread count is passed next to result as a number of its own, so it need not be parsed from
// the text.
typedef void(VEL_CALL* vel_session_result_cb_func)(int rescode, const char* result, int unread_count,
                                                     const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_data_sync_cb_func)(int sync_type, int status, const char* info, const void* user_data);

/* Talk. */
VEL_CLIENT_API void VEL_CALL vel_talk_reg_ack_cb(const char* json_extension, vel_talk_ack_cb_func cb,
                                                 const void* user_data);
// progress_cb and its user_data cover only the upload progress. The result of sending goes to the
// handler from vel_talk_reg_ack_cb, which should be registered before the first message is sent.
VEL_CLIENT_API void VEL_CALL vel_talk_send_msg(const char* json_msg, const char* json_extension,
                                               vel_talk_progress_cb_func progress_cb, const void* user_data);
// Returns nothing, so the caller cannot tell from this call whether the message was stopped in
// time.
VEL_CLIENT_API void VEL_CALL vel_talk_stop_send_msg(const char* json_msg, const char* json_extension);
VEL_CLIENT_API void VEL_CALL vel_talk_reg_receive_cb(const char* json_extension, vel_talk_receive_cb_func cb,
                                                     const void* user_data);
// Registered separately from the single-message callback though the type is the same; a client
// that wants both forms registers twice.
VEL_CLIENT_API void VEL_CALL vel_talk_reg_receive_msgs_cb(const char* json_extension, vel_talk_receive_cb_func cb,
                                                          const void* user_data);
// Works synchronously and hands back the new message as text; it takes no callback, and sending is
// a separate step through vel_talk_send_msg. Give the text back with vel_global_free_buf once it
// is no longer needed.
VEL_CLIENT_API char* VEL_CALL vel_talk_create_retweet_msg(const char* src_msg_json, const char* client_msg_id,
                                                          int retweet_to_session_type,
                                                          const char* retweet_to_session_id,
                                                          const char* msg_setting, int64_t timetag);
VEL_CLIENT_API void VEL_CALL vel_talk_reg_recall_msg_cb(const char* json_extension, vel_talk_recall_cb_func cb,
                                                        const void* user_data);
// notify stands between the message and json_extension. All three are texts, so an exchanged pair
// compiles without a warning.
VEL_CLIENT_API void VEL_CALL vel_talk_recall_msg(const char* json_msg, const char* notify,
                                                 const char* json_extension, vel_talk_recall_cb_func cb,
                                                 const void* user_data);

/* System messages. */
VEL_CLIENT_API void VEL_CALL vel_sysmsg_reg_sysmsg_cb(const char* json_extension, vel_talk_receive_cb_func cb,
                                                      const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_sysmsg_reg_custom_notification_ack_cb(const char* json_extension,
                                                                       vel_talk_ack_cb_func cb,
                                                                       const void* user_data);
// Has no callback parameter; the answer comes through vel_sysmsg_reg_custom_notification_ack_cb.
VEL_CLIENT_API void VEL_CALL vel_sysmsg_send_custom_notification(const char* json_msg, const char* json_extension);
// msg_id is a 64-bit number here, while the message-log functions identify a message by text. The
// two kinds of id cannot be exchanged.
VEL_CLIENT_API void VEL_CALL vel_sysmsg_set_status_async(int64_t msg_id, int status, const char* json_extension,
                                                         vel_sysmsg_status_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_sysmsg_delete_async(int64_t msg_id, const char* json_extension,
                                                     vel_sysmsg_status_cb_func cb, const void* user_data);

/* Message log. */
VEL_CLIENT_API void VEL_CALL vel_msglog_query_msg_async(const char* account_id, int to_type, int limit_count,
                                                        int64_t anchor_msg_time, const char* json_extension,
                                                        vel_msglog_query_cb_func cb, const void* user_data);
// from_time, end_time and end_msg_id are three neighbouring 64-bit integers, so a wrong order goes
// unnoticed. reverse and need_save_to_local are int flags; a bool passed for them arrives as 0 or
// 1.
VEL_CLIENT_API void VEL_CALL vel_msglog_query_msg_online_async(const char* id, int to_type, int limit_count,
                                                               int64_t from_time, int64_t end_time,
                                                               int64_t end_msg_id, int reverse,
                                                               int need_save_to_local, const char* json_extension,
                                                               vel_msglog_query_cb_func cb, const void* user_data);
// Addresses a whole conversation by account and type; no message id is given, and the callback
// names only the conversation.
VEL_CLIENT_API void VEL_CALL vel_msglog_batch_status_read_async(const char* account_id, int to_type,
                                                                const char* json_extension,
                                                                vel_msglog_read_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_msglog_set_sub_status_async(const char* msg_id, int status,
                                                             const char* json_extension,
                                                             vel_msglog_msg_id_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_msglog_insert_msglog_async(const char* talk_id, const char* json_msg,
                                                            bool need_update_session, const char* json_extension,
                                                            vel_msglog_msg_id_cb_func cb, const void* user_data);
// to_type stands between the two ids, so the conversation id comes first and the message id third.
// Both are texts and would be accepted the other way round.
VEL_CLIENT_API void VEL_CALL vel_msglog_delete_async(const char* session_id, int to_type, const char* msg_id,
                                                     const char* json_extension, vel_msglog_msg_id_cb_func cb,
                                                     const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_msglog_send_receipt_async(const char* json_msg, const char* json_extension,
                                                           vel_msglog_status_cb_func cb, const void* user_data);
// Answers at once through the return value, without a callback. The bool has no room for an error
// code, so false cannot be told apart from a failed lookup.
VEL_CLIENT_API bool VEL_CALL vel_msglog_query_be_readed(const char* json_msg, const char* json_extension);
VEL_CLIENT_API bool VEL_CALL vel_msglog_query_receipt_sent(const char* json_msg, const char* json_extension);
// Uses the same type as the result of vel_msglog_send_receipt_async, but registers a standing
// handler instead of one for a single request.
VEL_CLIENT_API void VEL_CALL vel_msglog_reg_status_changed_cb(const char* json_extension,
                                                              vel_msglog_status_cb_func cb, const void* user_data);

/* Sessions and data sync. */
VEL_CLIENT_API void VEL_CALL vel_session_set_unread_count_zero_async(int to_type, const char* id,
                                                                     const char* json_extension,
                                                                     vel_session_result_cb_func cb,
                                                                     const void* user_data);
// Takes no json_extension, unlike the other registrations in this header. A handler receives
// sync_type and status as neighbouring ints, in that order.
VEL_CLIENT_API void VEL_CALL vel_data_sync_reg_complete_cb(vel_data_sync_cb_func cb, const void* user_data);

/* Speech recognition of an uploaded voice message: {"mime", "samp", "url", "dur"}. */
VEL_CLIENT_API void VEL_CALL vel_tool_get_audio_text_async(const char* json_audio_info, const char* json_extension,
                                                           vel_audio_text_cb_func cb, const void* user_data);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_TALK_API_H_
