// The local files of head images and classroom photos: their names, the
// check that a file really is an image, the default pictures and the copy of
// a finished download to its place.
#ifndef MODULE_SERVICE_PHOTO_FILES_H_
#define MODULE_SERVICE_PHOTO_FILES_H_

#include <string>

namespace vel_comp {

// The file name of the image at |url|: the MD5 text of the URL, no extension.
std::wstring GetPhotoFileName(const std::string& url);
// Only http and https addresses are fetched.
bool IsDownloadableUrl(const std::string& url);
// True when the file exists and GDI+ loads it as an image.
bool IsValidImageFile(const std::wstring& path);
// Program folder + "res\faces\default\default.png"; "" when it is missing.
std::wstring GetDefaultUserPhoto();
// |folder| (ending in a separator), created with its parents when missing;
// "" for a folder that is not a full path (no account's data folder yet).
std::wstring EnsurePhotoFolder(const std::wstring& folder);
// Moves a finished download to |target|: copies it (replacing an older
// file) and deletes the download. True only when |target| then holds an
// image; a download that could not be copied (a path of MAX_PATH or more
// characters, a failed copy) or is no image yields false and leaves no
// file at |target|.
bool StoreDownloadedPhoto(const std::string& downloaded_utf8, const std::wstring& target);

}  // namespace vel_comp

#endif  // MODULE_SERVICE_PHOTO_FILES_H_
