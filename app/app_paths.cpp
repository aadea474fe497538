#include "app/app_paths.h"

#include "app/login/login_session.h"
#include "base/file/file_util.h"
#include "base/util/unicode_conversion.h"
#include "sdk/sdk_instance.h"

namespace {

// The tool functions of vel.dll that return a text the caller gives back.
std::string CallTextTool(const char* name) {
  typedef char*(__cdecl * Function)();
  return vel::TakeSdkText(vel::CallVelFunction<Function>(name));
}

std::string CallTextTool(const char* name, const std::string& argument) {
  typedef char*(__cdecl * Function)(const char*);
  return vel::TakeSdkText(vel::CallVelFunction<Function>(name, argument.c_str()));
}

}  // namespace

std::wstring GetAppDirectory() { return vbase::GetCurrentModuleDirectory(); }

std::wstring GetLocalAppDataDir() {
  return vbase::UTF8ToUTF16(CallTextTool("vel_tool_get_local_appdata_dir"));
}

std::wstring GetLocalDataPath() {
  std::wstring root = GetLocalAppDataDir();
  if (root.empty())
    return std::wstring();
  return root + L"Velmora\\VEL\\";
}

std::wstring GetUserAppDataDir(const std::string& account) {
  return vbase::UTF8ToUTF16(CallTextTool("vel_tool_get_user_appdata_dir", account));
}

std::wstring GetCurrentUserDataDir() {
  return GetUserAppDataDir(LoginSession::GetInstance()->GetAccount());
}

std::wstring GetCurrentUserImagePath() { return GetCurrentUserDataDir() + L"image\\"; }

std::wstring GetCurrentUserAudioPath() { return GetCurrentUserDataDir() + L"audio\\"; }

std::string GenerateUuid() { return CallTextTool("vel_tool_get_uuid"); }

std::string GetStringMd5(const std::string& text) {
  return CallTextTool("vel_tool_get_md5", text);
}
