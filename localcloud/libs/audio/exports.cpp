// The exported C functions of "vel_audio.dll".
#include "localcloud/libs/audio/audio_module.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_audio_api.h"

using localcloud::AudioModule;
using localcloud::Str;

extern "C" {

// After vel_audio_uninit_module, capture and device requests return false until this has succeeded
// again.
bool VEL_AUDIO_CALL vel_audio_init_module(const char* user_data_path) {
  return AudioModule::Get().Init(Str(user_data_path));
}

bool VEL_AUDIO_CALL vel_audio_uninit_module(void) { return AudioModule::Get().Uninit(); }

// The pointer is kept as given and replaces the earlier one, so each kind of report has one
// receiver; the true result does not depend on cb.
bool VEL_AUDIO_CALL vel_audio_reg_start_play_cb(vel_audio_play_cb cb) {
  AudioModule::Get().start_play_cb = cb;
  return true;
}

bool VEL_AUDIO_CALL vel_audio_reg_stop_play_cb(vel_audio_play_cb cb) {
  AudioModule::Get().stop_play_cb = cb;
  return true;
}

bool VEL_AUDIO_CALL vel_audio_reg_start_capture_cb(vel_audio_start_capture_cb cb) {
  AudioModule::Get().start_capture_cb = cb;
  return true;
}

bool VEL_AUDIO_CALL vel_audio_reg_stop_capture_cb(vel_audio_stop_capture_cb cb) {
  AudioModule::Get().stop_capture_cb = cb;
  return true;
}

bool VEL_AUDIO_CALL vel_audio_reg_cancel_audio_cb(vel_audio_cancel_cb cb) {
  AudioModule::Get().cancel_cb = cb;
  return true;
}

bool VEL_AUDIO_CALL vel_audio_reg_enum_capture_device_cb(vel_audio_enum_device_cb cb) {
  AudioModule::Get().enum_device_cb = cb;
  return true;
}

// True means that the request was taken, not that sound plays: a missing file is accepted too, and
// its failure arrives through the start-play callback.
bool VEL_AUDIO_CALL vel_audio_play_audio(const char* file_path, const char* session_id, const char* message_id,
                                         int audio_format) {
  return AudioModule::Get().Play(Str(file_path), Str(session_id), Str(message_id));
}

bool VEL_AUDIO_CALL vel_audio_stop_play_audio(void) { return AudioModule::Get().StopPlay(); }

bool VEL_AUDIO_CALL vel_audio_start_capture(const char* session_id, const char* message_id, int audio_format,
                                            int max_seconds, int volume, const wchar_t* capture_device) {
  // A std::wstring must not be built from a null pointer, so a null capture_device is passed on as
  // an empty name.
  return AudioModule::Get().StartCapture(Str(session_id), Str(message_id), audio_format, max_seconds, volume,
                                         capture_device ? std::wstring(capture_device) : std::wstring());
}

bool VEL_AUDIO_CALL vel_audio_stop_capture(void) { return AudioModule::Get().StopCapture(); }

// The path has to be that of a recording, as the stop-capture callback reports it; other paths get
// false and their files stay.
bool VEL_AUDIO_CALL vel_audio_cancel_audio(const char* file_path) {
  return AudioModule::Get().Cancel(Str(file_path));
}

bool VEL_AUDIO_CALL vel_audio_enum_capture_device(void) { return AudioModule::Get().EnumDevices(); }

}  // extern "C"
