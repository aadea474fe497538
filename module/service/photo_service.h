// Head images of users and teams: which local file shows a user or a team
// now (a default image until one is ready), and fetching of missing images
// through the file storage into "photo\" and "team_photo\" below the
// logged-in account's data folder, each file named by the MD5 text of its
// URL. Observers hear when a file is ready. Thread 0 only.
#ifndef MODULE_SERVICE_PHOTO_SERVICE_H_
#define MODULE_SERVICE_PHOTO_SERVICE_H_

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "base/callback/weak_callback.h"
#include "module/service/service_observers.h"
#include "sdk/sdk_defines.h"
#include "sdk/team_records.h"
#include "sdk/user_records.h"

enum PhotoType {
  kPhotoTypeUser = 0,       // a user's head image
  kPhotoTypeTeam = 1,       // a team's head image
  kPhotoTypeClassroom = 2,  // a classroom member's photo
};

namespace vel_comp {

typedef std::function<void(PhotoType type, const std::string& id, const std::wstring& photo_path)>
    OnPhotoReadyCallback;

class PhotoService : public vbase::SupportWeakCallback {
 public:
  static PhotoService* GetInstance();
  ~PhotoService() override;

  // The user's head image, or the default one; never starts a download.
  std::wstring GetUserPhoto(const std::string& accid);
  // The team's head image, or the default team image (a full path, or the
  // skin-relative one).
  std::wstring GetTeamPhoto(const std::string& tid, bool full_path = false);
  // The folder of |type| with a trailing separator; created when missing.
  std::wstring GetPhotoDir(PhotoType type);

  UnregisterCallback RegPhotoReady(const OnPhotoReadyCallback& callback);

  // Fetches the card's (team's) icon, or announces it at once when its
  // file is ready already.
  void DownloadUserPhoto(const vel::UserNameCard& info);
  void DownloadTeamIcon(const vel::TeamInfo& team_info);
  // -1 when |url| is not an http address; 1 when its file is a ready
  // image; 0 when it has to be downloaded.
  int CheckForDownload(PhotoType type, const std::string& url);

 private:
  PhotoService() = default;

  void DownloadPhoto(PhotoType type, const std::string& id, const std::string& url);
  void OnDownloaded(const std::wstring& target, vel::VELResCode code, const std::string& file_path);

  ObserverTable<OnPhotoReadyCallback> photo_ready_observers_;
  // Users or teams waiting for each file whose download is under way.
  std::map<std::wstring, std::set<std::pair<PhotoType, std::string>>> downloading_;
};

}  // namespace vel_comp

namespace vel_ui {

// The classroom's way to the photo service.
class PhotoHelper {
 public:
  static std::wstring GetUserPhoto(const std::string& accid);
  static vel_comp::UnregisterCallback RegPhotoReady(const vel_comp::OnPhotoReadyCallback& callback);
};

}  // namespace vel_ui

#endif  // MODULE_SERVICE_PHOTO_SERVICE_H_
