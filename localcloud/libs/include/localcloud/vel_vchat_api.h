/* The audio/video chat C functions of "vel.dll": devices (the system's
 * microphones and speakers, test microphones and a test speaker, a
 * synthetic camera that draws a moving test pattern), sound in Opus,
 * one-to-one calls, multi-party rooms, video frames relayed through the
 * service, frames supplied by the caller (screen sharing), the viewer mode,
 * the member blacklist and the video settings.
 *
 * Callbacks arrive on the library's own threads: call and room events,
 * results and remote frames on the link's thread, local camera frames and
 * device reports on the media thread, captured sound on the microphone's
 * thread and played sound on the speakers' clock; the enumeration callback
 * runs inside vel_vchat_enum_device_devpath. Frames are I420, sound 16-bit
 * PCM. */
#ifndef LOCALCLOUD_VEL_VCHAT_API_H_
#define LOCALCLOUD_VEL_VCHAT_API_H_

#include "localcloud/libs/include/localcloud/vel_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void(VEL_CALL* vel_vchat_cb_func)(int type, int64_t channel_id, int code, const char* json_extension,
                                            const void* user_data);
typedef void(VEL_CALL* vel_vchat_device_enum_cb_func)(bool ret, int type, const char* json_devices,
                                                        const void* user_data);
typedef void(VEL_CALL* vel_vchat_start_device_cb_func)(int type, bool ret, const char* json_extension,
                                                         const void* user_data);
typedef void(VEL_CALL* vel_vchat_device_status_cb_func)(int type, uint32_t status, const char* device_path,
                                                          const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_vchat_video_data_cb_func)(uint64_t time, const char* data, uint32_t size, uint32_t width,
                                                       uint32_t height, const char* json_extension,
                                                       const void* user_data);
typedef void(VEL_CALL* vel_vchat_audio_data_cb_func)(uint64_t time, const char* data, uint32_t size,
                                                       uint32_t channels, uint32_t rate, const char* json_extension,
                                                       const void* user_data);
typedef void(VEL_CALL* vel_vchat_record_cb_func)(bool ret, int code, const char* file, int64_t time,
                                                   const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_vchat_opt_cb_func)(bool ret, int code, const char* json_extension,
                                                const void* user_data);
typedef void(VEL_CALL* vel_vchat_room_cb_func)(int code, int64_t channel_id, const char* json_extension,
                                                 const void* user_data);

/* Device types, statuses and call and room events. */
enum {
  kVelVchatDeviceAudioIn = 0,
  kVelVchatDeviceAudioOut = 1,
  kVelVchatDeviceAudioOutChat = 2,
  kVelVchatDeviceVideo = 3,
};
enum {
  kVelVchatDeviceStarted = 8,
  kVelVchatDeviceEnded = 16,
};
enum {
  kVelVchatEventStartResult = 1,   /* {"session_id"} */
  kVelVchatEventInvite = 2,        /* {"uid", "type", "custom_info"} */
  kVelVchatEventAckResult = 3,     /* {"accept"} */
  kVelVchatEventPeerAnswer = 4,    /* {"uid", "accept"} */
  kVelVchatEventControl = 6,       /* {"uid", "type"} */
  kVelVchatEventConnect = 7,
  kVelVchatEventMember = 8,        /* code 0 joined, 1 left; {"uid"} */
  kVelVchatEventHangup = 11,       /* {"uid"} */
  kVelVchatEventRecord = 13,       /* {"mp4_start": {"mp4_file", "time"}} or {"mp4_close": {"mp4_file", "status", "time"}} */
  kVelVchatEventVolume = 15,       /* {"audio_volume": {"self": {"status"}, "receiver": [{"uid", "status"}]}} */
};

VEL_CLIENT_API bool VEL_CALL vel_vchat_init(const char* json_extension);
VEL_CLIENT_API void VEL_CALL vel_vchat_cleanup(const char* json_extension);

VEL_CLIENT_API void VEL_CALL vel_vchat_enum_device_devpath(int type, const char* json_extension,
                                                           vel_vchat_device_enum_cb_func cb, const void* user_data);
/* json_extension may hold {"width", "height"} for the camera. */
VEL_CLIENT_API void VEL_CALL vel_vchat_start_device(int type, const char* device_path, uint32_t fps,
                                                    const char* json_extension, vel_vchat_start_device_cb_func cb,
                                                    const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_vchat_end_device(int type, const char* json_extension);
VEL_CLIENT_API void VEL_CALL vel_vchat_add_device_status_cb(int type, vel_vchat_device_status_cb_func cb,
                                                            const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_vchat_remove_device_status_cb(int type);
/* capture true: the local camera's frames; false: the other members' frames,
 * whose json_extension names the sender in "account". */
VEL_CLIENT_API void VEL_CALL vel_vchat_set_video_data_cb(bool capture, const char* json_extension,
                                                         vel_vchat_video_data_cb_func cb, const void* user_data);
/* capture true: each 20 ms of the microphone's sound as it is sent (after
 * the capture volume); false: each 20 ms of the session's sound as it is
 * played (every member mixed, after the playback volume), while a speaker
 * runs in a session. */
VEL_CLIENT_API void VEL_CALL vel_vchat_set_audio_data_cb(bool capture, const char* json_extension,
                                                         vel_vchat_audio_data_cb_func cb, const void* user_data);

VEL_CLIENT_API void VEL_CALL vel_vchat_set_audio_volumn(unsigned char volumn, bool capture);
VEL_CLIENT_API unsigned char VEL_CALL vel_vchat_get_audio_volumn(bool capture);
VEL_CLIENT_API void VEL_CALL vel_vchat_set_audio_input_auto_volumn(bool auto_volumn);
VEL_CLIENT_API bool VEL_CALL vel_vchat_get_audio_input_auto_volumn(void);

VEL_CLIENT_API void VEL_CALL vel_vchat_set_cb_func(vel_vchat_cb_func cb, const void* user_data);
/* json_extension: {"uids": [callee], "session_id", ...}. */
VEL_CLIENT_API bool VEL_CALL vel_vchat_start(int mode, const char* apns_text, const char* custom_info,
                                             const char* json_extension, const void* user_data);
VEL_CLIENT_API bool VEL_CALL vel_vchat_set_talking_mode(int mode, const char* json_extension);
VEL_CLIENT_API bool VEL_CALL vel_vchat_callee_ack(int64_t channel_id, bool accept, const char* json_extension,
                                                  const void* user_data);
VEL_CLIENT_API bool VEL_CALL vel_vchat_control(int64_t channel_id, int type, const char* json_extension,
                                               const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_vchat_start_record(const char* path, const char* json_extension,
                                                    vel_vchat_record_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_vchat_stop_record(const char* json_extension, vel_vchat_record_cb_func cb,
                                                   const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_vchat_end(const char* json_extension);

VEL_CLIENT_API void VEL_CALL vel_vchat_set_video_quality(int video_quality, const char* json_extension,
                                                         vel_vchat_opt_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_vchat_set_video_bitrate(int video_bitrate, const char* json_extension,
                                                         vel_vchat_opt_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_vchat_set_custom_data(bool custom_audio, bool custom_video,
                                                       const char* json_extension, vel_vchat_opt_cb_func cb,
                                                       const void* user_data);
VEL_CLIENT_API bool VEL_CALL vel_vchat_custom_video_data(uint64_t time, const char* data, uint32_t size,
                                                         uint32_t width, uint32_t height,
                                                         const char* json_extension);
VEL_CLIENT_API void VEL_CALL vel_vchat_set_viewer_mode(bool viewer);
VEL_CLIENT_API void VEL_CALL vel_vchat_set_rotate_remote_video(bool rotate);
VEL_CLIENT_API bool VEL_CALL vel_vchat_rotate_remote_video_enabled(void);

VEL_CLIENT_API void VEL_CALL vel_vchat_set_member_in_blacklist(const char* uid, bool add, bool audio,
                                                               const char* json_extension, vel_vchat_opt_cb_func cb,
                                                               const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_vchat_create_room(const char* room_name, const char* custom_info,
                                                   const char* json_extension, vel_vchat_room_cb_func cb,
                                                   const void* user_data);
VEL_CLIENT_API bool VEL_CALL vel_vchat_join_room(int mode, const char* room_name, const char* json_extension,
                                                 vel_vchat_room_cb_func cb, const void* user_data);

#ifdef __cplusplus
}
#endif

#endif  /* LOCALCLOUD_VEL_VCHAT_API_H_ */
