/* The C functions of "vel_tools_http.dll", an HTTP client over WinHTTP. Every
 * callback of a request arrives on the library's thread for that request. */
#ifndef LOCALCLOUD_VEL_TOOLS_HTTP_API_H_
#define LOCALCLOUD_VEL_TOOLS_HTTP_API_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef VEL_HTTP_BUILDING
// Define VEL_HTTP_BUILDING only when compiling the DLL itself; a program that defined it would
// export these names instead of importing them.
#define VEL_HTTP_API __declspec(dllexport)
#else
#define VEL_HTTP_API __declspec(dllimport)
#endif
// Callbacks use this convention too. On 32-bit x86 a handler with another convention, forced in by
// a cast, would unbalance the stack.
#define VEL_HTTP_CALL __cdecl

#ifdef __cplusplus
extern "C" {
#endif

// Being a plain void pointer, it accepts any object pointer without a compiler error.
typedef void* VelHttpRequestHandle;
// content comes without a length, so read as a C string it ends at the first zero byte: of the
// five bytes a, b, 0, c, d only two characters are seen.
typedef void(VEL_HTTP_CALL* vel_http_complete_cb)(const void* user_data, bool is_ok, int response_code,
                                                   const char* content);
// Check a total for zero before dividing by it to get a percentage.
typedef void(VEL_HTTP_CALL* vel_http_progress_cb)(const void* user_data, double upload_size, double uploaded_size,
                                                   double download_size, double downloaded_size);
typedef void(VEL_HTTP_CALL* vel_http_speed_cb)(const void* user_data, double upload_speed, double download_speed);
typedef void(VEL_HTTP_CALL* vel_http_transfer_cb)(const void* user_data, double actual_upload_size,
                                                   double upload_speed, double actual_download_size,
                                                   double download_speed);

VEL_HTTP_API void VEL_HTTP_CALL vel_http_init(void);
VEL_HTTP_API void VEL_HTTP_CALL vel_http_uninit(void);
VEL_HTTP_API void VEL_HTTP_CALL vel_http_init_log(const char* log_file_path);
VEL_HTTP_API bool VEL_HTTP_CALL vel_http_is_init_log(void);
VEL_HTTP_API VelHttpRequestHandle VEL_HTTP_CALL vel_http_create_download_file_request(
    const char* url, const char* download_file_path, vel_http_complete_cb complete_cb, const void* user_data);
// The 64-bit offset allows a start beyond 2 GB, such as 3000000000, which a 32-bit int can't hold.
VEL_HTTP_API VelHttpRequestHandle VEL_HTTP_CALL vel_http_create_download_file_range_request(
    const char* url, const char* download_file_path, int64_t range_start, vel_http_complete_cb complete_cb,
    const void* user_data);
// The explicit size lets the body contain zero bytes, which strlen would cut short.
VEL_HTTP_API VelHttpRequestHandle VEL_HTTP_CALL vel_http_create_request(const char* url, const char* post_body,
                                                                        size_t post_body_size,
                                                                        vel_http_complete_cb complete_cb,
                                                                        const void* user_data);
VEL_HTTP_API void VEL_HTTP_CALL vel_http_add_request_header(VelHttpRequestHandle request, const char* key,
                                                            const char* value);
// This user_data is separate from the one given at creation, so progress and completion can each
// have their own context.
VEL_HTTP_API void VEL_HTTP_CALL vel_http_set_request_progress_cb(VelHttpRequestHandle request,
                                                                 vel_http_progress_cb cb, const void* user_data);
VEL_HTTP_API void VEL_HTTP_CALL vel_http_set_request_speed_cb(VelHttpRequestHandle request, vel_http_speed_cb cb,
                                                              const void* user_data);
VEL_HTTP_API void VEL_HTTP_CALL vel_http_set_request_transfer_cb(VelHttpRequestHandle request,
                                                                 vel_http_transfer_cb cb, const void* user_data);
VEL_HTTP_API void VEL_HTTP_CALL vel_http_set_request_method_as_post(VelHttpRequestHandle request);
// Counted in milliseconds: 30 seconds is 30000.
VEL_HTTP_API void VEL_HTTP_CALL vel_http_set_timeout(VelHttpRequestHandle request, int timeout_ms);
// Both values are ints, so swapping limit and time goes unnoticed by the compiler.
VEL_HTTP_API void VEL_HTTP_CALL vel_http_set_low_speed(VelHttpRequestHandle request, int low_speed_limit,
                                                       int low_speed_time);
// port is 16 bits wide: 65616 would be cut to 80.
VEL_HTTP_API void VEL_HTTP_CALL vel_http_set_proxy(VelHttpRequestHandle request, int type, const char* host,
                                                   unsigned short port, const char* user, const char* pass);
// Returns an int id distinct from the handle. The request runs on another thread, so its callback
// may arrive before the caller has stored this id.
VEL_HTTP_API int VEL_HTTP_CALL vel_http_post_request(VelHttpRequestHandle request);
// Takes the id returned by posting, not the handle, so keep that id if the request may have to be
// cancelled.
VEL_HTTP_API void VEL_HTTP_CALL vel_http_remove_request(int http_request_id);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_TOOLS_HTTP_API_H_
