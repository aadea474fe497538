// The exported audio/video chat C functions of "vel.dll".
#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/vel/vchat_module.h"

using localcloud::Str;
using localcloud::VchatModule;

extern "C" {

// Sets nothing up in the module: it records that it was called and returns true whatever
// json_extension holds.
bool VEL_CALL vel_vchat_init(const char* json_extension) {
  localcloud::RecordRegistration("vel_vchat_init");
  return true;
}

void VEL_CALL vel_vchat_cleanup(const char* json_extension) { VchatModule::Get().Cleanup(); }

// Takes the callback and its pointer as two arguments, while the other calls here that have a
// callback join them in one slot.
void VEL_CALL vel_vchat_enum_device_devpath(int type, const char* json_extension, vel_vchat_device_enum_cb_func cb,
                                            const void* user_data) {
  VchatModule::Get().EnumDevices(type, cb, user_data);
}

// The extension text is passed on here, unlike in vel_vchat_end_device, which needs only the type.
void VEL_CALL vel_vchat_start_device(int type, const char* device_path, uint32_t fps, const char* json_extension,
                                     vel_vchat_start_device_cb_func cb, const void* user_data) {
  VchatModule::Get().StartDevice(type, Str(device_path), fps, Str(json_extension), {cb, user_data});
}

void VEL_CALL vel_vchat_end_device(int type, const char* json_extension) { VchatModule::Get().EndDevice(type); }

void VEL_CALL vel_vchat_add_device_status_cb(int type, vel_vchat_device_status_cb_func cb, const void* user_data) {
  VchatModule::Get().SetDeviceStatusCb(type, {cb, user_data});
}

// Removing goes through the same setter as adding, with an empty slot. The type alone says what is
// removed, so the caller need not name the function again.
void VEL_CALL vel_vchat_remove_device_status_cb(int type) { VchatModule::Get().SetDeviceStatusCb(type, {}); }

// Frames are always I420, whatever "subtype" asks for.
void VEL_CALL vel_vchat_set_video_data_cb(bool capture, const char* json_extension, vel_vchat_video_data_cb_func cb,
                                          const void* user_data) {
  // Recorded before the module is called, as in vel_vchat_set_cb_func; the audio counterpart below
  // keeps no such record.
  localcloud::RecordRegistration("vel_vchat_set_video_data_cb");
  VchatModule::Get().SetVideoDataCb(capture, {cb, user_data});
}

void VEL_CALL vel_vchat_set_audio_data_cb(bool capture, const char*, vel_vchat_audio_data_cb_func cb,
                                          const void* user_data) {
  VchatModule::Get().SetAudioDataCb(capture, {cb, user_data});
}

// The parameter's type limits the level to 0 to 255. A larger number wraps before it gets here:
// 300 arrives as 44.
void VEL_CALL vel_vchat_set_audio_volumn(unsigned char volumn, bool capture) {
  VchatModule::Get().SetVolume(volumn, capture);
}

unsigned char VEL_CALL vel_vchat_get_audio_volumn(bool capture) { return VchatModule::Get().GetVolume(capture); }

void VEL_CALL vel_vchat_set_audio_input_auto_volumn(bool auto_volumn) { VchatModule::Get().SetAutoVolume(auto_volumn); }

bool VEL_CALL vel_vchat_get_audio_input_auto_volumn(void) { return VchatModule::Get().GetAutoVolume(); }

// The pointer given here is stored with the event callback. Those given to vel_vchat_start,
// vel_vchat_callee_ack and vel_vchat_control are not passed on.
void VEL_CALL vel_vchat_set_cb_func(vel_vchat_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_vchat_set_cb_func");
  VchatModule::Get().SetEventCb({cb, user_data});
}

// Nobody is pushed to on this machine, so the push text is not used.
bool VEL_CALL vel_vchat_start(int mode, const char* apns_text, const char* custom_info, const char* json_extension,
                              const void* user_data) {
  // The caller learns from the return value alone whether the module took the call, as this
  // function has no callback of its own.
  return VchatModule::Get().Start(mode, Str(custom_info), Str(json_extension));
}

bool VEL_CALL vel_vchat_set_talking_mode(int mode, const char* json_extension) {
  return VchatModule::Get().SetTalkingMode(mode);
}

bool VEL_CALL vel_vchat_callee_ack(int64_t channel_id, bool accept, const char* json_extension,
                                   const void* user_data) {
  return VchatModule::Get().CalleeAck(channel_id, accept);
}

// The type goes through as a plain number with no range check here, so judging an unknown one is
// left to the module.
bool VEL_CALL vel_vchat_control(int64_t channel_id, int type, const char* json_extension, const void* user_data) {
  return VchatModule::Get().Control(channel_id, type);
}

// Starting and stopping each bring their own callback and pointer, so the two may be handled by
// different functions.
void VEL_CALL vel_vchat_start_record(const char* path, const char* json_extension, vel_vchat_record_cb_func cb,
                                     const void* user_data) {
  VchatModule::Get().StartRecord(Str(path), {cb, user_data});
}

void VEL_CALL vel_vchat_stop_record(const char* json_extension, vel_vchat_record_cb_func cb, const void* user_data) {
  VchatModule::Get().StopRecord({cb, user_data});
}

void VEL_CALL vel_vchat_end(const char* json_extension) { VchatModule::Get().End(); }

void VEL_CALL vel_vchat_set_video_quality(int video_quality, const char* json_extension, vel_vchat_opt_cb_func cb,
                                          const void* user_data) {
  // Set first and acknowledged after, so the new quality has been handed over before the answer is
  // asked for. The acknowledgement is given no result of the setter, and the bitrate call below
  // works the same way.
  VchatModule::Get().SetVideoQuality(video_quality);
  VchatModule::Get().Acknowledge({cb, user_data});
}

void VEL_CALL vel_vchat_set_video_bitrate(int video_bitrate, const char* json_extension, vel_vchat_opt_cb_func cb,
                                          const void* user_data) {
  VchatModule::Get().SetVideoBitrate(video_bitrate);
  VchatModule::Get().Acknowledge({cb, user_data});
}

// Sound always comes from the synthetic microphone.
void VEL_CALL vel_vchat_set_custom_data(bool custom_audio, bool custom_video, const char* json_extension,
                                        vel_vchat_opt_cb_func cb, const void* user_data) {
  // Only the video flag reaches the module; custom_audio has no effect, yet the call is
  // acknowledged all the same.
  VchatModule::Get().SetCustomVideo(custom_video);
  VchatModule::Get().Acknowledge({cb, user_data});
}

// The time stamp is not passed on, so a frame is known to the module only by its bytes and size.
bool VEL_CALL vel_vchat_custom_video_data(uint64_t time, const char* data, uint32_t size, uint32_t width,
                                          uint32_t height, const char* json_extension) {
  return VchatModule::Get().CustomVideoData(data, size, width, height);
}

void VEL_CALL vel_vchat_set_viewer_mode(bool viewer) { VchatModule::Get().SetViewerMode(viewer); }

void VEL_CALL vel_vchat_set_rotate_remote_video(bool rotate) { VchatModule::Get().SetRotateRemoteVideo(rotate); }

bool VEL_CALL vel_vchat_rotate_remote_video_enabled(void) { return VchatModule::Get().RotateRemoteVideo(); }

// One function covers four cases through its two flags: adding or removing, each for sound or for
// video.
void VEL_CALL vel_vchat_set_member_in_blacklist(const char* uid, bool add, bool audio, const char* json_extension,
                                                vel_vchat_opt_cb_func cb, const void* user_data) {
  VchatModule::Get().SetMemberInBlacklist(Str(uid), add, audio, {cb, user_data});
}

void VEL_CALL vel_vchat_create_room(const char* room_name, const char* custom_info, const char* json_extension,
                                    vel_vchat_room_cb_func cb, const void* user_data) {
  VchatModule::Get().CreateRoom(Str(room_name), Str(custom_info), {cb, user_data});
}

// Answers in two ways: the returned bool at once, and the slot for the room callback. Unlike
// vel_vchat_create_room it takes a mode and no custom info.
bool VEL_CALL vel_vchat_join_room(int mode, const char* room_name, const char* json_extension,
                                  vel_vchat_room_cb_func cb, const void* user_data) {
  return VchatModule::Get().JoinRoom(mode, Str(room_name), {cb, user_data});
}

}  // extern "C"
