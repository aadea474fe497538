/*
 * Forwards the tool functions to vel.dll, looking each one up by its exported name. The text
 * functions are synchronous and pass the char* they get straight to TakeSdkText, which turns it
 * into a std::string. Speech to text is asynchronous: GetAudioTextAsync stores a copy of the
 * closure among the pending callbacks and sends its user data along, and OnAudioText uses that
 * user data to find the copy again and post the text to it.
 */
#include "sdk/tool.h"

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

typedef void(__cdecl* AudioTextCb)(int rescode, const char* text, const char* json_extension,
                                   const void* user_data);
typedef char*(__cdecl* TextOfTextFn)(const char* input);
typedef char*(__cdecl* TextFn)();
typedef void(__cdecl* GetAudioTextFn)(const char* json_audio_info, const char* json_extension,
                                      AudioTextCb cb, const void* user_data);

void __cdecl OnAudioText(int rescode, const char* text, const char* /*json_extension*/,
                         const void* user_data) {
  // Without a stored copy for this user data there is nobody to tell, and the result is dropped.
  auto copy = TakeOneShotCopy<Tool::GetAudioTextCallback>(VelPendingCallbacks(), user_data);
  if (copy)
    PostCall(copy->function, rescode, CStringToString(text));
}

}  // namespace

std::string Tool::GetUserAppdataDir(const std::string& app_account) {
  return TakeSdkText(CallVelFunction<TextOfTextFn>("vel_tool_get_user_appdata_dir",
                                                   app_account.c_str()));
}

std::string Tool::GetLocalAppdataDir() {
  return TakeSdkText(CallVelFunction<TextFn>("vel_tool_get_local_appdata_dir"));
}

std::string Tool::GetMd5(const std::string& input) {
  return TakeSdkText(CallVelFunction<TextOfTextFn>("vel_tool_get_md5", input.c_str()));
}

std::string Tool::GetFileMd5(const std::string& file_path) {
  return TakeSdkText(CallVelFunction<TextOfTextFn>("vel_tool_get_file_md5", file_path.c_str()));
}

std::string Tool::GetUuid() {
  return TakeSdkText(CallVelFunction<TextFn>("vel_tool_get_uuid"));
}

bool Tool::GetAudioTextAsync(const AudioToTextInfo& audio_info,
                             const GetAudioTextCallback& callback,
                             const std::string& json_extension) {
  // This check comes before the closure is stored; otherwise a refused request would leave a
  // pending copy that no reply ever takes out.
  if (audio_info.mime_type.empty() || audio_info.sample_rate.empty() || audio_info.url.empty() ||
      audio_info.duration == 0) {
    return false;
  }
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  Json::Value request;
  request["mime"] = audio_info.mime_type;
  request["samp"] = audio_info.sample_rate;
  request["url"] = audio_info.url;
  request["dur"] = static_cast<Json::UInt64>(audio_info.duration);
  // The temporary request text lives until the end of this statement, so its pointer is valid just
  // for the duration of the call.
  CallVelFunction<GetAudioTextFn>("vel_tool_get_audio_text_async",
                                  JsonValueToString(request).c_str(), json_extension.c_str(),
                                  &OnAudioText, user_data);
  return true;
}

}  // namespace vel
