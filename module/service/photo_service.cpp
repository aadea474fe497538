/*
 * Finds the local image file for a user or team and fetches it when it is missing. A lookup asks
 * the user or team service for the icon URL, turns the URL into a file name below the folder of
 * that type, and falls back to a default picture unless the file loads as an image. DownloadPhoto
 * builds its target path the same way, so a stored download is found by later lookups without an
 * index. While a download runs, downloading_ holds the ids waiting for that path; OnDownloaded
 * takes them out and announces the file for each one.
 */
#include "module/service/photo_service.h"

#include <windows.h>

#include "app/app_paths.h"
#include "base/util/unicode_conversion.h"
#include "module/service/photo_files.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/vos.h"

namespace vel_comp {

namespace {

const wchar_t kSkinTeamPhoto[] = L"../public/header/head_team.png";

// The skin-relative form is returned without a look at the disk. The full path is checked and
// comes back empty when the file is missing, so callers asking for it must cope with an empty
// default.
std::wstring GetDefaultTeamPhoto(bool full_path) {
  if (!full_path)
    return kSkinTeamPhoto;
  const std::wstring path = GetAppDirectory() + L"themes\\default\\public\\header\\head_team.png";
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES ? path : std::wstring();
}

}  // namespace

PhotoService* PhotoService::GetInstance() {
  static PhotoService instance;
  return &instance;
}

PhotoService::~PhotoService() = default;

// Types other than user and team get no subfolder: for kPhotoTypeClassroom the result is the data
// folder itself.
std::wstring PhotoService::GetPhotoDir(PhotoType type) {
  std::wstring folder = GetCurrentUserDataDir();
  if (type == kPhotoTypeUser)
    folder += L"photo\\";
  else if (type == kPhotoTypeTeam)
    folder += L"team_photo\\";
  return EnsurePhotoFolder(folder);
}

std::wstring PhotoService::GetUserPhoto(const std::string& accid) {
  const std::wstring default_photo = GetDefaultUserPhoto();
  vel::UserNameCard card;
  UserService::GetInstance()->GetUserInfo(accid, card);
  // The result of GetUserInfo is not tested; a card that holds no icon URL ends here with the
  // default picture.
  if (!card.ExistValue(vel::kUserNameCardKeyIconUrl) || card.GetIconUrl().empty())
    return default_photo;
  const std::wstring dir = GetPhotoDir(kPhotoTypeUser);
  if (dir.empty())
    return default_photo;
  const std::wstring photo = dir + GetPhotoFileName(card.GetIconUrl());
  return IsValidImageFile(photo) ? photo : default_photo;
}

std::wstring PhotoService::GetTeamPhoto(const std::string& tid, bool full_path) {
  const std::wstring default_photo = GetDefaultTeamPhoto(full_path);
  std::string icon;
  if (!TeamService::GetInstance()->GetTeamIcon(tid, icon) || icon.empty())
    return default_photo;
  const std::wstring dir = GetPhotoDir(kPhotoTypeTeam);
  if (dir.empty())
    return default_photo;
  const std::wstring photo = dir + GetPhotoFileName(icon);
  return IsValidImageFile(photo) ? photo : default_photo;
}

UnregisterCallback PhotoService::RegPhotoReady(const OnPhotoReadyCallback& callback) {
  return RegisterObserver(this, &photo_ready_observers_, callback);
}

void PhotoService::DownloadUserPhoto(const vel::UserNameCard& info) {
  DownloadPhoto(kPhotoTypeUser, info.GetAccId(), info.GetIconUrl());
}

void PhotoService::DownloadTeamIcon(const vel::TeamInfo& team_info) {
  DownloadPhoto(kPhotoTypeTeam, team_info.GetTeamID(), team_info.GetIcon());
}

int PhotoService::CheckForDownload(PhotoType type, const std::string& url) {
  // A refused URL and an unavailable folder both leave |dir| empty, so -1 stands for either.
  // GetPhotoDir is not called for a refused URL, so no folder is created for it.
  const std::wstring dir = IsDownloadableUrl(url) ? GetPhotoDir(type) : std::wstring();
  if (dir.empty())
    return -1;
  return IsValidImageFile(dir + GetPhotoFileName(url)) ? 1 : 0;
}

void PhotoService::DownloadPhoto(PhotoType type, const std::string& id, const std::string& url) {
  const int state = CheckForDownload(type, url);
  if (state < 0)
    return;
  const std::wstring target = GetPhotoDir(type) + GetPhotoFileName(url);
  if (state == 1) {
    // Observers run here, before the Download call of the requester has returned.
    photo_ready_observers_.Notify(type, id, target);
    return;
  }
  // One download per file: ids asking while it runs wait for the same one.
  auto& waiting = downloading_[target];
  // operator[] creates an empty set for a new target, so a non-empty one means that a download was
  // started before. This must be read before the insert below. If two users share one URL, the
  // first starts the download, the second only joins the set, and both are announced.
  const bool under_way = !waiting.empty();
  waiting.insert(std::make_pair(type, id));
  if (under_way)
    return;
  const bool started = vel::Vos::Download(
      url, ToWeakCallback([this, target](vel::VELResCode code, const std::string& file_path, const std::string&,
                                         const std::string&) { OnDownloaded(target, code, file_path); }));
  // Without this the entry would look like a running download and block later requests for the
  // file.
  if (!started)
    downloading_.erase(target);
}

void PhotoService::OnDownloaded(const std::wstring& target, vel::VELResCode code, const std::string& file_path) {
  auto it = downloading_.find(target);
  if (it == downloading_.end())
    return;
  // The set is moved out and its entry erased before anything else happens. An observer may then
  // ask for a download again without changing the set being walked, and after a failure, which is
  // not announced, the next request starts afresh.
  const std::set<std::pair<PhotoType, std::string>> waiting = std::move(it->second);
  downloading_.erase(it);
  if (code != vel::kVELResSuccess)
    return;
  // Only a file that is in its place and is an image is announced.
  if (!StoreDownloadedPhoto(file_path, target))
    return;
  for (const auto& entry : waiting)
    photo_ready_observers_.Notify(entry.first, entry.second, target);
}

}  // namespace vel_comp

namespace vel_ui {

std::wstring PhotoHelper::GetUserPhoto(const std::string& accid) {
  return vel_comp::PhotoService::GetInstance()->GetUserPhoto(accid);
}

vel_comp::UnregisterCallback PhotoHelper::RegPhotoReady(const vel_comp::OnPhotoReadyCallback& callback) {
  return vel_comp::PhotoService::GetInstance()->RegPhotoReady(callback);
}

}  // namespace vel_ui
