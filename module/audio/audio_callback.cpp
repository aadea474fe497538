/*
 * Carries the audio library's reports over to the UI thread. An entry point turns the C arguments
 * into owned strings, logs them and posts a closure, so the library's thread never touches the
 * manager's ids or observers. On the UI thread the closure calls the manager's matching Invoke
 * method; playback reports first go through a helper that settles the playing ids. Reports posted
 * from one thread keep the order in which they came.
 */
#include "module/audio/audio_callback.h"

#include <string>

#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "module/audio/audio_manager.h"

namespace vel_comp {

namespace {

const int kUiThread = 0;
const int kResOk = 200;

// Building a std::string from a null pointer is undefined, so a null argument becomes an empty
// string, which the id checks further on treat as missing.
std::string Copy(const char* text) { return text ? std::string(text) : std::string(); }

// Posts |task| to the UI thread as a weak callback of the audio manager, so
// that a report arriving after the manager is gone does nothing.
template <typename Task>
void PostToManager(Task task) {
  // Only the pointer is taken on the library's thread; the manager's state is read and changed
  // inside the task.
  AudioManager* manager = AudioManager::GetInstance();
  vbase::ThreadManager::PostTask(kUiThread, manager->ToWeakCallback([manager, task]() { task(manager); }));
}

// Playback reports go to the windows that show voice messages (each picks
// its own); the manager forgets the voice that no longer plays.
void OnPlayStarted(AudioManager* manager, int code, const std::string& session_id, const std::string& message_id) {
  if (session_id.empty() || message_id.empty()) return;
  // A failed start leaves nothing playing, so the ids go before the observers hear of it.
  if (code != kResOk) manager->ClearPlayInfo();
  manager->InvokePlayAudioCallback(code, session_id, message_id);
}

void OnPlayStopped(AudioManager* manager, const std::string& session_id, const std::string& message_id) {
  if (session_id.empty() || message_id.empty()) return;
  // Both ids must match: if voice-2 was started before the stop report of voice-1 arrives, the ids
  // already name voice-2 and must stay.
  if (session_id == manager->GetPlaySid() && message_id == manager->GetPlayCid()) manager->ClearPlayInfo();
  manager->InvokeStopAudioCallback(session_id, message_id);
}

}  // namespace

void __cdecl OnPlayAudioCallback(int code, const char* file_path, const char* session_id, const char* message_id) {
  const std::string sid = Copy(session_id), cid = Copy(message_id);
  VLOG_APP(L"OnPlayAudioCallback: sid={0} cid={1} code={2}") << sid << cid << static_cast<int64_t>(code);
  PostToManager([code, sid, cid](AudioManager* manager) { OnPlayStarted(manager, code, sid, cid); });
}

void __cdecl OnStopAudioCallback(int code, const char* file_path, const char* session_id, const char* message_id) {
  const std::string sid = Copy(session_id), cid = Copy(message_id);
  VLOG_APP(L"OnStopAudioCallback: sid={0} cid={1} code={2}") << sid << cid << static_cast<int64_t>(code);
  PostToManager([sid, cid](AudioManager* manager) { OnPlayStopped(manager, sid, cid); });
}

void __cdecl OnStartCaptureCallback(int code) {
  VLOG_APP(L"OnStartCaptureCallback: code={0}") << static_cast<int64_t>(code);
  PostToManager([code](AudioManager* manager) { manager->InvokeStartCaptureCallback(code); });
}

void __cdecl OnStopCaptureCallback(int code, const char* session_id, const char* message_id, const char* file_path,
                                   const char* file_ext, int32_t file_size, int32_t duration) {
  const std::string sid = Copy(session_id), cid = Copy(message_id), path = Copy(file_path), ext = Copy(file_ext);
  VLOG_APP(L"OnStopCaptureCallback: sid={0} cid={1} code={2} file={3}") << sid << cid << static_cast<int64_t>(code)
                                                                         << path;
  // Captures by value, because the library's pointers need not outlive this call while the task
  // runs later.
  PostToManager([=](AudioManager* manager) {
    manager->InvokeStopCaptureCallback(code, sid, cid, path, ext, file_size, duration);
  });
}

void __cdecl OnCancelCaptureCallback(int code) {
  VLOG_APP(L"OnCancelCaptureCallback: code={0}") << static_cast<int64_t>(code);
  PostToManager([code](AudioManager* manager) { manager->InvokeCancelCaptureCallback(code); });
}

void __cdecl OnEnumCaptureDeviceCallback(int code, const wchar_t* devices) {
  VLOG_PRO(L"OnEnumCaptureDeviceCallback: code={0}") << static_cast<int64_t>(code);
  // Keeps a null list apart from an empty one, since both would give the same wstring; observers
  // then get null only where the library sent null.
  const bool has_devices = devices != nullptr;
  const std::wstring list = has_devices ? std::wstring(devices) : std::wstring();
  PostToManager([code, has_devices, list](AudioManager* manager) {
    manager->InvokeEnumCaptureDeviceCallback(code, has_devices ? list.c_str() : nullptr);
  });
}

}  // namespace vel_comp
