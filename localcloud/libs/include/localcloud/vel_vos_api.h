/* The file-storage C functions of "vel.dll": uploads and downloads through
 * the service's file store, with progress and exactly one result per
 * transfer. Callbacks arrive on the library's own threads. */
#ifndef LOCALCLOUD_VEL_VOS_API_H_
#define LOCALCLOUD_VEL_VOS_API_H_

#include "localcloud/libs/include/localcloud/vel_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// VEL_CALL is part of the type: a handler has to be declared with it too, since a calling
// convention mismatch can corrupt the stack on 32-bit Windows. The same type serves the registered
// handler and both download calls, so one function given to several of them must tell the
// transfers apart by its arguments.
typedef void(VEL_CALL* vel_vos_download_cb_func)(int code, const char* file_path, const char* call_id,
                                                   const char* res_id, const char* json_extension,
                                                   const void* user_data);
// The upload calls return void, so the outcome comes back through code here and not at the call
// itself.
typedef void(VEL_CALL* vel_vos_upload_cb_func)(int code, const char* url, const char* json_extension,
                                                 const void* user_data);
// Sizes are 64-bit because a 32-bit count would overflow at 2 GB. A handler that works out a
// percentage must rule out a total_size of 0 before dividing.
typedef void(VEL_CALL* vel_vos_progress_cb_func)(int64_t completed_size, int64_t total_size,
                                                   const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_vos_speed_cb_func)(int64_t speed, const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_vos_transfer_info_cb_func)(int64_t actual_size, int64_t speed,
                                                        const char* json_extension, const void* user_data);

// Names no transfer, unlike the two download calls, which take their handler along with the
// request.
VEL_CLIENT_API void VEL_CALL vel_vos_reg_download_cb(vel_vos_download_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_vos_download_media(const char* json_msg, vel_vos_download_cb_func cb,
                                                    const void* user_data, vel_vos_progress_cb_func progress_cb,
                                                    const void* progress_user_data);
VEL_CLIENT_API void VEL_CALL vel_vos_stop_download_media(const char* json_msg);
VEL_CLIENT_API void VEL_CALL vel_vos_upload(const char* local_file, vel_vos_upload_cb_func cb, const void* user_data,
                                            vel_vos_progress_cb_func progress_cb, const void* progress_user_data);
// Each of the four handlers has its own context pointer right after it. All contexts are const
// void*, so the compiler does not notice when two of them are swapped.
VEL_CLIENT_API void VEL_CALL vel_vos_upload_ex(const char* local_file, const char* json_extension,
                                               vel_vos_upload_cb_func cb, const void* user_data,
                                               vel_vos_progress_cb_func progress_cb, const void* progress_user_data,
                                               vel_vos_speed_cb_func speed_cb, const void* speed_user_data,
                                               vel_vos_transfer_info_cb_func info_cb, const void* info_user_data);
VEL_CLIENT_API void VEL_CALL vel_vos_download(const char* url, vel_vos_download_cb_func cb, const void* user_data,
                                              vel_vos_progress_cb_func progress_cb, const void* progress_user_data);
// The upload calls return nothing, so task_id cannot be taken from their return value.
VEL_CLIENT_API void VEL_CALL vel_vos_stop_upload_ex(const char* task_id, const char* json_extension);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_VOS_API_H_
