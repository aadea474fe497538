/*
 * Builds the program's folder paths from what the SDK and the module directory report. The current
 * user's paths ask the login session at the moment of the call, so they follow the signed-in
 * account. Paths are joined by plain concatenation, which relies on a separator ending the left
 * part.
 */
#include "app/app_paths.h"

#include "app/login/login_session.h"
#include "base/file/file_util.h"
#include "base/util/unicode_conversion.h"
#include "sdk/tool.h"

const wchar_t kUserImageFolderName[] = L"image\\";
const wchar_t kUserAudioFolderName[] = L"audio\\";

std::wstring GetAppDirectory() { return vbase::GetCurrentModuleDirectory(); }

std::wstring GetLocalAppDataDir() {
  return vbase::UTF8ToUTF16(vel::Tool::GetLocalAppdataDir());
}

std::wstring GetLocalDataPath() {
  std::wstring root = GetLocalAppDataDir();
  // Without this check an empty root would yield the relative path "Velmora\VEL\".
  if (root.empty())
    return std::wstring();
  return root + L"Velmora\\VEL\\";
}

std::wstring GetUserAppDataDir(const std::string& account) {
  return vbase::UTF8ToUTF16(vel::Tool::GetUserAppdataDir(account));
}

std::wstring GetCurrentUserDataDir() {
  return GetUserAppDataDir(LoginSession::GetInstance()->GetAccount());
}

std::wstring GetCurrentUserDataDirWrapper() { return GetCurrentUserDataDir(); }

std::wstring GetCurrentUserImagePath() { return GetCurrentUserDataDir() + kUserImageFolderName; }

std::wstring GetCurrentUserAudioPath() { return GetCurrentUserDataDir() + kUserAudioFolderName; }

std::string GenerateUuid() { return vel::Tool::GetUuid(); }

std::string GetStringMd5(const std::string& text) {
  return vel::Tool::GetMd5(text);
}
