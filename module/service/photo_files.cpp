/*
 * Names, checks and stores the photo files that the services show. EnsurePhotoFolder supplies the
 * folder, GetPhotoFileName derives a fixed name from the URL, and StoreDownloadedPhoto brings a
 * finished download to that place. A file counts as a photo only if GDI+ can load it; the folder
 * and default-image functions return an empty path when they have nothing to offer.
 */
#include "module/service/photo_files.h"

#include <windows.h>
#include <gdiplus.h>

#include <mutex>

#include "app/app_paths.h"
#include "base/file/file_util.h"
#include "base/util/unicode_conversion.h"

namespace vel_comp {

namespace {

// The UI toolkit starts GDI+ for the program; a service used before it (or
// without it, in tests) starts its own reference, kept for the process.
void EnsureGdiplusStarted() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished, so none of them loads an
  // image before the startup was attempted.
  std::call_once(once, []() {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  });
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::wstring GetPhotoFileName(const std::string& url) { return vbase::UTF8ToUTF16(GetStringMd5(url)); }

// A case-sensitive prefix test: "https" passes as well, "HTTP" does not, and a text shorter than
// four characters simply compares unequal.
bool IsDownloadableUrl(const std::string& url) { return url.compare(0, 4, "http") == 0; }

bool IsValidImageFile(const std::wstring& path) {
  if (path.empty() || !FileExists(path))
    return false;
  EnsureGdiplusStarted();
  Gdiplus::GpImage* image = nullptr;
  if (Gdiplus::DllExports::GdipLoadImageFromFile(path.c_str(), &image) != Gdiplus::Ok || image == nullptr)
    return false;
  // GDI+ keeps the file locked while the image object exists; without this the file could not be
  // removed or replaced afterwards.
  Gdiplus::DllExports::GdipDisposeImage(image);
  return true;
}

std::wstring GetDefaultUserPhoto() {
  const std::wstring path = GetAppDirectory() + L"res\\faces\\default\\default.png";
  return FileExists(path) ? path : std::wstring();
}

std::wstring EnsurePhotoFolder(const std::wstring& folder) {
  // Without a signed-in account's data folder the name would be relative
  // to the working directory.
  const bool full_path = (folder.size() >= 3 && folder[1] == L':') || folder.compare(0, 2, L"\\\\") == 0;
  // "C:\" and "\\server\" forms pass; a bare "demo_res\" fails both tests.
  if (!full_path)
    return std::wstring();
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    vbase::CreateDirectoryRecursively(folder.c_str());
  return folder;
}

bool StoreDownloadedPhoto(const std::string& downloaded_utf8, const std::wstring& target) {
  const std::wstring downloaded = vbase::UTF8ToUTF16(downloaded_utf8);
  if (!FileExists(downloaded))
    return false;
  // Windows file names ignore case. Without this branch a file already at its target would be
  // deleted by the clean-up below.
  if (::lstrcmpiW(downloaded.c_str(), target.c_str()) == 0)
    return IsValidImageFile(target);  // already in its place
  bool stored = false;
  if (downloaded.size() < MAX_PATH && target.size() < MAX_PATH)
    stored = vbase::CopyFileTo(downloaded, target);
  // The downloaded file goes whether or not the copy succeeded, so failed attempts do not pile up.
  vbase::RemoveFile(downloaded);
  // A copy that does not load as an image is taken away again, and the caller gets false.
  if (stored && !IsValidImageFile(target)) {
    vbase::RemoveFile(target);
    stored = false;
  }
  return stored;
}

}  // namespace vel_comp
