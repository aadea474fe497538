/* The document-transcoding C functions of "vel.dll": the notification of
 * every state change of a conversion, one document, the list of the own
 * documents (a page after a given id), deletion and page image URLs.
 * Documents are uploaded with vel_vos_upload_ex and "upload_type" 1.
 * Callbacks arrive on the library's own threads. */
#ifndef LOCALCLOUD_VEL_DOCTRANS_API_H_
#define LOCALCLOUD_VEL_DOCTRANS_API_H_

#include "localcloud/libs/include/localcloud/vel_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void(VEL_CALL* vel_doctrans_opt_cb_func)(int32_t code, const char* json_result, const void* user_data);

VEL_CLIENT_API void VEL_CALL vel_doctrans_reg_notify_cb(const char* json_extension, vel_doctrans_opt_cb_func cb,
                                                        const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_doctrans_get_info(const char* id, const char* json_extension,
                                                   vel_doctrans_opt_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_doctrans_get_info_list(const char* id, int32_t count, const char* json_extension,
                                                        vel_doctrans_opt_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_doctrans_del_info(const char* id, const char* json_extension,
                                                   vel_doctrans_opt_cb_func cb, const void* user_data);
/* The URL of one page image; released with vel_global_free_buf. Null when
 * the prefix is not one of the service's or the page is out of range. */
VEL_CLIENT_API char* VEL_CALL vel_doctrans_get_page_url(const char* url_prefix, int32_t pic_type, int32_t quality,
                                                        int32_t page);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_DOCTRANS_API_H_
