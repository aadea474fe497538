/* The C functions of "vel.dll" that the client calls: client and login,
 * global functions, tools and the chat-room plugin. Texts are UTF-8; texts
 * returned by synchronous functions belong to the library and are given back
 * with vel_global_free_buf. Callbacks arrive on the library's own threads. */
#ifndef LOCALCLOUD_VEL_API_H_
#define LOCALCLOUD_VEL_API_H_

#include <stdbool.h>
#include <stdint.h>

#ifdef VEL_CLIENT_BUILDING
// Only the library's own build defines VEL_CLIENT_BUILDING. Code that calls the library must leave
// it undefined, or the declarations below turn into exports of the caller's own module instead of
// imports from the DLL.
#define VEL_CLIENT_API __declspec(dllexport)
#else
#define VEL_CLIENT_API __declspec(dllimport)
#endif
// The convention is part of the type of each callback and function here, and of the headers that
// include this one. On 32-bit x86 a __cdecl caller removes the arguments itself, so a handler
// forced through a cast from __stdcall would leave the stack pointer wrong after the call.
#define VEL_CALL __cdecl

#ifdef __cplusplus
extern "C" {
#endif

// Login, logout and the client event registrations share this type. It has no code parameter, so
// success or failure can only be read from json_result, and nothing tells which registration
// fired: a handler used for several of them needs a different user_data for each.
typedef void(VEL_CALL* vel_json_cb_func)(const char* json_result, const void* user_data);
typedef void(VEL_CALL* vel_push_config_cb_func)(int rescode, const char* content, const char* json_extension,
                                                  const void* user_data);
typedef void(VEL_CALL* vel_audio_text_cb_func)(int rescode, const char* text, const char* json_extension,
                                                 const void* user_data);
// Carries no room id, unlike the callbacks in vel_chatroom_api.h. A caller with requests open for
// two rooms has to pass the id through user_data to tell the answers apart.
typedef void(VEL_CALL* vel_plugin_enter_cb_func)(int error_code, const char* result, const char* json_extension,
                                                   const void* user_data);

/* Client. */
VEL_CLIENT_API bool VEL_CALL vel_client_init(const char* app_data_dir, const char* app_install_dir,
                                             const char* json_extension);
VEL_CLIENT_API void VEL_CALL vel_client_cleanup(const char* json_extension);
// The call returns nothing, so the outcome is known only inside cb. user_data is a bare pointer
// with no release hook: what it points to must stay alive until the callback has run, and a
// handler that changes it must cast the const away.
VEL_CLIENT_API void VEL_CALL vel_client_login(const char* app_key, const char* account, const char* token,
                                              const char* json_extension, vel_json_cb_func cb, const void* user_data);
// Takes neither credentials nor a callback, so this call by itself gives the caller no result.
VEL_CLIENT_API void VEL_CALL vel_client_relogin(const char* json_extension);
VEL_CLIENT_API void VEL_CALL vel_client_logout(int logout_type, const char* json_extension, vel_json_cb_func cb,
                                               const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_client_reg_auto_relogin_cb(const char* json_extension, vel_json_cb_func cb,
                                                            const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_client_reg_kickout_cb(const char* json_extension, vel_json_cb_func cb,
                                                       const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_client_reg_disconnect_cb(const char* json_extension, vel_json_cb_func cb,
                                                          const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_client_reg_multispot_login_notify_cb(const char* json_extension, vel_json_cb_func cb,
                                                                      const void* user_data);
/* Signs out the account's other devices whose ids the JSON array text
   lists; the result reaches the kick-other callback. */
VEL_CLIENT_API void VEL_CALL vel_client_kick_other_client(const char* json_extension);
VEL_CLIENT_API void VEL_CALL vel_client_reg_kickout_other_client_cb(const char* json_extension, vel_json_cb_func cb,
                                                                    const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_client_reg_sync_multiport_push_config_cb(const char* json_extension,
                                                                          vel_push_config_cb_func cb,
                                                                          const void* user_data);
// Setting, getting and the sync registration use the same callback type, so one handler can apply
// the content it is given whichever of the three led to it.
VEL_CLIENT_API void VEL_CALL vel_client_set_multiport_push_config(const char* switch_content,
                                                                  const char* json_extension,
                                                                  vel_push_config_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_client_get_multiport_push_config(const char* json_extension,
                                                                  vel_push_config_cb_func cb, const void* user_data);

/* Global. */
VEL_CLIENT_API void VEL_CALL vel_global_set_proxy(int type, const char* host, int port, const char* user,
                                                  const char* password);
// The parameter is void*, so a char* result can be passed without a cast. The C runtime's free is
// no substitute, because a DLL may allocate from a heap other than the caller's.
VEL_CLIENT_API void VEL_CALL vel_global_free_buf(void* data);

/* Tools. */
VEL_CLIENT_API char* VEL_CALL vel_tool_get_user_appdata_dir(const char* account);
// The non-const char* return marks a text the caller must give back, in contrast to the const
// char* parameters of the callbacks.
VEL_CLIENT_API char* VEL_CALL vel_tool_get_local_appdata_dir(void);
VEL_CLIENT_API char* VEL_CALL vel_tool_get_md5(const char* input);
VEL_CLIENT_API char* VEL_CALL vel_tool_get_file_md5(const char* file_path);
VEL_CLIENT_API char* VEL_CALL vel_tool_get_uuid(void);

/* Chat-room plugin. */
VEL_CLIENT_API void VEL_CALL vel_plugin_chatroom_request_enter_async(int64_t room_id, const char* json_extension,
                                                                     vel_plugin_enter_cb_func cb,
                                                                     const void* user_data);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_API_H_
