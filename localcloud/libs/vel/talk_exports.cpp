// The exported instant-messaging C functions of "vel.dll".
#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/vel/talk_module.h"

using localcloud::HeapText;
using localcloud::Str;
using localcloud::TalkModule;

extern "C" {

// This registration is shared by all sends: vel_talk_send_msg itself accepts no result callback,
// just one for progress.
void VEL_CALL vel_talk_reg_ack_cb(const char* json_extension, vel_talk_ack_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_talk_reg_ack_cb");
  TalkModule::Get().RegAckCb({cb, user_data});
}

// The message goes on as JSON text and is read in TalkModule. progress_cb and user_data belong to
// this one send.
void VEL_CALL vel_talk_send_msg(const char* json_msg, const char* json_extension,
                                vel_talk_progress_cb_func progress_cb, const void* user_data) {
  TalkModule::Get().SendMsg(Str(json_msg), {progress_cb, user_data});
}

// There is no handle for a running send, so the message JSON itself has to tell TalkModule which
// one to stop.
void VEL_CALL vel_talk_stop_send_msg(const char* json_msg, const char* json_extension) {
  TalkModule::Get().StopSendMsg(Str(json_msg));
}

// Has the same callback type as vel_talk_reg_receive_msgs_cb but a slot of its own, so registering
// one does not set the other.
void VEL_CALL vel_talk_reg_receive_cb(const char* json_extension, vel_talk_receive_cb_func cb,
                                      const void* user_data) {
  localcloud::RecordRegistration("vel_talk_reg_receive_cb");
  TalkModule::Get().RegReceiveCb({cb, user_data});
}

void VEL_CALL vel_talk_reg_receive_msgs_cb(const char* json_extension, vel_talk_receive_cb_func cb,
                                           const void* user_data) {
  localcloud::RecordRegistration("vel_talk_reg_receive_msgs_cb");
  TalkModule::Get().RegReceiveMsgsCb({cb, user_data});
}

// Builds the message text and returns it at once, without a callback. It does not call SendMsg
// here; the caller passes the result to vel_talk_send_msg if it is to go out.
char* VEL_CALL vel_talk_create_retweet_msg(const char* src_msg_json, const char* client_msg_id,
                                           int retweet_to_session_type, const char* retweet_to_session_id,
                                           const char* msg_setting, int64_t timetag) {
  // CreateRetweetMsg's result is a temporary that ends with this statement, so a pointer into it
  // would dangle; HeapText provides a buffer that outlives the call. The caller gives it back
  // through vel_global_free_buf.
  return HeapText(TalkModule::Get().CreateRetweetMsg(Str(src_msg_json), Str(client_msg_id), retweet_to_session_type,
                                                     Str(retweet_to_session_id), Str(msg_setting), timetag));
}

// The standing callback for recalls. vel_talk_recall_msg takes one of the same type, but for the
// outcome of its own request.
void VEL_CALL vel_talk_reg_recall_msg_cb(const char* json_extension, vel_talk_recall_cb_func cb,
                                         const void* user_data) {
  localcloud::RecordRegistration("vel_talk_reg_recall_msg_cb");
  TalkModule::Get().RegRecallCb({cb, user_data});
}

void VEL_CALL vel_talk_recall_msg(const char* json_msg, const char* notify, const char* json_extension,
                                  vel_talk_recall_cb_func cb, const void* user_data) {
  // notify is passed as text beside the message, not merged into its JSON here.
  TalkModule::Get().RecallMsg(Str(json_msg), Str(notify), {cb, user_data});
}

// Uses the callback type of received messages, so one function can serve both; user_data is what
// can tell them apart.
void VEL_CALL vel_sysmsg_reg_sysmsg_cb(const char* json_extension, vel_talk_receive_cb_func cb,
                                       const void* user_data) {
  localcloud::RecordRegistration("vel_sysmsg_reg_sysmsg_cb");
  TalkModule::Get().RegSysmsgCb({cb, user_data});
}

// Acknowledgements of custom notifications have their own slot, apart from that of
// vel_talk_reg_ack_cb, though the callback type is the same.
void VEL_CALL vel_sysmsg_reg_custom_notification_ack_cb(const char* json_extension, vel_talk_ack_cb_func cb,
                                                        const void* user_data) {
  localcloud::RecordRegistration("vel_sysmsg_reg_custom_notification_ack_cb");
  TalkModule::Get().RegCustomAckCb({cb, user_data});
}

// Returns nothing and takes no callback; a caller who wants the outcome registers with
// vel_sysmsg_reg_custom_notification_ack_cb beforehand.
void VEL_CALL vel_sysmsg_send_custom_notification(const char* json_msg, const char* json_extension) {
  TalkModule::Get().SendCustomNotification(Str(json_msg));
}

// System messages are named by a 64-bit number, whereas the message log functions below take
// message ids as text; the two kinds cannot be swapped.
void VEL_CALL vel_sysmsg_set_status_async(int64_t msg_id, int status, const char* json_extension,
                                          vel_sysmsg_status_cb_func cb, const void* user_data) {
  TalkModule::Get().SetSysmsgStatus(msg_id, status, {cb, user_data});
}

// Shares its callback type with the status change above, so a common callback needs user_data to
// know which of the two was asked for.
void VEL_CALL vel_sysmsg_delete_async(int64_t msg_id, const char* json_extension, vel_sysmsg_status_cb_func cb,
                                      const void* user_data) {
  TalkModule::Get().DeleteSysmsg(msg_id, {cb, user_data});
}

// The log is kept by the service: the local query reads the account's whole
// log, the online one the server's copy, without the entries the client
// wrote into its own log. Server times are unique, so the end time alone
// anchors a page and the end message id adds nothing.
void VEL_CALL vel_msglog_query_msg_async(const char* account_id, int to_type, int limit_count,
                                         int64_t anchor_msg_time, const char* json_extension,
                                         vel_msglog_query_cb_func cb, const void* user_data) {
  // The literals fill the parameters that the online query takes from its caller: start time 0,
  // not reversed, not online. With a limit of 20 and an anchor of 5000, this asks for up to 20
  // entries between 0 and 5000. The two bools stand side by side, so swapping them compiles but
  // changes the query.
  TalkModule::Get().QueryMsg(Str(account_id), to_type, limit_count, 0, anchor_msg_time, false, false,
                             {cb, user_data});
}

void VEL_CALL vel_msglog_query_msg_online_async(const char* id, int to_type, int limit_count, int64_t from_time,
                                                int64_t end_time, int64_t end_msg_id, int reverse,
                                                int need_save_to_local, const char* json_extension,
                                                vel_msglog_query_cb_func cb, const void* user_data) {
  // Any nonzero reverse counts as true, so 1 and -1 ask for the same order. The final true selects
  // the online query; otherwise this is the same QueryMsg as above, with both time bounds set by
  // the caller.
  TalkModule::Get().QueryMsg(Str(id), to_type, limit_count, from_time, end_time, reverse != 0, true,
                             {cb, user_data});
}

// The conversation is named by account_id together with to_type, as in the queries; the same id
// under another type is a different conversation.
void VEL_CALL vel_msglog_batch_status_read_async(const char* account_id, int to_type, const char* json_extension,
                                                 vel_msglog_read_cb_func cb, const void* user_data) {
  TalkModule::Get().BatchStatusRead(Str(account_id), to_type, {cb, user_data});
}

// msg_id alone names the entry here, while vel_msglog_delete_async also needs the session and its
// type.
void VEL_CALL vel_msglog_set_sub_status_async(const char* msg_id, int status, const char* json_extension,
                                              vel_msglog_msg_id_cb_func cb, const void* user_data) {
  TalkModule::Get().SetSubStatus(Str(msg_id), status, {cb, user_data});
}

// talk_id is passed apart from the message JSON, so the caller states the conversation explicitly.
// The result arrives through cb.
void VEL_CALL vel_msglog_insert_msglog_async(const char* talk_id, const char* json_msg, bool need_update_session,
                                             const char* json_extension, vel_msglog_msg_id_cb_func cb,
                                             const void* user_data) {
  TalkModule::Get().InsertMsglog(Str(talk_id), Str(json_msg), {cb, user_data});
}

void VEL_CALL vel_msglog_delete_async(const char* session_id, int to_type, const char* msg_id,
                                      const char* json_extension, vel_msglog_msg_id_cb_func cb,
                                      const void* user_data) {
  // Two of the arguments are plain strings with the type between them; the order session, type,
  // message has to be kept.
  TalkModule::Get().DeleteMsglog(Str(session_id), to_type, Str(msg_id), {cb, user_data});
}

// cb reports on this receipt. Status changes in general go to the callback from
// vel_msglog_reg_status_changed_cb, which has the same type.
void VEL_CALL vel_msglog_send_receipt_async(const char* json_msg, const char* json_extension,
                                            vel_msglog_status_cb_func cb, const void* user_data) {
  TalkModule::Get().SendReceipt(Str(json_msg), {cb, user_data});
}

// Answers directly as a bool, without a callback, so a false cannot be told apart from a question
// that could not be answered.
bool VEL_CALL vel_msglog_query_be_readed(const char* json_msg, const char* json_extension) {
  return TalkModule::Get().QueryBeReaded(Str(json_msg));
}

// The counterpart for one's own receipt: it asks whether one was sent, not whether the other side
// has read the message. It answers directly in the same way.
bool VEL_CALL vel_msglog_query_receipt_sent(const char* json_msg, const char* json_extension) {
  return TalkModule::Get().QueryReceiptSent(Str(json_msg));
}

// Stays registered for later changes, so user_data has to remain valid beyond this call, as with
// the other registrations.
void VEL_CALL vel_msglog_reg_status_changed_cb(const char* json_extension, vel_msglog_status_cb_func cb,
                                               const void* user_data) {
  localcloud::RecordRegistration("vel_msglog_reg_status_changed_cb");
  TalkModule::Get().RegStatusChangedCb({cb, user_data});
}

// Here to_type comes before the id, the reverse of the message log functions.
void VEL_CALL vel_session_set_unread_count_zero_async(int to_type, const char* id, const char* json_extension,
                                                      vel_session_result_cb_func cb, const void* user_data) {
  TalkModule::Get().SetUnreadCountZero(to_type, Str(id), {cb, user_data});
}

// Unlike the other registrations here it has no json_extension, so cb is the first argument.
void VEL_CALL vel_data_sync_reg_complete_cb(vel_data_sync_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_data_sync_reg_complete_cb");
  TalkModule::Get().RegDataSyncCb({cb, user_data});
}

// The audio is described by JSON text that is passed on unparsed; the recognized text comes
// through cb, not as a return value.
void VEL_CALL vel_tool_get_audio_text_async(const char* json_audio_info, const char* json_extension,
                                            vel_audio_text_cb_func cb, const void* user_data) {
  TalkModule::Get().GetAudioText(Str(json_audio_info), {cb, user_data});
}

}  // extern "C"
