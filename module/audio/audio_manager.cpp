/*
 * Drives voice playback and recording through functions looked up by name in the audio library. A
 * request records or clears the ids of the voice concerned and then calls the library; its bool is
 * only the immediate answer. The outcome comes later through the Invoke methods, which adjust the
 * ids and tell the observers. The ids have no lock, so requests and reports must share one thread.
 * InitAudio has to come before any request, and CleanupAudioModule after the last.
 */
#include "module/audio/audio_manager.h"

#include "module/audio/audio_callback.h"

namespace vel_comp {

namespace {

const char kAudioLibrary[] = "vel_audio.dll";
const int kResOk = 200;

// The library's C types, as this client calls them.
typedef void(__cdecl* PlayCb)(int code, const char* file_path, const char* session_id, const char* message_id);
typedef void(__cdecl* CodeCb)(int code);
typedef void(__cdecl* StopCaptureCb)(int code, const char* session_id, const char* message_id,
                                     const char* file_path, const char* file_ext, int32_t file_size,
                                     int32_t duration);
typedef void(__cdecl* DevicesCb)(int code, const wchar_t* devices);

// The functions are found by name alone, so nothing checks these signatures: a wrong parameter or
// calling convention here would compile and fail only when called.
typedef bool(__cdecl* InitFn)(const char* user_data_dir);
typedef bool(__cdecl* RegPlayCbFn)(PlayCb cb);
typedef bool(__cdecl* RegCodeCbFn)(CodeCb cb);
typedef bool(__cdecl* RegStopCaptureCbFn)(StopCaptureCb cb);
typedef bool(__cdecl* RegDevicesCbFn)(DevicesCb cb);
typedef bool(__cdecl* PlayFn)(const char* file_path, const char* session_id, const char* message_id,
                              int audio_format);
typedef bool(__cdecl* NoArgFn)();
typedef bool(__cdecl* StartCaptureFn)(const char* session_id, const char* message_id, int audio_format,
                                      int max_seconds, int volume, const wchar_t* capture_device);
typedef bool(__cdecl* CancelFn)(const char* file_path);

// Owned here: set only after a successful load and deleted by CleanupAudioModule. Null makes every
// CallAudioFunction yield false.
vel::SDKInstance* g_audio_module = nullptr;

}  // namespace

vel::SDKInstance* GetAudioModule() { return g_audio_module; }

void CleanupAudioModule() {
  if (!g_audio_module) return;
  // The order matters: the library's own shutdown has to run while its code is still loaded, and
  // the instance is deleted only after unloading. Resetting the pointer makes a second clean-up do
  // nothing.
  CallAudioFunction<NoArgFn>("vel_audio_uninit_module");
  g_audio_module->UnloadSdkDll();
  delete g_audio_module;
  g_audio_module = nullptr;
}

AudioManager* AudioManager::GetInstance() {
  // Built on first use; the language guarantees a single construction even if the library's thread
  // and the UI thread get here together.
  static AudioManager instance;
  return &instance;
}

AudioManager::~AudioManager() = default;

bool AudioManager::InitAudio(const std::string& user_data_dir) {
  // A second call keeps the loaded library but starts it and registers the callbacks again. After
  // a failed load the pointer is still null, so a later call can try afresh.
  if (!g_audio_module) {
    auto* module = new vel::SDKInstance();
    if (!module->LoadSdkDll("", kAudioLibrary)) {
      delete module;
      return false;
    }
    g_audio_module = module;
  }
  const bool ready = CallAudioFunction<InitFn>("vel_audio_init_module", user_data_dir.c_str());
  CallAudioFunction<RegPlayCbFn>("vel_audio_reg_start_play_cb", &OnPlayAudioCallback);
  CallAudioFunction<RegPlayCbFn>("vel_audio_reg_stop_play_cb", &OnStopAudioCallback);
  CallAudioFunction<RegCodeCbFn>("vel_audio_reg_start_capture_cb", &OnStartCaptureCallback);
  CallAudioFunction<RegStopCaptureCbFn>("vel_audio_reg_stop_capture_cb", &OnStopCaptureCallback);
  CallAudioFunction<RegCodeCbFn>("vel_audio_reg_cancel_audio_cb", &OnCancelCaptureCallback);
  CallAudioFunction<RegDevicesCbFn>("vel_audio_reg_enum_capture_device_cb", &OnEnumCaptureDeviceCallback);
  return ready;
}

bool AudioManager::PlayAudio(const std::string& file_path, const std::string& session_id,
                             const std::string& message_id, int audio_format) {
  // A new voice replaces the ids without asking whether another one plays; a late stop report of
  // the old voice then no longer matches them.
  play_sid_ = session_id;
  play_cid_ = message_id;
  return CallAudioFunction<PlayFn>("vel_audio_play_audio", file_path.c_str(), session_id.c_str(),
                                   message_id.c_str(), audio_format);
}

bool AudioManager::StopPlayAudio(const std::string& session_id) {
  if (session_id != play_sid_) return false;
  // Forgets the voice at once instead of waiting for the report, which then finds no match and
  // only informs the observers.
  ClearPlayInfo();
  return CallAudioFunction<NoArgFn>("vel_audio_stop_play_audio");
}

bool AudioManager::StartCapture(const std::string& session_id, const std::string& message_id, int audio_format,
                                int max_seconds, int volume, const wchar_t* capture_device) {
  // A non-empty capture_sid_ is the sign that a recording runs, so a second start is refused, even
  // for the same session.
  if (!capture_sid_.empty()) return false;
  capture_sid_ = session_id;
  capture_cid_ = message_id;
  return CallAudioFunction<StartCaptureFn>("vel_audio_start_capture", session_id.c_str(), message_id.c_str(),
                                           audio_format, max_seconds, volume, capture_device);
}

bool AudioManager::StopCapture(const std::string& session_id) {
  if (session_id != capture_sid_) return false;
  // Frees the slot at once, so another recording can be requested before the stop report arrives.
  // That report brings its own ids and does not need these.
  ClearCaptureInfo();
  return CallAudioFunction<NoArgFn>("vel_audio_stop_capture");
}

bool AudioManager::CancelCapture(const std::string& session_id, const std::string& file_path) {
  // Without this check an empty id would equal the empty capture_sid_ of an idle manager and reach
  // the library as a valid cancel.
  if (session_id.empty()) return false;
  if (session_id == capture_sid_) {
    ClearCaptureInfo();
  } else if (session_id == finished_sid_ && file_path == finished_path_) {
    // Stopping forgets the ids at once, so a recording cancelled after its
    // stop (the recording panel's cancel button) is found by its file.
    finished_sid_.clear();
    finished_path_.clear();
  } else {
    return false;
  }
  return CallAudioFunction<CancelFn>("vel_audio_cancel_audio", file_path.c_str());
}

// The function handed back ends the registration; an observer that captures an object must be
// unregistered before that object is destroyed.
UnregisterCallback AudioManager::RegStartCaptureCb(const StartCaptureCallback& callback) {
  return RegisterObserver(this, &start_capture_observers_, callback);
}

UnregisterCallback AudioManager::RegStopCaptureCb(const StopCaptureCallback& callback) {
  return RegisterObserver(this, &stop_capture_observers_, callback);
}

UnregisterCallback AudioManager::RegCancelCaptureCb(const CancelCaptureCallback& callback) {
  return RegisterObserver(this, &cancel_capture_observers_, callback);
}

UnregisterCallback AudioManager::RegPlayAudioCb(const PlayAudioCallback& callback) {
  return RegisterObserver(this, &play_audio_observers_, callback);
}

UnregisterCallback AudioManager::RegStopAudioCb(const StopAudioCallback& callback) {
  return RegisterObserver(this, &stop_audio_observers_, callback);
}

void AudioManager::InvokePlayAudioCallback(int code, const std::string& session_id, const std::string& message_id) {
  play_audio_observers_.Notify(code, session_id, message_id);
}

void AudioManager::InvokeStopAudioCallback(const std::string& session_id, const std::string& message_id) {
  stop_audio_observers_.Notify(session_id, message_id);
}

UnregisterCallback AudioManager::RegEnumCaptureDeviceCb(const EnumCaptureDeviceCallback& callback) {
  return RegisterObserver(this, &device_observers_, callback);
}

void AudioManager::InvokeStartCaptureCallback(int code) {
  const std::string session_id = capture_sid_;  // observers may change the ids
  start_capture_observers_.Notify(session_id, code);
  // Comes after Notify so that observers still see the ids of the recording that failed. With code
  // 104, for instance, they are cleared here and the next StartCapture is accepted, while one made
  // from inside an observer is still refused.
  if (code != kResOk) ClearCaptureInfo();
}

void AudioManager::InvokeStopCaptureCallback(int code, const std::string& session_id, const std::string& message_id,
                                             const std::string& file_path, const std::string& file_ext,
                                             long file_size, int duration) {
  if (session_id.empty() || message_id.empty()) return;
  // A report for another recording, such as one stopped just before the current one began, must
  // not free the slot of the running one.
  if (session_id == capture_sid_ && message_id == capture_cid_) ClearCaptureInfo();
  // Set before Notify because an observer may call CancelCapture from within it, and that call
  // looks for exactly this session and file. Only the latest finished recording is remembered.
  finished_sid_ = session_id;
  finished_path_ = file_path;
  stop_capture_observers_.Notify(code, session_id, message_id, file_path, file_ext, file_size, duration);
}

void AudioManager::InvokeCancelCaptureCallback(int code) {
  // The library's cancel report names no session, so observers get the one held when it arrives.
  // The copy keeps that value steady while they run, and the ids are cleared whatever the code.
  const std::string session_id = capture_sid_;
  cancel_capture_observers_.Notify(session_id, code);
  ClearCaptureInfo();
}

void AudioManager::InvokeEnumCaptureDeviceCallback(int code, const wchar_t* devices) {
  // The list may be null and is valid only during the call; an observer that needs it longer must
  // copy it.
  device_observers_.Notify(code, devices);
}

void AudioManager::ClearPlayInfo() {
  play_sid_.clear();
  play_cid_.clear();
}

// Emptying capture_sid_ is what lets StartCapture accept again. The finished recording's session
// and path are left alone, so it can still be cancelled.
void AudioManager::ClearCaptureInfo() {
  capture_sid_.clear();
  capture_cid_.clear();
}

}  // namespace vel_comp
