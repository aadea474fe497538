// The program's folders and the SDK's tool functions that name them.
//
//   program directory      settings, version file, skins, resources
//   local data folder      crash dumps and the login database
//   user data folder       per account: log, databases, downloads, images
//
// Every folder is a wide string ending in a separator.
#ifndef APP_APP_PATHS_H_
#define APP_APP_PATHS_H_

#include <string>

// Directory of the executable.
std::wstring GetAppDirectory();
// The local application-data folder as the SDK reports it; empty while the
// SDK is not started.
std::wstring GetLocalAppDataDir();
// GetLocalAppDataDir followed by "Velmora\VEL\".
std::wstring GetLocalDataPath();
// The SDK's data folder of |account| (UTF-8). Creates nothing.
std::wstring GetUserAppDataDir(const std::string& account);
// The two sub-folders of an account's data folder: downloaded and received
// images, and voice messages. The login creates them.
extern const wchar_t kUserImageFolderName[];  // "image\"
extern const wchar_t kUserAudioFolderName[];  // "audio\"

// The data folder of the logged-in account, and its image and audio folders.
std::wstring GetCurrentUserDataDir();
// The same as GetCurrentUserDataDir, for callers that keep to that name.
std::wstring GetCurrentUserDataDirWrapper();
std::wstring GetCurrentUserImagePath();
std::wstring GetCurrentUserAudioPath();

// A new UUID text from the SDK.
std::string GenerateUuid();
// The MD5 digest text of |text| from the SDK.
std::string GetStringMd5(const std::string& text);

#endif  // APP_APP_PATHS_H_
