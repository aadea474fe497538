// The C callbacks handed to the SDK for the video-chat module and a few
// neighbours. They run on SDK threads: frames go into the video manager's
// frame store at once, the device enumeration answers inside the
// enumeration call, everything else is copied and posted to the UI thread.
// The multi-device push setting and the attachment download results already
// arrive on the UI thread through their bindings.
#ifndef MODULE_VIDEO_VIDEO_CALLBACK_H_
#define MODULE_VIDEO_VIDEO_CALLBACK_H_

#include <cstdint>
#include <functional>
#include <string>

#include "sdk/sdk_defines.h"

namespace vel_comp {

void __cdecl OnCaptureVideoDataCallback(uint64_t time, const char* data, uint32_t size,
                                        uint32_t width, uint32_t height, const char* json,
                                        const void* user_data);
void __cdecl OnReceiveVideoDataCallback(uint64_t time, const char* data, uint32_t size,
                                        uint32_t width, uint32_t height, const char* json,
                                        const void* user_data);
void __cdecl OnVChatEventCallback(int type, int64_t channel_id, int code, const char* json,
                                  const void* user_data);
void __cdecl OnDeviceEnumCallback(bool ok, int type, const char* json, const void* user_data);
void __cdecl OnDeviceStatusCallback(int type, uint32_t status, const char* path, const char* json,
                                    const void* user_data);
void __cdecl OnStartDeviceCallback(int type, bool ok, const char* json, const void* user_data);

// The profile window ("ProfileForm") as the multi-device push setting
// reaches it; the profile screen implements it.
class MultiportPushView {
 public:
  static constexpr const wchar_t* kClassName = L"ProfileForm";
  virtual ~MultiportPushView() = default;
  // The account whose card the window shows.
  virtual std::string GetShownAccount() const = 0;
  // Sets the switch without raising its select events.
  virtual void SetMultiportPushSwitch(bool on) = 0;
};

// Result of the multi-device push setting (the SDK's push, and the get and
// set calls of the profile window): on 200 the open profile window of the
// own account shows the switch.
void OnMultiportPushConfigResult(vel::VELResCode code, bool switch_on);

// The open chat that shows a session's attachments; the chat screens
// implement it.
class AttachmentDownloadReceiver {
 public:
  virtual ~AttachmentDownloadReceiver() = default;
  virtual void OnDownloadCallback(const std::string& message_id, bool success) = 0;
};
// Finds the open receiver of a session id (null when none is open); the
// chat screens install it. Without one, download results go nowhere.
typedef std::function<AttachmentDownloadReceiver*(const std::string& session_id)>
    AttachmentDownloadReceiverFinder;
void SetAttachmentDownloadReceiverFinder(const AttachmentDownloadReceiverFinder& finder);

// Result of an attachment download that the SDK started by itself: the
// chat of |session_id| learns whether |message_id|'s file arrived.
void OnAttachmentDownloadResult(vel::VELResCode code, const std::string& file_path,
                                const std::string& session_id, const std::string& message_id);

}  // namespace vel_comp

#endif  // MODULE_VIDEO_VIDEO_CALLBACK_H_
