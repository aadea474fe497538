// Test double of vel.dll's audio/video chat functions. Functions that
// answer with a flag return what the test set up (false otherwise).
#include <cstdlib>

#include "sdk/test/double/vel_double_exports.h"

using sdk_double::Cb;
using sdk_double::Number;
using sdk_double::Pointer;
using sdk_double::Record;
using sdk_double::ReturnBool;
using sdk_double::ReturnText;
using sdk_double::Text;
using sdk_double::UserData;

// Audio/video calls are recorded before anything else happens, and no device, room or call state
// is kept between them. Exports that return a flag look it up under their own name, so a wrapper
// sees failure until the test sets up success. Callbacks are stored for the test to fire, except
// in device enumeration, which also calls its callback before returning. Where a signature has
// user data but no callback, the user data is recorded among the arguments as an address.
DOUBLE_EXPORT bool vel_vchat_init(const char* json_extension) {
  Record("vel_vchat_init", {Text(json_extension)});
  return ReturnBool("vel_vchat_init", false);
}
DOUBLE_EXPORT void vel_vchat_cleanup(const char* json_extension) {
  Record("vel_vchat_cleanup", {Text(json_extension)});
}
// Answers at once, on the caller's thread, with two devices.
typedef void(__cdecl* DeviceEnumCb)(bool ret, int type, const char* json, const void* user_data);
// Unlike the other exports here, this one invokes its callback itself, so a caller can read the
// device list as soon as the call returns.
DOUBLE_EXPORT void vel_vchat_enum_device_devpath(int type, const char* json_extension, Cb cb,
                                                 UserData user_data) {
  // Recording comes first, so the call is already visible to anything the callback does.
  Record("vel_vchat_enum_device_devpath", {Number(type), Text(json_extension)}, cb, user_data);
  // A null callback is allowed: the call is still recorded and nothing is invoked.
  if (cb) {
    // The const_cast is needed because the pointer is stored as const void* and reinterpret_cast
    // may not drop const. The cast type must match the caller's real function, calling convention
    // included. The requested type is echoed back, and the same two devices are reported whatever
    // it is.
    reinterpret_cast<DeviceEnumCb>(const_cast<void*>(cb))(
        true, type, R"([{"name":"cam 1","path":"p1"},{"name":"cam 2","path":"p2"}])", user_data);
  }
}
DOUBLE_EXPORT void vel_vchat_start_device(int type, const char* device_path, uint32_t fps,
                                          const char* json_extension, Cb cb, UserData user_data) {
  // The frame rate is recorded even for device types that have no use for it, so the argument
  // count stays at four.
  Record("vel_vchat_start_device",
         {Number(type), Text(device_path), Number(fps), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_vchat_end_device(int type, const char* json_extension) {
  Record("vel_vchat_end_device", {Number(type), Text(json_extension)});
}
DOUBLE_EXPORT void vel_vchat_add_device_status_cb(int type, Cb cb, UserData user_data) {
  // The type is the sole argument; the callback pair is stored apart from the arguments.
  Record("vel_vchat_add_device_status_cb", {Number(type)}, cb, user_data);
}
DOUBLE_EXPORT void vel_vchat_remove_device_status_cb(int type) {
  // Removal names the type alone. Nothing is unregistered here, so a call recorded by the matching
  // add still holds its callback.
  Record("vel_vchat_remove_device_status_cb", {Number(type)});
}
DOUBLE_EXPORT void vel_vchat_set_video_data_cb(bool capture, const char* json_extension, Cb cb,
                                               UserData user_data) {
  // One export serves both directions, and index 0 tells which was registered: "1" for capture,
  // "0" otherwise.
  Record("vel_vchat_set_video_data_cb", {Number(capture), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_vchat_set_audio_volumn(unsigned char volumn, bool capture) {
  // The volume is an unsigned char but is recorded as a decimal number, not as a character: 80
  // gives "80".
  Record("vel_vchat_set_audio_volumn", {Number(volumn), Number(capture)});
}
DOUBLE_EXPORT unsigned char vel_vchat_get_audio_volumn(bool capture) {
  Record("vel_vchat_get_audio_volumn", {Number(capture)});
  // The volume travels as text because the reply store is used here through its text form; the
  // setter above does not change it.
  char* text = ReturnText("vel_vchat_get_audio_volumn");
  // No reply means 0, as does text that does not begin with a number. The cast keeps the low eight
  // bits, so "80" gives 80 but "300" gives 44; replies should stay within 0 to 255.
  const unsigned char volumn = text ? static_cast<unsigned char>(atoi(text)) : 0;
  // The text belongs to this function and must be freed after the conversion; free accepts null,
  // so no second check is needed.
  free(text);
  return volumn;
}
DOUBLE_EXPORT void vel_vchat_set_audio_input_auto_volumn(bool auto_volumn) {
  Record("vel_vchat_set_audio_input_auto_volumn", {Number(auto_volumn)});
}
DOUBLE_EXPORT bool vel_vchat_get_audio_input_auto_volumn() {
  Record("vel_vchat_get_audio_input_auto_volumn", {});
  // The reply is independent of the setter above: setting true does not make this return true.
  return ReturnBool("vel_vchat_get_audio_input_auto_volumn", false);
}
DOUBLE_EXPORT void vel_vchat_set_cb_func(Cb cb, UserData user_data) {
  // One callback serves the whole chat module, so tests take the pointer for later chat events
  // from this record.
  Record("vel_vchat_set_cb_func", {}, cb, user_data);
}
DOUBLE_EXPORT bool vel_vchat_start(int mode, const char* apns_text, const char* custom_info,
                                   const char* json_extension, UserData user_data) {
  // With no callback in the signature, the user data goes last among the arguments, at index 4, as
  // a decimal address; null shows as "0".
  Record("vel_vchat_start", {Number(mode), Text(apns_text), Text(custom_info),
                             Text(json_extension), Pointer(user_data)});
  return ReturnBool("vel_vchat_start", false);
}
DOUBLE_EXPORT bool vel_vchat_set_talking_mode(int mode, const char* json_extension) {
  Record("vel_vchat_set_talking_mode", {Number(mode), Text(json_extension)});
  return ReturnBool("vel_vchat_set_talking_mode", false);
}
DOUBLE_EXPORT bool vel_vchat_callee_ack(int64_t channel_id, bool accept,
                                        const char* json_extension, UserData user_data) {
  // The channel id and the accept flag are both numbers, so their order matters when reading the
  // record: channel 7 accepted starts with "7", "1".
  Record("vel_vchat_callee_ack",
         {Number(channel_id), Number(accept), Text(json_extension), Pointer(user_data)});
  return ReturnBool("vel_vchat_callee_ack", false);
}
DOUBLE_EXPORT bool vel_vchat_control(int64_t channel_id, int type, const char* json_extension,
                                     UserData user_data) {
  // The control type is recorded as given, with no check that it is a known one.
  Record("vel_vchat_control",
         {Number(channel_id), Number(type), Text(json_extension), Pointer(user_data)});
  return ReturnBool("vel_vchat_control", false);
}
DOUBLE_EXPORT void vel_vchat_start_record(const char* path, const char* json_extension, Cb cb,
                                          UserData user_data) {
  // No file is created at the path; a test plays the outcome by firing the callback.
  Record("vel_vchat_start_record", {Text(path), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_vchat_stop_record(const char* json_extension, Cb cb, UserData user_data) {
  Record("vel_vchat_stop_record", {Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_vchat_end(const char* json_extension) {
  Record("vel_vchat_end", {Text(json_extension)});
}
DOUBLE_EXPORT void vel_vchat_set_video_quality(int quality, const char* json_extension, Cb cb,
                                               UserData user_data) {
  Record("vel_vchat_set_video_quality", {Number(quality), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_vchat_set_video_bitrate(int bitrate, const char* json_extension, Cb cb,
                                               UserData user_data) {
  Record("vel_vchat_set_video_bitrate", {Number(bitrate), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_vchat_set_custom_data(bool custom_audio, bool custom_video,
                                             const char* json_extension, Cb cb,
                                             UserData user_data) {
  // Audio comes before video, so enabling custom video alone gives "0", "1".
  Record("vel_vchat_set_custom_data",
         {Number(custom_audio), Number(custom_video), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT bool vel_vchat_custom_video_data(uint64_t time, const char* data, uint32_t size,
                                               uint32_t width, uint32_t height,
                                               const char* json_extension) {
  // The frame is recorded by address and its bytes are not copied, so a test can compare the
  // pointer but should read through it only while the sender's buffer lives. The time is cast to
  // signed, so a value of 2^63 or more would show as negative.
  Record("vel_vchat_custom_video_data", {Number(static_cast<int64_t>(time)), Pointer(data),
                                         Number(size), Number(width), Number(height),
                                         Text(json_extension)});
  return ReturnBool("vel_vchat_custom_video_data", false);
}
DOUBLE_EXPORT void vel_vchat_set_viewer_mode(bool viewer) {
  Record("vel_vchat_set_viewer_mode", {Number(viewer)});
}
DOUBLE_EXPORT void vel_vchat_set_rotate_remote_video(bool rotate) {
  Record("vel_vchat_set_rotate_remote_video", {Number(rotate)});
}
DOUBLE_EXPORT bool vel_vchat_rotate_remote_video_enabled() {
  Record("vel_vchat_rotate_remote_video_enabled", {});
  // This flag comes from the test's setup and does not follow vel_vchat_set_rotate_remote_video.
  return ReturnBool("vel_vchat_rotate_remote_video_enabled", false);
}
DOUBLE_EXPORT void vel_vchat_set_member_in_blacklist(const char* uid, bool add, bool audio,
                                                     const char* json_extension, Cb cb,
                                                     UserData user_data) {
  // Index 1 tells adding from removing and index 2 tells audio from video; adding for video gives
  // "1", "0".
  Record("vel_vchat_set_member_in_blacklist",
         {Text(uid), Number(add), Number(audio), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_vchat_create_room(const char* room_name, const char* custom_info,
                                         const char* json_extension, Cb cb, UserData user_data) {
  Record("vel_vchat_create_room", {Text(room_name), Text(custom_info), Text(json_extension)}, cb,
         user_data);
}
DOUBLE_EXPORT bool vel_vchat_join_room(int mode, const char* room_name, const char* json_extension,
                                       Cb cb, UserData user_data) {
  // Joining answers twice: the flag returned now and the callback fired later by the test. The two
  // are independent, so a test sets up both to play a successful join.
  Record("vel_vchat_join_room", {Number(mode), Text(room_name), Text(json_extension)}, cb,
         user_data);
  return ReturnBool("vel_vchat_join_room", false);
}
