/*
 * Runs the voice-recording panel of one session, from the device check to handing over the
 * recorded file. Showing the panel asks for the capture devices, and their answer readies the
 * start button and the clock. A click on start gives the recording a fresh message id; the start
 * report then swaps start for send and sets the clock ticking. Send and cancel both stop the
 * capture, and the stop report hides the panel and runs the completion callback. Reports are
 * matched by session id, and stop reports by message id too, so InitControl must come before the
 * rest.
 */
#include "gui/session/control/audio_capture_view.h"

#include <cstdio>

#include "app/app_paths.h"
#include "base/framework/thread_manager.h"
#include "module/audio/audio_manager.h"
#include "ui/core/event_args.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"

namespace vel_comp {

namespace {

// CallAudioFunction finds the function by its name in a string, so the compiler can't check this
// signature against the library's.
typedef bool(__cdecl* EnumDevicesFn)();

const int kResOk = 200;

// The tips of the start failures the audio library reports.
const wchar_t* StartFailureTip(int code) {
  // An unlisted code such as 105 gives null, which SetTip takes as "keep the present tip".
  switch (code) {
    case 101: return L"STRID_AUDIO_CAPTURE_RECORDER_FAILED";
    case 102: return L"STRID_AUDIO_CAPTURE_PLAYING_NO_RECORD";
    case 103: return L"STRID_AUDIO_CAPTURE_BUSY_RECORDING";
    case 104: return L"STRID_AUDIO_CAPTURE_DEVICE_FAILED";
    default: return nullptr;
  }
}

}  // namespace

AudioCaptureView::AudioCaptureView() = default;

AudioCaptureView::~AudioCaptureView() = default;

void AudioCaptureView::InitControl(const std::string& session_id,
                                   const AudioCaptureCompleteCallback& callback) {
  session_id_ = session_id;
  complete_callback_ = callback;
  ui::GlobalResources::FillBoxFromXml(this, L"session/aduio_capture_view.xml");
  AttachBubbledEvent(ui::kEventClick,
                     vbase::BindWeakMember(&AudioCaptureView::OnClicked, this, std::placeholders::_1));
  // The panel is placed in its window before it is filled.
  ui::Window* window = GetWindow();
  // The search stays below this panel. A missing window, a missing name or another control type
  // all end as a null pointer, hence the checks before each use.
  auto find = [this, window](const wchar_t* name) {
    return window ? window->FindSubControl(this, name) : nullptr;
  };
  time_text_ = dynamic_cast<ui::Label*>(find(L"time_text"));
  tip_text_ = dynamic_cast<ui::Label*>(find(L"tip_text"));
  btn_start_capture_ = dynamic_cast<ui::Button*>(find(L"btn_start_capture"));
  btn_send_audio_ = dynamic_cast<ui::Button*>(find(L"btn_send_audio"));

  // The registrations stay for the program's life; the weak binding silences
  // them once the panel is gone.
  AudioManager* manager = AudioManager::GetInstance();
  using namespace std::placeholders;
  manager->RegStartCaptureCb(
      vbase::BindWeakMember(&AudioCaptureView::OnStartCaptureCallback, this, _1, _2));
  manager->RegStopCaptureCb(vbase::BindWeakMember(&AudioCaptureView::OnStopCaptureCallback, this, _1,
                                                  _2, _3, _4, _5, _6, _7));
  manager->RegCancelCaptureCb(
      vbase::BindWeakMember(&AudioCaptureView::OnCancelCaptureCallback, this, _1, _2));
  manager->RegEnumCaptureDeviceCb(
      vbase::BindWeakMember(&AudioCaptureView::OnEnumCaptureDeviceCallback, this, _1, _2));
}

void AudioCaptureView::ShowControl() {
  if (IsVisible()) return;
  cancel_flag_ = false;
  // Showing through the fade also shows the panel's children.
  SetFadeVisible(true);
  EnableButtons(true);
  // Has to follow the fade, which would otherwise leave start and send showing together.
  if (btn_start_capture_) btn_start_capture_->SetVisible(true);
  if (btn_send_audio_) btn_send_audio_->SetVisible(false);
  CallAudioFunction<EnumDevicesFn>("vel_audio_enum_capture_device");
}

void AudioCaptureView::SetTip(const wchar_t* text_id) {
  if (tip_text_ && text_id) tip_text_->SetTextId(text_id);
}

void AudioCaptureView::EnableButtons(bool enable) {
  if (btn_start_capture_) btn_start_capture_->SetEnabled(enable);
  if (btn_send_audio_) btn_send_audio_->SetEnabled(enable);
}

void AudioCaptureView::OnEnumCaptureDeviceCallback(int code, const wchar_t* devices) {
  // While this session records, a device answer must not disturb the clock or the tip.
  if (AudioManager::GetInstance()->GetCaptureSid() == session_id_) return;
  if (code == kResOk && devices) {
    // A start button that is hidden or was disabled by a refused start keeps its state and its
    // tip, even when devices are found.
    if (btn_start_capture_ && btn_start_capture_->IsVisible() && btn_start_capture_->IsEnabled()) {
      if (time_text_) {
        time_text_->SetVisible(true);
        time_text_->SetText(L"[00:00]");
      }
      SetTip(L"STRID_AUDIO_CAPTURE_READY");
      EnableButtons(true);
    }
    return;
  }
  if (time_text_) time_text_->SetVisible(false);
  SetTip(L"STRID_AUDIO_CAPTURE_NO_DEVICE");
  EnableButtons(false);
}

bool AudioCaptureView::OnClicked(ui::EventArgs* event) {
  if (!event || !event->sender) return true;
  const std::wstring name = event->sender->GetName();
  AudioManager* manager = AudioManager::GetInstance();
  if (name == L"btn_start_capture") {
    if (!manager->GetCaptureSid().empty()) {
      EnableButtons(false);
      SetTip(L"STRID_AUDIO_CAPTURE_BUSY_RECORDING");
    } else if (!manager->GetPlaySid().empty()) {
      EnableButtons(false);
      SetTip(L"STRID_AUDIO_CAPTURE_BUSY_PLAYING");
    } else {
      // The id is set before the capture starts, because OnStopCaptureCallback drops a report
      // whose id differs from it.
      recording_message_id_ = GenerateUuid();
      if (!manager->StartCapture(session_id_, recording_message_id_, 0, 180, 0, 0)) {
        EnableButtons(false);
        SetTip(L"STRID_AUDIO_CAPTURE_BUSY_RECORDING");
      } else {
        recording_pending_ = true;
      }
    }
  } else if (name == L"btn_send_audio") {
    // Only asks for the stop; hiding the panel and passing on the file wait for
    // OnStopCaptureCallback.
    manager->StopCapture(session_id_);
  } else if (name == L"btn_calcel_capture") {
    // Set ahead of the stop request, so that the stop report finds it and discards the file
    // instead of delivering it.
    cancel_flag_ = true;
    if (!manager->StopCapture(session_id_)) {
      cancel_flag_ = false;
      // A recording whose stop was already asked for may still report its
      // file: it is deleted then, whatever came first.
      if (recording_pending_) discarded_message_id_ = recording_message_id_;
      recording_pending_ = false;
      timer_flag_.Cancel();
      SetFadeVisible(false);
      Complete(kCancelledCode, std::string(), std::string(), 0, 0);
    }
  }
  return true;
}

void AudioCaptureView::OnStartCaptureCallback(const std::string& session_id, int code) {
  if (session_id != session_id_) return;
  if (code == kResOk) {
    if (btn_start_capture_) btn_start_capture_->SetVisible(false);
    if (btn_send_audio_) btn_send_audio_->SetVisible(true);
    elapsed_seconds_ = 0;
    // Drops a clock still running from before; two of them would count two seconds for each one
    // that passes.
    timer_flag_.Cancel();
    vbase::ThreadManager::PostRepeatedTaskToCurrentThread(
        timer_flag_.ToWeakCallback([this] { OnTick(); }), vbase::TimeDelta::FromMicroseconds(1000000),
        vbase::ThreadManager::kRepeatForever);
    return;
  }
  recording_pending_ = false;
  if (time_text_) time_text_->SetText(L"[00:00]");
  EnableButtons(false);
  SetTip(StartFailureTip(code));
}

void AudioCaptureView::OnTick() {
  ++elapsed_seconds_;
  wchar_t text[32] = {};
  // 75 seconds show as [01:15]. Minutes are not carried into hours, so 3600 seconds show as
  // [60:00].
  std::swprintf(text, 32, L"[%02d:%02d]", elapsed_seconds_ / 60, elapsed_seconds_ % 60);
  if (time_text_) time_text_->SetText(text);
}

void AudioCaptureView::OnStopCaptureCallback(int code, const std::string& session_id,
                                             const std::string& message_id, const std::string& file_path,
                                             const std::string& file_ext, long file_size, int duration) {
  if (session_id != session_id_) return;
  // Tested before the current id because both are equal until another recording starts. After send
  // and then a refused cancel, for instance, the late report would otherwise run the completion
  // callback a second time.
  if (!discarded_message_id_.empty() && message_id == discarded_message_id_) {
    // Already reported as cancelled: only its file remains to be removed.
    discarded_message_id_.clear();
    AudioManager::GetInstance()->CancelCapture(session_id_, file_path);
    return;
  }
  // A late report of an earlier recording must not hide the panel or stop the clock of the present
  // one.
  if (message_id != recording_message_id_) return;
  recording_pending_ = false;
  timer_flag_.Cancel();
  SetFadeVisible(false);
  if (cancel_flag_) {
    cancel_flag_ = false;
    AudioManager::GetInstance()->CancelCapture(session_id_, file_path);
    // The callback still receives the path, but the file's removal has already been requested;
    // kCancelledCode tells the receiver not to use it.
    Complete(kCancelledCode, file_path, file_ext, file_size, duration);
    return;
  }
  Complete(code, file_path, file_ext, file_size, duration);
}

void AudioCaptureView::OnCancelCaptureCallback(const std::string& session_id, int code) {
  if (session_id != session_id_) return;
}

// The one way out to the owner, for sent, cancelled and failed recordings alike. A cancel whose
// stop was refused arrives here with an empty path and zero size and duration.
void AudioCaptureView::Complete(int code, const std::string& file_path, const std::string& file_ext,
                                long file_size, int duration) {
  if (complete_callback_) complete_callback_(code, session_id_, file_path, file_ext, file_size, duration);
}

}  // namespace vel_comp
