// The voice recording panel of a session box: checks for a capture device,
// records through the audio manager, shows the elapsed time, and on "send"
// or "cancel" hands the recording (or its cancellation) to the box through
// the completion callback. UI thread only.
#ifndef GUI_SESSION_CONTROL_AUDIO_CAPTURE_VIEW_H_
#define GUI_SESSION_CONTROL_AUDIO_CAPTURE_VIEW_H_

#include <functional>
#include <string>

#include "base/callback/weak_callback.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/core/box.h"

namespace ui {
class EventArgs;
}

namespace vel_comp {

// (result code, session id, file path, file extension, file size, duration)
typedef std::function<void(int code, const std::string& session_id, const std::string& file_path,
                           const std::string& file_ext, long file_size, int duration)>
    AudioCaptureCompleteCallback;

class AudioCaptureView : public ui::ButtonTemplate<ui::Box>, public virtual vbase::SupportWeakCallback {
 public:
  // The code handed to the completion callback for a cancelled recording.
  static constexpr int kCancelledCode = 100;

  AudioCaptureView();
  ~AudioCaptureView() override;

  void InitControl(const std::string& session_id, const AudioCaptureCompleteCallback& callback);
  void ShowControl();

  // The audio manager's reports (registered by InitControl).
  void OnStartCaptureCallback(const std::string& session_id, int code);
  void OnStopCaptureCallback(int code, const std::string& session_id, const std::string& message_id,
                             const std::string& file_path, const std::string& file_ext, long file_size,
                             int duration);
  void OnCancelCaptureCallback(const std::string& session_id, int code);
  void OnEnumCaptureDeviceCallback(int code, const wchar_t* devices);

 private:
  bool OnClicked(ui::EventArgs* event);
  void OnTick();
  void SetTip(const wchar_t* text_id);
  void EnableButtons(bool enable);
  void Complete(int code, const std::string& file_path, const std::string& file_ext, long file_size,
                int duration);

  std::string session_id_;
  AudioCaptureCompleteCallback complete_callback_;
  bool cancel_flag_ = false;
  std::string recording_message_id_;
  // A recording the user cancelled after its stop had been asked for (or
  // before the library took the stop): when its stop report still comes,
  // its file is deleted and nothing more is reported.
  std::string discarded_message_id_;
  // Set between a start that the manager took and the recording's stop
  // report.
  bool recording_pending_ = false;
  ui::Label* time_text_ = nullptr;
  ui::Label* tip_text_ = nullptr;
  ui::Button* btn_start_capture_ = nullptr;
  ui::Button* btn_send_audio_ = nullptr;
  vbase::WeakCallbackFlag timer_flag_;
  int32_t elapsed_seconds_ = 0;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_AUDIO_CAPTURE_VIEW_H_
