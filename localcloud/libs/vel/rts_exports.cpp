// The exported real-time session C functions of "vel.dll".
#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_rts_api.h"
#include "localcloud/libs/vel/rts_module.h"

using localcloud::RtsModule;
using localcloud::Str;

extern "C" {

// Start parses json_extension as a JSON object and sends it along with the request. The reply
// callback gets channel_type and uid back, so one callback function can tell several starts apart.
void VEL_CALL vel_rts_start(int channel_type, const char* uid, const char* json_extension, vel_rts_start_cb_func cb,
                            const void* user_data) {
  RtsModule::Get().Start(channel_type, Str(uid), Str(json_extension), {cb, user_data});
}

// There is one slot for this event: a second registration replaces the first, and a null cb
// switches the report off.
void VEL_CALL vel_rts_set_start_notify_cb_func(vel_rts_start_notify_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_rts_set_start_notify_cb_func");
  RtsModule::Get().SetStartNotify({cb, user_data});
}

void VEL_CALL vel_rts_create_conf(const char* name, const char* custom_info, const char* json_extension,
                                  vel_rts_create_cb_func cb, const void* user_data) {
  RtsModule::Get().CreateConf(Str(name), Str(custom_info), {cb, user_data});
}

// Of the extension, JoinConf uses the "data_record" flag; the session id arrives in the callback,
// not as a return value.
void VEL_CALL vel_rts_join_conf(const char* name, const char* json_extension, vel_rts_join_cb_func cb,
                                const void* user_data) {
  RtsModule::Get().JoinConf(Str(name), Str(json_extension), {cb, user_data});
}

// The answer to a start that was reported through the start notification; session_id is the one
// handed over there. "data_record" and "audio_record" are read from the extension.
void VEL_CALL vel_rts_ack(const char* session_id, int channel_type, bool accept, const char* json_extension,
                          vel_rts_ack_res_cb_func cb, const void* user_data) {
  RtsModule::Get().Ack(Str(session_id), channel_type, accept, Str(json_extension), {cb, user_data});
}

// Reports the other side's answer, whereas the callback given to vel_rts_ack reports the outcome
// of one's own.
void VEL_CALL vel_rts_set_ack_notify_cb_func(vel_rts_ack_notify_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_rts_set_ack_notify_cb_func");
  RtsModule::Get().SetAckNotify({cb, user_data});
}

void VEL_CALL vel_rts_set_sync_ack_notify_cb_func(vel_rts_sync_ack_notify_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_rts_set_sync_ack_notify_cb_func");
  RtsModule::Get().SetSyncAckNotify({cb, user_data});
}

void VEL_CALL vel_rts_set_connect_notify_cb_func(vel_rts_connect_notify_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_rts_set_connect_notify_cb_func");
  RtsModule::Get().SetConnectNotify({cb, user_data});
}

// The callback receives the event's "change" number as it came, without translation.
void VEL_CALL vel_rts_set_member_change_cb_func(vel_rts_member_change_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_rts_set_member_change_cb_func");
  RtsModule::Get().SetMemberNotify({cb, user_data});
}

// The info text is ended by its first zero byte, as it has no length parameter; binary content
// belongs in vel_rts_send_data.
void VEL_CALL vel_rts_control(const char* session_id, const char* info, const char* json_extension,
                              vel_rts_control_res_cb_func cb, const void* user_data) {
  RtsModule::Get().Control(Str(session_id), Str(info), {cb, user_data});
}

void VEL_CALL vel_rts_set_control_notify_cb_func(vel_rts_control_notify_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_rts_set_control_notify_cb_func");
  RtsModule::Get().SetControlNotify({cb, user_data});
}

void VEL_CALL vel_rts_hangup(const char* session_id, const char* json_extension, vel_rts_hangup_res_cb_func cb,
                             const void* user_data) {
  RtsModule::Get().Hangup(Str(session_id), {cb, user_data});
}

void VEL_CALL vel_rts_set_hangup_notify_cb_func(vel_rts_hangup_notify_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_rts_set_hangup_notify_cb_func");
  RtsModule::Get().SetHangupNotify({cb, user_data});
}

// Has no callback, so the caller cannot learn here whether the data went out. The bytes are copied
// before the call goes on, so the caller's buffer is free again on return.
void VEL_CALL vel_rts_send_data(const char* session_id, int channel_type, const char* data, int size,
                                const char* json_extension) {
  // Taken by length: whiteboard data may hold zero bytes.
  const std::string bytes = data && size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
  // An empty payload is still handed on. The bytes 41 00 42 with size 3 arrive as three bytes,
  // while a null pointer or a size of 0 or -1 becomes an empty string.
  RtsModule::Get().SendData(Str(session_id), channel_type, bytes, Str(json_extension));
}

// The callback gets a pointer with a size and must go by the size. The buffer lives just for the
// duration of the callback, so data needed later have to be copied there.
void VEL_CALL vel_rts_set_rec_data_cb_func(vel_rts_rec_data_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_rts_set_rec_data_cb_func");
  RtsModule::Get().SetRecDataNotify({cb, user_data});
}

}  // extern "C"
