// File storage of "vel.dll": uploads to and downloads from the service's
// file store over the client link, in chunks, each transfer on a worker
// thread of its own. Every transfer reports progress any number of times
// and then its result exactly once (also when it fails or is stopped).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <json/value.h>

#include "localcloud/libs/common/workers.h"
#include "localcloud/libs/include/localcloud/vel_vos_api.h"
#include "localcloud/libs/vel/client_module.h"

namespace localcloud {

class VosModule {
 public:
  static VosModule& Get();

  struct UploadResult {
    int code = 0;
    std::string url, md5, name;
    int64_t size = 0;
  };
  using ProgressFn = std::function<void(int64_t done, int64_t total)>;

  // Uploads a local file (UTF-8 path); key names the transfer for Stop.
  // Runs on the calling thread.
  UploadResult UploadFile(const std::string& path, const std::string& key, const ProgressFn& progress);
  // Downloads a stored file by URL into dest (a default place when empty);
  // checks the md5 when one is given. Runs on the calling thread; returns
  // the code and sets *path.
  int DownloadFile(const std::string& url, const std::string& dest, const std::string& md5, const std::string& key,
                   const ProgressFn& progress, std::string* path);
  // Where a download of this URL lands when no place is given ("" when the
  // URL is not one of the file store's or nobody is signed in).
  std::string DefaultPath(const std::string& url);
  // A received image or audio message: its attachment is fetched to
  // local_res_path and the registered download callback hears of the result.
  void AutoDownload(const Json::Value& msg);
  // Stops the transfer with this key, if one runs.
  void Stop(const std::string& key);
  void Cleanup();

  void RegDownloadCb(CallbackSlot<vel_vos_download_cb_func> cb);
  void DownloadMedia(const std::string& json_msg, CallbackSlot<vel_vos_download_cb_func> cb,
                     CallbackSlot<vel_vos_progress_cb_func> progress);
  void StopDownloadMedia(const std::string& json_msg);
  void Upload(const std::string& path, const std::string& json_extension, CallbackSlot<vel_vos_upload_cb_func> cb,
              CallbackSlot<vel_vos_progress_cb_func> progress, CallbackSlot<vel_vos_speed_cb_func> speed,
              CallbackSlot<vel_vos_transfer_info_cb_func> info);
  void Download(const std::string& url, CallbackSlot<vel_vos_download_cb_func> cb,
                CallbackSlot<vel_vos_progress_cb_func> progress);

 private:
  bool Begin(const std::string& key);
  bool Stopped(const std::string& key);
  void End(const std::string& key);

  std::mutex mutex_;
  Workers workers_;
  std::map<std::string, bool> active_;  // running transfers by key: stop asked
  CallbackSlot<vel_vos_download_cb_func> download_cb_;
};

}  // namespace localcloud
