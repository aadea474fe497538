// The file storage module of vel.dll: message attachment downloads, uploads
// and downloads by URL, the extended upload of documents that the service
// transcodes, and stopping transfers. Results and progress reach the caller
// on the UI thread (thread 0); each transfer reports progress any number of
// times and then its result once.
#ifndef SDK_VOS_H_
#define SDK_VOS_H_

#include <cstdint>
#include <functional>
#include <string>

#include "sdk/msg_records.h"
#include "sdk/sdk_defines.h"

namespace vel {

// Result of an extended upload.
struct UploadMediaResult {
  std::string url;     // the uploaded file's address
  std::string res_id;  // "res_id" of the result's extension: the transcoding task id
};

// Progress of an extended upload.
struct ProgressData {
  std::string res_id;  // "res_id" of the progress report's extension
};

// |url| as given; "res_id" only when the extension is a JSON object.
void ParseUploadMediaResult(const std::string& url, const std::string& json_extension,
                            UploadMediaResult& result);
void ParseProgressData(const std::string& json_extension, ProgressData& data);

class Vos {
 public:
  typedef std::function<void(VELResCode code, const std::string& file_path,
                             const std::string& call_id, const std::string& res_id)>
      DownloadMediaCallback;
  typedef std::function<void(VELResCode code, const std::string& url)> UploadMediaCallback;
  typedef std::function<void(VELResCode code, const UploadMediaResult& result)>
      UploadMediaExCallback;
  typedef std::function<void(int64_t completed_size, int64_t total_size)> ProgressCallback;
  typedef std::function<void(int64_t completed_size, int64_t total_size,
                             const ProgressData& data)>
      ProgressExCallback;
  typedef std::function<void(int64_t speed)> SpeedCallback;
  typedef std::function<void(int64_t actual_size, int64_t speed)> TransferInfoCallback;

  // The result of every attachment download the SDK starts by itself.
  static void RegDownloadCb(const DownloadMediaCallback& callback);
  static bool DownloadMedia(const IMMessage& msg, const DownloadMediaCallback& callback,
                            const ProgressCallback& progress = ProgressCallback());
  // False, calling nothing, without a client message id or a resource id.
  static bool StopDownloadMedia(const IMMessage& msg);
  // False, calling nothing, for an empty path.
  static bool Upload(const std::string& local_file, const UploadMediaCallback& callback,
                     const ProgressCallback& progress = ProgressCallback());
  // False, calling nothing, for an empty path.
  static bool UploadEx(const std::string& local_file, const std::string& json_extension,
                       const UploadMediaExCallback& callback,
                       const ProgressExCallback& progress = ProgressExCallback(),
                       const SpeedCallback& speed = SpeedCallback(),
                       const TransferInfoCallback& transfer_info = TransferInfoCallback());
  // False, calling nothing, for an empty URL.
  static bool Download(const std::string& url, const DownloadMediaCallback& callback,
                       const ProgressCallback& progress = ProgressCallback());
  static bool StopUploadEx(const std::string& task_id, const std::string& json_extension = "");
};

}  // namespace vel

#endif  // SDK_VOS_H_
