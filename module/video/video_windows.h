// What the video manager needs of the windows it drives: the one-to-one call
// window and the audio/video settings window. The windows themselves live
// with the call and settings screens; they derive from vel_comp::WindowEx
// and from these interfaces, register under the names below, and the
// manager finds them through the windows manager. The screens hand the
// manager a factory for each window at start-up.
#ifndef MODULE_VIDEO_VIDEO_WINDOWS_H_
#define MODULE_VIDEO_VIDEO_WINDOWS_H_

#include <cstdint>
#include <functional>
#include <string>

namespace vel_comp {

class WindowEx;

// The call window: class name and window id "VideoForm".
class VideoChatWindow {
 public:
  static constexpr const wchar_t* kClassName = L"VideoForm";

  virtual ~VideoChatWindow() = default;

  // Set once its own call start succeeded or once it accepted an invitation.
  virtual bool IsInCall() const = 0;
  virtual int64_t GetChannelId() const = 0;
  virtual void SetStatus(int status) = 0;

  virtual void StartCalling(bool video) = 0;
  virtual void StartReceiving(int64_t channel_id, bool video) = 0;
  virtual void OnStartChatResult(bool ok, int64_t channel_id) = 0;
  virtual void OnPeerRefused() = 0;
  virtual void OnControlNotify(int type) = 0;
  virtual void OnConnectResult(bool ok) = 0;
  virtual void ChangeToTalking() = 0;
  virtual void OnNetStatus(int code) = 0;
  virtual void OnRecordMp4Closed(int status, const std::string& file) = 0;
  virtual void EnterEndCallPage(int reason) = 0;
  virtual void OnAudioDeviceStatus(uint32_t status) = 0;
  virtual void OnVideoDeviceStatus(uint32_t status) = 0;
  virtual void OnVideoDeviceStarted(bool ok) = 0;
  // The microphone and speaker buttons after a volume change.
  virtual void RefreshAudioButtons() = 0;
};

// The audio/video settings window: class name and window id "VideoSettingForm".
class VideoSettingWindow {
 public:
  static constexpr const wchar_t* kClassName = L"VideoSettingForm";

  virtual ~VideoSettingWindow() = default;

  virtual void ShowAudioPage() = 0;
  virtual void OnVideoDeviceStarted(bool ok) = 0;
  virtual void OnVideoDeviceStatus(uint32_t status) = 0;
  virtual void RefreshAudioDevices() = 0;
  virtual void RefreshVolumes() = 0;
};

// New, not yet created windows; the manager creates, places and shows them.
typedef std::function<WindowEx*(const std::string& peer)> VideoChatWindowFactory;
typedef std::function<WindowEx*()> VideoSettingWindowFactory;

}  // namespace vel_comp

#endif  // MODULE_VIDEO_VIDEO_WINDOWS_H_
