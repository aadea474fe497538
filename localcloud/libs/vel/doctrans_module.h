// Document transcoding of "vel.dll": the state notifications the service
// pushes, one document, the list of the own documents, deletion, page URLs,
// and the upload of a document for transcoding (the extended upload with
// "upload_type" 1): the service first names the task, whose id the first
// progress report carries as "res_id", then the file goes up through the
// file store and is handed over for conversion.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <json/value.h>

#include "localcloud/libs/common/workers.h"
#include "localcloud/libs/include/localcloud/vel_doctrans_api.h"
#include "localcloud/libs/include/localcloud/vel_vos_api.h"
#include "localcloud/libs/vel/client_module.h"

namespace localcloud {

class DocTransModule {
 public:
  static DocTransModule& Get();

  void RegNotify(CallbackSlot<vel_doctrans_opt_cb_func> cb);
  void GetInfo(const std::string& id, CallbackSlot<vel_doctrans_opt_cb_func> cb);
  void GetInfoList(const std::string& after_id, int count, CallbackSlot<vel_doctrans_opt_cb_func> cb);
  void DelInfo(const std::string& id, CallbackSlot<vel_doctrans_opt_cb_func> cb);
  // "" when the prefix is not one of the service's or the page is below 1.
  static std::string PageUrl(const std::string& url_prefix, int pic_type, int quality, int page);

  // Runs on a worker thread; one result, after the progress reports.
  void Upload(const std::string& path, const Json::Value& extension, CallbackSlot<vel_vos_upload_cb_func> cb,
              CallbackSlot<vel_vos_progress_cb_func> progress, CallbackSlot<vel_vos_speed_cb_func> speed,
              CallbackSlot<vel_vos_transfer_info_cb_func> info);

  // A pushed "doctrans.*" event of the client link.
  void OnEvent(const Json::Value& event);
  void Cleanup();

 private:
  void Request(Json::Value request, std::function<void(const Json::Value& reply)> on_reply);

  std::mutex mutex_;
  Workers workers_;
  CallbackSlot<vel_doctrans_opt_cb_func> notify_;
};

}  // namespace localcloud
