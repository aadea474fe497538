/* The real-time session C functions of "vel.dll": one-to-one sessions
 * (start, answer, control, hang-up), named multi-party conferences (create,
 * join, leave by hang-up) and the data channel that carries whiteboard data
 * to one member or to all. Callbacks arrive on the library's own threads;
 * data arrive in the order they were sent. */
#ifndef LOCALCLOUD_VEL_RTS_API_H_
#define LOCALCLOUD_VEL_RTS_API_H_

#include "localcloud/libs/include/localcloud/vel_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// The code comes first here, while the connect notification has it third. The session id is also
// delivered here for the first time, as vel_rts_start returns nothing.
typedef void(VEL_CALL* vel_rts_start_cb_func)(int code, const char* session_id, int channel_type, const char* uid,
                                                const char* json_extension, const void* user_data);
// Has no code, because it announces a session rather than answering a request. Its session_id and
// channel_type are the values vel_rts_ack needs for the reply.
typedef void(VEL_CALL* vel_rts_start_notify_cb_func)(const char* session_id, int channel_type, const char* uid,
                                                       const char* json_extension, const void* user_data);
// Gives no session id. A creator who wants to send data gets one from vel_rts_join_cb_func after
// joining by name.
typedef void(VEL_CALL* vel_rts_create_cb_func)(int code, const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_rts_join_cb_func)(int code, const char* session_id, const char* json_extension,
                                               const void* user_data);
// Answers the caller's own vel_rts_ack and so has a code but no uid; the notification type below
// has the uid of the member and no code.
typedef void(VEL_CALL* vel_rts_ack_res_cb_func)(int code, const char* session_id, int channel_type, bool accept,
                                                  const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_rts_ack_notify_cb_func)(const char* session_id, int channel_type, bool accept,
                                                     const char* uid, const char* json_extension,
                                                     const void* user_data);
// Differs from the ack notification only in lacking uid, so the two handlers are not
// interchangeable.
typedef void(VEL_CALL* vel_rts_sync_ack_notify_cb_func)(const char* session_id, int channel_type, bool accept,
                                                          const char* json_extension, const void* user_data);
// channel_type and code are neighbouring ints, with the code second. A handler copied from the
// start callback, where the code leads, must be reordered.
typedef void(VEL_CALL* vel_rts_connect_notify_cb_func)(const char* session_id, int channel_type, int code,
                                                         const char* json_extension, const void* user_data);
// change_type tells what happened to the member in uid. It follows channel_type, also an int, so a
// swap would go unnoticed by the compiler.
typedef void(VEL_CALL* vel_rts_member_change_cb_func)(const char* session_id, int channel_type, int change_type,
                                                        const char* uid, const char* json_extension,
                                                        const void* user_data);
typedef void(VEL_CALL* vel_rts_control_res_cb_func)(int code, const char* session_id, const char* info,
                                                      const char* json_extension, const void* user_data);
// info comes before uid and both are texts; the hang-up notification has uid directly after the
// session id.
typedef void(VEL_CALL* vel_rts_control_notify_cb_func)(const char* session_id, const char* info, const char* uid,
                                                         const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_rts_hangup_res_cb_func)(int code, const char* session_id, const char* json_extension,
                                                     const void* user_data);
typedef void(VEL_CALL* vel_rts_hangup_notify_cb_func)(const char* session_id, const char* uid,
                                                        const char* json_extension, const void* user_data);
// data comes with an explicit size and should be read by it, not as a terminated text. For the
// three bytes 'A', 0, 'B' size is 3, whereas strlen would stop at 1. Copy the bytes if they are
// needed after the handler returns.
typedef void(VEL_CALL* vel_rts_rec_data_cb_func)(const char* session_id, int channel_type, const char* uid,
                                                   const char* data, int size, const char* json_extension,
                                                   const void* user_data);

// The calls for control, hang-up and data need a session id, so they have to wait until cb has
// delivered it.
VEL_CLIENT_API void VEL_CALL vel_rts_start(int channel_type, const char* uid, const char* json_extension,
                                           vel_rts_start_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_rts_set_start_notify_cb_func(vel_rts_start_notify_cb_func cb, const void* user_data);
// The conference is identified by name, which vel_rts_join_conf takes again; the two texts must
// match.
VEL_CLIENT_API void VEL_CALL vel_rts_create_conf(const char* name, const char* custom_info,
                                                 const char* json_extension, vel_rts_create_cb_func cb,
                                                 const void* user_data);
// cb supplies the session id used from here on. Leaving goes through vel_rts_hangup with that id,
// as there is no separate leave function.
VEL_CLIENT_API void VEL_CALL vel_rts_join_conf(const char* name, const char* json_extension, vel_rts_join_cb_func cb,
                                               const void* user_data);
// accept decides between taking and refusing the session, so a refusal goes through this call too
// and gets the same result callback.
VEL_CLIENT_API void VEL_CALL vel_rts_ack(const char* session_id, int channel_type, bool accept,
                                         const char* json_extension, vel_rts_ack_res_cb_func cb,
                                         const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_rts_set_ack_notify_cb_func(vel_rts_ack_notify_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_rts_set_sync_ack_notify_cb_func(vel_rts_sync_ack_notify_cb_func cb,
                                                                 const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_rts_set_connect_notify_cb_func(vel_rts_connect_notify_cb_func cb,
                                                                const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_rts_set_member_change_cb_func(vel_rts_member_change_cb_func cb,
                                                               const void* user_data);
// info is passed as text and has no size parameter, so it ends at the first zero byte. Binary
// content belongs in vel_rts_send_data.
VEL_CLIENT_API void VEL_CALL vel_rts_control(const char* session_id, const char* info, const char* json_extension,
                                             vel_rts_control_res_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_rts_set_control_notify_cb_func(vel_rts_control_notify_cb_func cb,
                                                                const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_rts_hangup(const char* session_id, const char* json_extension,
                                            vel_rts_hangup_res_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_rts_set_hangup_notify_cb_func(vel_rts_hangup_notify_cb_func cb,
                                                               const void* user_data);
/* json_extension {"uid": account} sends to that member only; empty sends to all. */
VEL_CLIENT_API void VEL_CALL vel_rts_send_data(const char* session_id, int channel_type, const char* data, int size,
                                               const char* json_extension);
// One handler gets the data of different sessions and members; session_id and uid are what
// separates them. Set it before joining or starting a session, so that early data find a handler.
VEL_CLIENT_API void VEL_CALL vel_rts_set_rec_data_cb_func(vel_rts_rec_data_cb_func cb, const void* user_data);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_RTS_API_H_
