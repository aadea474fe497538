// Photos of classroom members: a member of a classroom chat room carries an
// avatar URL of its own, which this service turns into a local file in
// "demo_res\" below the logged-in account's data folder (named by the MD5
// text of the URL), downloading it once when missing and telling the
// observers (photo type 2, the member's account) when it has arrived.
// Thread 0 only.
#ifndef MODULE_SERVICE_HTTP_SERVICE_H_
#define MODULE_SERVICE_HTTP_SERVICE_H_

#include <map>
#include <set>
#include <string>

#include "base/callback/weak_callback.h"
#include "module/service/photo_service.h"
#include "module/service/service_observers.h"

namespace vel_comp {

class HttpService : public vbase::SupportWeakCallback {
 public:
  static HttpService* GetInstance();
  ~HttpService() override;

  // The member's photo when ready; otherwise the default user image, and
  // the photo is downloaded.
  std::wstring GetPhotoPath(const std::string& accid, const std::string& url);
  UnregisterCallback RegPhotoReady(const OnPhotoReadyCallback& callback);
  // Downloads the photo unless it is ready or its download is under way.
  void DownloadPhoto(const std::string& accid, const std::string& url);
  // The classroom photo folder with a trailing separator; created when missing.
  std::wstring GetPhotoDir();

 private:
  HttpService() = default;

  void OnDownloaded(const std::string& url, const std::wstring& target, int code, const std::string& file_path);

  ObserverTable<OnPhotoReadyCallback> photo_ready_observers_;
  // Accounts waiting for each URL under way: one download per photo.
  std::map<std::string, std::set<std::string>> downloading_;
};

}  // namespace vel_comp

namespace vel_ui {

// The classroom's way to the classroom photo service.
class HttpPhotoHelper {
 public:
  static std::wstring GetPhotoPath(const std::string& accid, const std::string& url);
  static vel_comp::UnregisterCallback RegPhotoReady(const vel_comp::OnPhotoReadyCallback& callback);
};

}  // namespace vel_ui

#endif  // MODULE_SERVICE_HTTP_SERVICE_H_
