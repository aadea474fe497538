// The C callbacks registered with "vel_audio.dll". The library calls them on
// its own thread; each logs the report, copies its arguments and posts the
// rest of the work to the UI thread (thread 0).
#ifndef MODULE_AUDIO_AUDIO_CALLBACK_H_
#define MODULE_AUDIO_AUDIO_CALLBACK_H_

#include <stdint.h>

namespace vel_comp {

void __cdecl OnPlayAudioCallback(int code, const char* file_path, const char* session_id, const char* message_id);
void __cdecl OnStopAudioCallback(int code, const char* file_path, const char* session_id, const char* message_id);
void __cdecl OnStartCaptureCallback(int code);
void __cdecl OnStopCaptureCallback(int code, const char* session_id, const char* message_id, const char* file_path,
                                   const char* file_ext, int32_t file_size, int32_t duration);
void __cdecl OnCancelCaptureCallback(int code);
void __cdecl OnEnumCaptureDeviceCallback(int code, const wchar_t* devices);

}  // namespace vel_comp

#endif  // MODULE_AUDIO_AUDIO_CALLBACK_H_
