/* The C functions of "vel_audio.dll", voice-message capture and playback.
 *
 * Requests are answered at once with whether they were taken; their outcome
 * arrives later through the registered callbacks, always on the library's
 * own thread and in the order the library produced them.
 *
 * Recordings are WAV files (16-bit PCM, mono, 16 kHz) written to the
 * "audio" folder below the folder given at initialisation. Playback takes
 * WAV PCM files through the Windows wave output. File sizes are in bytes,
 * durations in milliseconds. */
#ifndef LOCALCLOUD_VEL_AUDIO_API_H_
#define LOCALCLOUD_VEL_AUDIO_API_H_

#include <stdbool.h>
#include <stdint.h>
#include <wchar.h>

#ifdef VEL_AUDIO_BUILDING
#define VEL_AUDIO_API __declspec(dllexport)
#else
#define VEL_AUDIO_API __declspec(dllimport)
#endif
#define VEL_AUDIO_CALL __cdecl

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the callbacks. */
enum VelAudioResCode {
  kVelAudioOk = 200,
  kVelAudioRecorderFailed = 101,       /* the recording file or format could not be set up */
  kVelAudioBusyPlaying = 102,          /* a recording cannot start while a voice message plays */
  kVelAudioBusyRecording = 103,        /* a recording or playback cannot start while recording */
  kVelAudioCaptureDeviceFailed = 104,  /* the capture device named is not there */
  kVelAudioFileFailed = 105,           /* the file cannot be read, written or removed, or is not WAV PCM */
  kVelAudioPlayDeviceFailed = 106      /* no sound output device could be opened */
};

/* Values of the format argument of vel_audio_start_capture. */
enum VelAudioFormat { kVelAudioFormatWav = 0 };

/* The id of the library's own capture device: a test-tone microphone. */
#define VEL_AUDIO_TONE_DEVICE_ID L"velmora_tone"

/* Playback started or stopped: code, the file played, session id, message id. */
typedef void(VEL_AUDIO_CALL* vel_audio_play_cb)(int code, const char* file_path, const char* session_id,
                                                const char* message_id);
typedef void(VEL_AUDIO_CALL* vel_audio_start_capture_cb)(int code);
typedef void(VEL_AUDIO_CALL* vel_audio_stop_capture_cb)(int code, const char* session_id, const char* message_id,
                                                        const char* file_path, const char* file_ext,
                                                        int32_t file_size, int32_t duration);
typedef void(VEL_AUDIO_CALL* vel_audio_cancel_cb)(int code);
/* The device list is JSON text: an array of {"id": ..., "name": ...}. */
typedef void(VEL_AUDIO_CALL* vel_audio_enum_device_cb)(int code, const wchar_t* devices);

/* Starts the library's thread; recordings go below |user_data_path| (UTF-8).
 * True once the library is ready (also when it already was). */
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_init_module(const char* user_data_path);
/* Ends any playback, finishes any recording file without a report, and
 * stops the thread. Registered callbacks are forgotten. */
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_uninit_module(void);

VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_reg_start_play_cb(vel_audio_play_cb cb);
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_reg_stop_play_cb(vel_audio_play_cb cb);
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_reg_start_capture_cb(vel_audio_start_capture_cb cb);
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_reg_stop_capture_cb(vel_audio_stop_capture_cb cb);
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_reg_cancel_audio_cb(vel_audio_cancel_cb cb);
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_reg_enum_capture_device_cb(vel_audio_enum_device_cb cb);

/* Plays a WAV file; a playback already running is stopped (and reported)
 * first. |audio_format| is a hint only: the file's header decides. False
 * when the library is not ready or an argument is empty. */
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_play_audio(const char* file_path, const char* session_id,
                                                       const char* message_id, int audio_format);
/* False when nothing plays. */
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_stop_play_audio(void);
/* Records from |capture_device| (null or empty: the default device) in
 * |audio_format| for at most |max_seconds| (0: no limit); |volume| is the
 * level in percent (0: the default). The file is named after the message id. */
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_start_capture(const char* session_id, const char* message_id,
                                                          int audio_format, int max_seconds, int volume,
                                                          const wchar_t* capture_device);
/* Finishes the running recording; the file is reported by the stop callback.
 * False when no recording runs. */
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_stop_capture(void);
/* Drops a recording made by this library: a running one ends without a stop
 * report; its file is deleted. False for any other path. */
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_cancel_audio(const char* file_path);
/* The capture devices arrive through the device callback. */
VEL_AUDIO_API bool VEL_AUDIO_CALL vel_audio_enum_capture_device(void);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_AUDIO_API_H_
