// The exported file-storage C functions of "vel.dll".
#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_vos_api.h"
#include "localcloud/libs/vel/vos_module.h"

using localcloud::Str;
using localcloud::VosModule;

extern "C" {

// The callback kept here gets the results of AutoDownload; the other downloads report to the
// callback passed with them. It is read when a download ends, so registering again also redirects
// the downloads still running.
void VEL_CALL vel_vos_reg_download_cb(vel_vos_download_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_vos_reg_download_cb");
  VosModule::Get().RegDownloadCb({cb, user_data});
}

// Returns once the job is queued. Both callbacks run later on a worker thread, so what the user
// data pointers refer to must outlive the download.
void VEL_CALL vel_vos_download_media(const char* json_msg, vel_vos_download_cb_func cb, const void* user_data,
                                     vel_vos_progress_cb_func progress_cb, const void* progress_user_data) {
  VosModule::Get().DownloadMedia(Str(json_msg), {cb, user_data}, {progress_cb, progress_user_data});
}

void VEL_CALL vel_vos_stop_download_media(const char* json_msg) { VosModule::Get().StopDownloadMedia(Str(json_msg)); }

// Passes no speed or transfer-info callback; Upload tests each slot before calling it.
void VEL_CALL vel_vos_upload(const char* local_file, vel_vos_upload_cb_func cb, const void* user_data,
                             vel_vos_progress_cb_func progress_cb, const void* progress_user_data) {
  VosModule::Get().Upload(Str(local_file), "", {cb, user_data}, {progress_cb, progress_user_data}, {}, {});
}

// A task_id inside json_extension is the key that vel_vos_stop_upload_ex takes, and it comes back
// to the callbacks as res_id.
void VEL_CALL vel_vos_upload_ex(const char* local_file, const char* json_extension, vel_vos_upload_cb_func cb,
                                const void* user_data, vel_vos_progress_cb_func progress_cb,
                                const void* progress_user_data, vel_vos_speed_cb_func speed_cb,
                                const void* speed_user_data, vel_vos_transfer_info_cb_func info_cb,
                                const void* info_user_data) {
  VosModule::Get().Upload(Str(local_file), Str(json_extension), {cb, user_data}, {progress_cb, progress_user_data},
                          {speed_cb, speed_user_data}, {info_cb, info_user_data});
}

// The file goes to DefaultPath, and the result callback learns the path.
void VEL_CALL vel_vos_download(const char* url, vel_vos_download_cb_func cb, const void* user_data,
                               vel_vos_progress_cb_func progress_cb, const void* progress_user_data) {
  VosModule::Get().Download(Str(url), {cb, user_data}, {progress_cb, progress_user_data});
}

// The null test must come first, because Stop takes a std::string, which can't be built from a
// null pointer.
void VEL_CALL vel_vos_stop_upload_ex(const char* task_id, const char* json_extension) {
  if (task_id && *task_id) VosModule::Get().Stop(task_id);
}

}  // extern "C"
