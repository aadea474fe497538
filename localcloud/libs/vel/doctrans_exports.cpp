// The exported document-transcoding C functions of "vel.dll".
#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_doctrans_api.h"
#include "localcloud/libs/vel/doctrans_module.h"

using localcloud::DocTransModule;
using localcloud::Str;

extern "C" {

// Stores the callback for notices the service sends unasked. A later registration replaces the
// earlier one.
void VEL_CALL vel_doctrans_reg_notify_cb(const char* json_extension, vel_doctrans_opt_cb_func cb,
                                         const void* user_data) {
  localcloud::RecordRegistration("vel_doctrans_reg_notify_cb");
  DocTransModule::Get().RegNotify({cb, user_data});
}

// Returns before the answer is there. |user_data| is handed back to |cb| as it came, so it must
// stay valid until then.
void VEL_CALL vel_doctrans_get_info(const char* id, const char* json_extension, vel_doctrans_opt_cb_func cb,
                                    const void* user_data) {
  DocTransModule::Get().GetInfo(Str(id), {cb, user_data});
}

// |id| is where the list continues from and |count| goes out as the request's limit.
void VEL_CALL vel_doctrans_get_info_list(const char* id, int32_t count, const char* json_extension,
                                         vel_doctrans_opt_cb_func cb, const void* user_data) {
  DocTransModule::Get().GetInfoList(Str(id), count, {cb, user_data});
}

void VEL_CALL vel_doctrans_del_info(const char* id, const char* json_extension, vel_doctrans_opt_cb_func cb,
                                    const void* user_data) {
  DocTransModule::Get().DelInfo(Str(id), {cb, user_data});
}

// Worked out locally, without a request or sign-in. Null means the arguments give no address;
// otherwise the text is copied, since the local string ends with this call.
char* VEL_CALL vel_doctrans_get_page_url(const char* url_prefix, int32_t pic_type, int32_t quality, int32_t page) {
  const std::string url = DocTransModule::PageUrl(Str(url_prefix), pic_type, quality, page);
  return url.empty() ? nullptr : localcloud::HeapText(url);
}

}  // extern "C"
