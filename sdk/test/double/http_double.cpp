// Test double of "vel_tools_http.dll". A request handle is the index of its
// creating call, plus one.
#include <cstdint>

#include "sdk/test/double/recorder.h"

using sdk_double::Number;
using sdk_double::Real;
using sdk_double::Record;
using sdk_double::Text;

typedef const void* Cb;
typedef const void* UserData;
// Holds a number and not an address, so it must not be dereferenced.
typedef void* Handle;

namespace {

// Starts at 1 so that no created request has a null handle. A reset of the recorder leaves it
// alone, so the numbers go on rising while the library stays loaded.
int g_next_handle = 1;

std::string HandleText(Handle handle) {
  return Number(reinterpret_cast<intptr_t>(handle));
}

}  // namespace

DOUBLE_EXPORT void vel_http_init() {
  Record("vel_http_init", {});
}
DOUBLE_EXPORT void vel_http_uninit() {
  Record("vel_http_uninit", {});
}
DOUBLE_EXPORT void vel_http_init_log(const char* log_file_path) {
  Record("vel_http_init_log", {Text(log_file_path)});
}
// Answers without leaving a record, so a test cannot see this query.
DOUBLE_EXPORT bool vel_http_is_init_log() {
  return false;
}
// Downloads are not simulated: the null handle is the whole answer and nothing is recorded.
DOUBLE_EXPORT Handle vel_http_create_download_file_request(const char*, const char*, Cb, UserData,
                                                           Cb, UserData) {
  return nullptr;
}
DOUBLE_EXPORT Handle vel_http_create_download_file_range_request(const char*, const char*,
                                                                 int64_t, Cb, UserData, Cb,
                                                                 UserData) {
  return nullptr;
}
DOUBLE_EXPORT Handle vel_http_create_request(const char* url, const void* post_body,
                                             size_t post_body_size, Cb cb, UserData user_data) {
  // Copied by length, so zero bytes inside a body do not cut the copy. A null body gives an empty
  // text whatever its size, while the size is recorded as passed.
  std::string body(static_cast<const char*>(post_body), post_body ? post_body_size : 0);
  Handle handle = reinterpret_cast<Handle>(static_cast<intptr_t>(g_next_handle++));
  // The new handle is recorded as the fourth argument, so a test can match later calls to their
  // request: the first request gives "1", the second "2".
  Record("vel_http_create_request",
         {Text(url), body, Number(static_cast<int64_t>(post_body_size)), HandleText(handle)}, cb,
         user_data);
  return handle;
}
DOUBLE_EXPORT void vel_http_add_request_header(Handle handle, const char* key, const char* value) {
  Record("vel_http_add_request_header", {HandleText(handle), Text(key), Text(value)});
}
// Each setter adds its own record, so a progress callback is found under the setter's name and not
// under vel_http_create_request.
#define SET_CB_EXPORT(name)                                              \
  DOUBLE_EXPORT void name(Handle handle, Cb cb, UserData user_data) {    \
    Record(#name, {HandleText(handle)}, cb, user_data);                  \
  }
SET_CB_EXPORT(vel_http_set_request_progress_cb)
SET_CB_EXPORT(vel_http_set_request_speed_cb)
SET_CB_EXPORT(vel_http_set_request_transfer_cb)
DOUBLE_EXPORT void vel_http_set_request_method_as_post(Handle handle) {
  Record("vel_http_set_request_method_as_post", {HandleText(handle)});
}
// Accepted and ignored; the value cannot be checked by a test.
DOUBLE_EXPORT void vel_http_set_timeout(Handle, int) {}
DOUBLE_EXPORT void vel_http_set_low_speed(Handle, int, int) {}
DOUBLE_EXPORT void vel_http_set_proxy(Handle handle, int type, const char* host,
                                      unsigned short port, const char* user,
                                      const char* password) {
  Record("vel_http_set_proxy",
         {HandleText(handle), Number(type), Text(host), Number(port), Text(user), Text(password)});
}
// Nothing is sent. The request completes when the test fires the callback recorded by
// vel_http_create_request.
DOUBLE_EXPORT int vel_http_post_request(Handle handle) {
  Record("vel_http_post_request", {HandleText(handle)});
  return 0;
}
// No memory stands behind a handle, so there is nothing to free here.
DOUBLE_EXPORT void vel_http_remove_request(Handle handle) {
  Record("vel_http_remove_request", {HandleText(handle)});
}
