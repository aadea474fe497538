// The tool functions of vel.dll: the SDK's data folders, MD5, UUIDs and the
// conversion of a voice message into text.
#ifndef SDK_TOOL_H_
#define SDK_TOOL_H_

#include <functional>
#include <string>

#include "sdk/sysmsg_records.h"

namespace vel {

class Tool {
 public:
  typedef std::function<void(int rescode, const std::string& text)> GetAudioTextCallback;

  // Synchronous; the empty string when the library lacks the function.
  // The account's data folder ends in a separator.
  static std::string GetUserAppdataDir(const std::string& app_account);
  static std::string GetLocalAppdataDir();
  static std::string GetMd5(const std::string& input);
  static std::string GetFileMd5(const std::string& file_path);
  static std::string GetUuid();

  // False, calling nothing, unless the mime type, sample rate and url are
  // given and the duration is not 0. The text arrives on the UI thread.
  static bool GetAudioTextAsync(const AudioToTextInfo& audio_info,
                                const GetAudioTextCallback& callback,
                                const std::string& json_extension = "");
};

}  // namespace vel

#endif  // SDK_TOOL_H_
