// Voice messages: the client's side of "vel_audio.dll". The manager loads
// the library itself, starts and stops playback and recording through it,
// remembers which voice plays and which recording runs, and hands the
// library's recording reports (posted to the UI thread by the audio
// callbacks) to whoever registered for them. Everything runs on thread 0.
#ifndef MODULE_AUDIO_AUDIO_MANAGER_H_
#define MODULE_AUDIO_AUDIO_MANAGER_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/callback/weak_callback.h"
#include "module/service/service_observers.h"
#include "sdk/sdk_instance.h"

namespace vel_comp {

typedef std::function<void(const std::string& session_id, int code)> StartCaptureCallback;
typedef std::function<void(int code, const std::string& session_id, const std::string& message_id,
                           const std::string& file_path, const std::string& file_ext, long file_size,
                           int duration)>
    StopCaptureCallback;
typedef std::function<void(const std::string& session_id, int code)> CancelCaptureCallback;
typedef std::function<void(int code, const wchar_t* devices)> EnumCaptureDeviceCallback;
// Playback reports for the windows that show voice messages.
typedef std::function<void(int code, const std::string& session_id, const std::string& message_id)>
    PlayAudioCallback;
typedef std::function<void(const std::string& session_id, const std::string& message_id)> StopAudioCallback;

class AudioManager : public vbase::SupportWeakCallback {
 public:
  static AudioManager* GetInstance();
  ~AudioManager() override;

  // Loads the library, starts it with the user data folder (UTF-8) and
  // registers the audio callbacks; the result is the library's start.
  bool InitAudio(const std::string& user_data_dir);

  bool PlayAudio(const std::string& file_path, const std::string& session_id, const std::string& message_id,
                 int audio_format);
  bool StopPlayAudio(const std::string& session_id);
  bool StartCapture(const std::string& session_id, const std::string& message_id, int audio_format,
                    int max_seconds, int volume, const wchar_t* capture_device);
  bool StopCapture(const std::string& session_id);
  // Drops the running recording of the session, or the one it has just
  // finished (the stop report names its file), and removes its file.
  bool CancelCapture(const std::string& session_id, const std::string& file_path);

  UnregisterCallback RegStartCaptureCb(const StartCaptureCallback& callback);
  UnregisterCallback RegStopCaptureCb(const StopCaptureCallback& callback);
  UnregisterCallback RegCancelCaptureCb(const CancelCaptureCallback& callback);
  UnregisterCallback RegEnumCaptureDeviceCb(const EnumCaptureDeviceCallback& callback);
  UnregisterCallback RegPlayAudioCb(const PlayAudioCallback& callback);
  UnregisterCallback RegStopAudioCb(const StopAudioCallback& callback);

  // The library's reports, on thread 0.
  void InvokeStartCaptureCallback(int code);
  void InvokeStopCaptureCallback(int code, const std::string& session_id, const std::string& message_id,
                                 const std::string& file_path, const std::string& file_ext, long file_size,
                                 int duration);
  void InvokeCancelCaptureCallback(int code);
  void InvokeEnumCaptureDeviceCallback(int code, const wchar_t* devices);
  void InvokePlayAudioCallback(int code, const std::string& session_id, const std::string& message_id);
  void InvokeStopAudioCallback(const std::string& session_id, const std::string& message_id);

  std::string GetPlaySid() const { return play_sid_; }
  std::string GetPlayCid() const { return play_cid_; }
  std::string GetCaptureSid() const { return capture_sid_; }
  std::string GetCaptureCid() const { return capture_cid_; }
  void ClearPlayInfo();
  void ClearCaptureInfo();

 private:
  AudioManager() = default;

  std::string play_sid_;
  std::string play_cid_;
  std::string capture_sid_;
  std::string capture_cid_;
  // The last recording the library reported finished: it may still be
  // cancelled by its session.
  std::string finished_sid_;
  std::string finished_path_;
  ObserverTable<StartCaptureCallback> start_capture_observers_;
  ObserverTable<PlayAudioCallback> play_audio_observers_;
  ObserverTable<StopAudioCallback> stop_audio_observers_;
  ObserverTable<StopCaptureCallback> stop_capture_observers_;
  ObserverTable<CancelCaptureCallback> cancel_capture_observers_;
  ObserverTable<EnumCaptureDeviceCallback> device_observers_;
};

// The loaded "vel_audio.dll", for the SDK clean-up and the recording panel;
// null until InitAudio has loaded it.
vel::SDKInstance* GetAudioModule();
// At exit: uninitialises and frees the library.
void CleanupAudioModule();

// Calls a function of "vel_audio.dll" by name; a library that is not loaded
// or lacks the function yields a value-initialised result (false).
template <typename FunctionPtr, typename... Args>
auto CallAudioFunction(const char* name, Args&&... args) {
  return vel::CallSdkFunction(GetAudioModule(), name, static_cast<FunctionPtr>(nullptr),
                              std::forward<Args>(args)...);
}

}  // namespace vel_comp

#endif  // MODULE_AUDIO_AUDIO_MANAGER_H_
