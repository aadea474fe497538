/* The C functions of "vel_chatroom.dll". Every callback arrives on one of the
 * library's own threads (one per entered room); texts are UTF-8. */
#ifndef LOCALCLOUD_VEL_CHATROOM_API_H_
#define LOCALCLOUD_VEL_CHATROOM_API_H_

#include <stdbool.h>
#include <stdint.h>

#ifdef VEL_CHATROOM_BUILDING
// These macros are separate from those in vel_api.h, which this header does not include.
// VEL_CLIENT_BUILDING therefore has no effect here, and a program using both DLLs gets each import
// form independently.
#define VEL_CHATROOM_API __declspec(dllexport)
#else
#define VEL_CHATROOM_API __declspec(dllimport)
#endif
// Handlers must be declared with this macro too; the function-pointer types below include it.
#define VEL_CHATROOM_CALL __cdecl

#ifdef __cplusplus
extern "C" {
#endif

// step comes before error_code and both are int, so a handler that swaps them still compiles.
// Since there is a step, an error_code of one call has to be read together with it, not as the
// answer to the whole entry.
typedef void(VEL_CHATROOM_CALL* vel_chatroom_enter_cb_func)(int64_t room_id, int step, int error_code,
                                                             const char* result, const char* json_extension,
                                                             const void* user_data);
// Here error_code comes first and exit_reason second, the reverse of where the enter callback puts
// its code. Callbacks for two rooms can run at the same time on their two threads, so state shared
// between rooms needs a lock.
typedef void(VEL_CHATROOM_CALL* vel_chatroom_exit_cb_func)(int64_t room_id, int error_code, int exit_reason,
                                                            const char* json_extension, const void* user_data);
// The only callback type for a sent message. It names the room but has no parameter of its own for
// the message, so matching an answer to a message depends on what result contains.
typedef void(VEL_CHATROOM_CALL* vel_chatroom_send_msg_ack_cb_func)(int64_t room_id, int error_code,
                                                                    const char* result, const char* json_extension,
                                                                    const void* user_data);
// Has the same parameter list as the notification type below. The compiler accepts either handler
// in either registration, so a mix-up shows only at run time.
typedef void(VEL_CHATROOM_CALL* vel_chatroom_receive_msg_cb_func)(int64_t room_id, const char* content,
                                                                   const char* json_extension, const void* user_data);
typedef void(VEL_CHATROOM_CALL* vel_chatroom_receive_notification_cb_func)(int64_t room_id, const char* content,
                                                                            const char* json_extension,
                                                                            const void* user_data);
typedef void(VEL_CHATROOM_CALL* vel_chatroom_link_condition_cb_func)(int64_t room_id, int condition,
                                                                      const char* json_extension,
                                                                      const void* user_data);
// Shared by the member query and the history query. The parameters do not say which of the two is
// being answered; use separate handlers or a user_data that tells them apart.
typedef void(VEL_CHATROOM_CALL* vel_chatroom_query_cb_func)(int64_t room_id, int error_code, const char* result,
                                                             const char* json_extension, const void* user_data);
// Used by kick and room update, which have no data to return: error_code is the whole outcome,
// apart from json_extension.
typedef void(VEL_CHATROOM_CALL* vel_chatroom_result_cb_func)(int64_t room_id, int error_code,
                                                              const char* json_extension, const void* user_data);

// Unlike vel_client_init it takes no folders, and it reports its result directly through the bool.
VEL_CHATROOM_API bool VEL_CHATROOM_CALL vel_chatroom_init(const char* json_extension);
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_cleanup(const char* json_extension);
// The bool is only the immediate answer; the course of the entry arrives through the callback
// given to vel_chatroom_reg_enter_cb. This call takes no callback, so register that one first or
// its reports can be missed. request_enter_data is text, the form in which
// vel_plugin_enter_cb_func delivers its result.
VEL_CHATROOM_API bool VEL_CHATROOM_CALL vel_chatroom_enter(int64_t room_id, const char* request_enter_data,
                                                           const char* enter_info, const char* json_extension);
// Returns nothing and takes no callback; the exit is reported through vel_chatroom_reg_exit_cb,
// which also carries the reason.
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_exit(int64_t room_id, const char* json_extension);
// The acknowledgement goes to the handler registered with vel_chatroom_reg_send_msg_ack_cb, not to
// this call. Room ids are 64-bit: kept in a long, which has 32 bits on Windows, 4294967301 would
// become 5 and address another room.
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_send_msg(int64_t room_id, const char* msg,
                                                              const char* json_extension);
// cb and user_data belong to this one request, unlike the registered handlers, so each query can
// carry its own context.
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_get_members_online_async(int64_t room_id,
                                                                              const char* parameters_json,
                                                                              const char* json_extension,
                                                                              vel_chatroom_query_cb_func cb,
                                                                              const void* user_data);
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_get_msg_history_online_async(int64_t room_id,
                                                                                  const char* parameters_json,
                                                                                  const char* json_extension,
                                                                                  vel_chatroom_query_cb_func cb,
                                                                                  const void* user_data);
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_kick_member_async(int64_t room_id, const char* id,
                                                                       const char* notify_ext,
                                                                       const char* json_extension,
                                                                       vel_chatroom_result_cb_func cb,
                                                                       const void* user_data);
// need_notify sits between two texts, and a pointer converts silently to bool in C++. Dropping or
// shifting an argument can thus change the flag instead of being caught there.
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_update_room_info_async(int64_t room_id, const char* room_info_json,
                                                                            bool need_notify, const char* notify_ext,
                                                                            const char* json_extension,
                                                                            vel_chatroom_result_cb_func cb,
                                                                            const void* user_data);
// Same parameters as vel_global_set_proxy, but exported by this DLL. The port stands between host
// and user, not at the end.
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_set_proxy(int type, const char* host, int port, const char* user,
                                                               const char* password);
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_reg_enter_cb(const char* json_extension,
                                                                  vel_chatroom_enter_cb_func cb,
                                                                  const void* user_data);
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_reg_exit_cb(const char* json_extension,
                                                                 vel_chatroom_exit_cb_func cb, const void* user_data);
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_reg_send_msg_ack_cb(const char* json_extension,
                                                                         vel_chatroom_send_msg_ack_cb_func cb,
                                                                         const void* user_data);
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_reg_receive_msg_cb(const char* json_extension,
                                                                        vel_chatroom_receive_msg_cb_func cb,
                                                                        const void* user_data);
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_reg_receive_notification_cb(
    const char* json_extension, vel_chatroom_receive_notification_cb_func cb, const void* user_data);
VEL_CHATROOM_API void VEL_CHATROOM_CALL vel_chatroom_reg_link_condition_cb(const char* json_extension,
                                                                           vel_chatroom_link_condition_cb_func cb,
                                                                           const void* user_data);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_CHATROOM_API_H_
