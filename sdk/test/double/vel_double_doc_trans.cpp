// Test double of vel.dll's document-transcoding functions.
#include "sdk/test/double/vel_double_exports.h"

using sdk_double::Cb;
using sdk_double::Number;
using sdk_double::Record;
using sdk_double::ReturnText;
using sdk_double::Text;
using sdk_double::UserData;

DOUBLE_REG_CB_EXPORT(vel_doctrans_reg_notify_cb)
DOUBLE_EXPORT void vel_doctrans_get_info(const char* id, const char* json_extension, Cb cb,
                                         UserData user_data) {
  Record("vel_doctrans_get_info", {Text(id), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_doctrans_get_info_list(const char* id, int32_t count,
                                              const char* json_extension, Cb cb,
                                              UserData user_data) {
  Record("vel_doctrans_get_info_list", {Text(id), Number(count), Text(json_extension)}, cb,
         user_data);
}
DOUBLE_EXPORT void vel_doctrans_del_info(const char* id, const char* json_extension, Cb cb,
                                         UserData user_data) {
  Record("vel_doctrans_del_info", {Text(id), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT char* vel_doctrans_get_page_url(const char* url_prefix, int32_t pic_type,
                                              int32_t quality, int32_t page) {
  Record("vel_doctrans_get_page_url",
         {Text(url_prefix), Number(pic_type), Number(quality), Number(page)});
  // The caller owns this text, a heap block to be released with free.
  return ReturnText("vel_doctrans_get_page_url");
}
