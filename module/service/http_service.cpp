/*
 * Serves member photos from disk and fetches the missing ones, with the default image standing in
 * meanwhile. GetPhotoPath looks for the file and otherwise calls DownloadPhoto, which notes the
 * account under its URL in downloading_; OnDownloaded takes that entry out, stores the file and
 * notifies the accounts that waited. An entry in downloading_ is what marks a download as under
 * way, so it has to go on failure too, or the URL would not be fetched again.
 */
#include "module/service/http_service.h"

#include "app/app_paths.h"
#include "module/service/photo_files.h"
#include "sdk/vos.h"

namespace vel_comp {

HttpService* HttpService::GetInstance() {
  static HttpService instance;
  return &instance;
}

HttpService::~HttpService() = default;

std::wstring HttpService::GetPhotoDir() { return EnsurePhotoFolder(GetCurrentUserDataDir() + L"demo_res\\"); }

std::wstring HttpService::GetPhotoPath(const std::string& accid, const std::string& url) {
  const std::wstring default_photo = GetDefaultUserPhoto();
  // With an empty account or URL the folder is not even created; an empty folder name leads to the
  // default image.
  const std::wstring dir = accid.empty() || url.empty() ? std::wstring() : GetPhotoDir();
  if (dir.empty())
    return default_photo;
  const std::wstring photo = dir + GetPhotoFileName(url);
  if (IsValidImageFile(photo))
    return photo;
  DownloadPhoto(accid, url);
  return default_photo;
}

UnregisterCallback HttpService::RegPhotoReady(const OnPhotoReadyCallback& callback) {
  return RegisterObserver(this, &photo_ready_observers_, callback);
}

void HttpService::DownloadPhoto(const std::string& accid, const std::string& url) {
  const std::wstring dir = accid.empty() || !IsDownloadableUrl(url) ? std::wstring() : GetPhotoDir();
  if (dir.empty())
    return;
  const std::wstring target = dir + GetPhotoFileName(url);
  if (IsValidImageFile(target))
    return;
  // A member list asks on every repaint: one download per photo, and every
  // member showing it hears of it.
  auto& waiting = downloading_[url];
  // operator[] creates an empty set for a new URL, and an account is added right after, so a
  // non-empty set means an earlier call started the download. If A and then B ask for one URL, B
  // only joins the set.
  const bool under_way = !waiting.empty();
  waiting.insert(accid);
  if (under_way)
    return;
  const bool started = vel::Vos::Download(
      url, ToWeakCallback([this, url, target](vel::VELResCode code, const std::string& file_path, const std::string&,
                                              const std::string&) { OnDownloaded(url, target, code, file_path); }));
  // Without a started download no completion clears the entry, so it is dropped here and a later
  // request can try again.
  if (!started)
    downloading_.erase(url);
}

void HttpService::OnDownloaded(const std::string& url, const std::wstring& target, int code,
                               const std::string& file_path) {
  auto it = downloading_.find(url);
  if (it == downloading_.end())
    return;
  // The accounts are moved out and the entry erased before observers run, so an observer that
  // calls back into DownloadPhoto cannot disturb the loop below.
  const std::set<std::string> accounts = std::move(it->second);
  downloading_.erase(it);
  if (code != vel::kVELResSuccess)
    return;
  if (!StoreDownloadedPhoto(file_path, target))
    return;
  for (const std::string& accid : accounts)
    photo_ready_observers_.Notify(kPhotoTypeClassroom, accid, target);
}

}  // namespace vel_comp

namespace vel_ui {

std::wstring HttpPhotoHelper::GetPhotoPath(const std::string& accid, const std::string& url) {
  return vel_comp::HttpService::GetInstance()->GetPhotoPath(accid, url);
}

vel_comp::UnregisterCallback HttpPhotoHelper::RegPhotoReady(const vel_comp::OnPhotoReadyCallback& callback) {
  return vel_comp::HttpService::GetInstance()->RegPhotoReady(callback);
}

}  // namespace vel_ui
