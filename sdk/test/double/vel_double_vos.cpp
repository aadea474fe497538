// Test double of vel.dll's file storage functions. The result callback and
// its user data are kept as the call's callback; the further callbacks and
// their user data are recorded among the arguments as addresses.
#include "sdk/test/double/vel_double_exports.h"

using sdk_double::Cb;
using sdk_double::Pointer;
using sdk_double::Record;
using sdk_double::Text;
using sdk_double::UserData;

// Transfers are recorded without touching the network or the disk. Each recorded call has room for
// one callback pair, which holds the result callback, so progress, speed and info callbacks are
// written as decimal addresses in the argument list. To fire one of those, a test must turn the
// text back into a pointer.
DOUBLE_REG_CB_NO_EXT_EXPORT(vel_vos_reg_download_cb)
DOUBLE_EXPORT void vel_vos_download_media(const char* json_msg, Cb cb, UserData user_data,
                                          Cb progress_cb, UserData progress_user_data) {
  // Progress is at index 1 and its user data at index 2; a null pointer shows as "0".
  Record("vel_vos_download_media",
         {Text(json_msg), Pointer(progress_cb), Pointer(progress_user_data)}, cb, user_data);
}
DOUBLE_EXPORT void vel_vos_stop_download_media(const char* json_msg) {
  // The message text is what ties a stop to its download, so a test compares it with the earlier
  // record.
  Record("vel_vos_stop_download_media", {Text(json_msg)});
}
DOUBLE_EXPORT void vel_vos_upload(const char* local_file, Cb cb, UserData user_data,
                                  Cb progress_cb, UserData progress_user_data) {
  Record("vel_vos_upload", {Text(local_file), Pointer(progress_cb), Pointer(progress_user_data)},
         cb, user_data);
}
DOUBLE_EXPORT void vel_vos_upload_ex(const char* local_file, const char* json_extension, Cb cb,
                                     UserData user_data, Cb progress_cb,
                                     UserData progress_user_data, Cb speed_cb,
                                     UserData speed_user_data, Cb info_cb,
                                     UserData info_user_data) {
  // The pairs follow the two texts in signature order: progress at 2 and 3, speed at 4 and 5, info
  // at 6 and 7.
  Record("vel_vos_upload_ex",
         {Text(local_file), Text(json_extension), Pointer(progress_cb),
          Pointer(progress_user_data), Pointer(speed_cb), Pointer(speed_user_data),
          Pointer(info_cb), Pointer(info_user_data)},
         cb, user_data);
}
DOUBLE_EXPORT void vel_vos_download(const char* url, Cb cb, UserData user_data, Cb progress_cb,
                                    UserData progress_user_data) {
  Record("vel_vos_download", {Text(url), Pointer(progress_cb), Pointer(progress_user_data)}, cb,
         user_data);
}
DOUBLE_EXPORT void vel_vos_stop_upload_ex(const char* task_id, const char* json_extension) {
  // A stop is matched by task id, not by file path.
  Record("vel_vos_stop_upload_ex", {Text(task_id), Text(json_extension)});
}
