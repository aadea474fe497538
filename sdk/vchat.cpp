/*
 * Forwards audio/video call, device, recording and room requests to the SDK's C functions, each
 * reached by its exported name through CallVelFunction. Requests with a one-time answer wrap the
 * caller's callback with MakeOneShotCopy and pass the resulting pointer as user_data; the static
 * handlers below take that copy back and hand the result to PostCall. Device, video-data and event
 * callbacks are plain C function pointers that go to the SDK as they are. The class keeps no state
 * of its own here; what these handlers share is the store behind VelPendingCallbacks.
 */
#include "sdk/vchat.h"

#include <json/json.h>

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// Passed as the frame rate for every device type, as StartDevice offers the caller no such
// parameter.
const uint32_t kDeviceFrameRate = 50;
// JoinRoom fixes the mode to this value, while Start takes its mode from the caller.
const int kRoomMode = 2;
// Sent as "subtype" when a video-data callback is set.
const int kVideoSubtypeI420 = 2;

// C types of the binding's own result callbacks.
typedef void(__cdecl* RecordCb)(bool ret, int code, const char* file, int64_t time,
                                const char* json_extension, const void* user_data);
// Has the same leading success flag and code as RecordCb. RoomCb has no flag, so a room result is
// judged by its code alone.
typedef void(__cdecl* OptCb)(bool ret, int code, const char* json_extension,
                             const void* user_data);
typedef void(__cdecl* RoomCb)(int code, int64_t channel_id, const char* json_extension,
                              const void* user_data);

// C types of the functions.
typedef bool(__cdecl* InitFn)(const char* json_extension);
// The functions are looked up by a text name, so the compiler cannot check these types against
// them. Parameter order, widths, return type and __cdecl must match the exported function exactly,
// or arguments and stack are misread.
typedef void(__cdecl* CleanupFn)(const char* json_extension);
typedef void(__cdecl* EnumDeviceFn)(int type, const char* json_extension,
                                    VChatDeviceEnumCallback cb, const void* user_data);
typedef void(__cdecl* StartDeviceFn)(int type, const char* device_path, uint32_t fps,
                                     const char* json_extension, VChatStartDeviceCallback cb,
                                     const void* user_data);
typedef void(__cdecl* EndDeviceFn)(int type, const char* json_extension);
typedef void(__cdecl* AddDeviceStatusCbFn)(int type, VChatDeviceStatusCallback cb,
                                           const void* user_data);
typedef void(__cdecl* RemoveDeviceStatusCbFn)(int type);
typedef void(__cdecl* SetVideoDataCbFn)(bool capture, const char* json_extension,
                                        VChatVideoDataCallback cb, const void* user_data);
typedef void(__cdecl* SetAudioVolumnFn)(unsigned char volumn, bool capture);
typedef unsigned char(__cdecl* GetAudioVolumnFn)(bool capture);
// One type serves three functions that take a single bool: automatic input volume, viewer mode and
// remote video rotation.
typedef void(__cdecl* SetFlagFn)(bool flag);
typedef bool(__cdecl* GetFlagFn)();
typedef void(__cdecl* SetCbFuncFn)(VChatEventCallback cb, const void* user_data);
typedef bool(__cdecl* StartFn)(int mode, const char* apns_text, const char* custom_info,
                               const char* json_extension, const void* user_data);
typedef bool(__cdecl* SetTalkingModeFn)(int mode, const char* json_extension);
typedef bool(__cdecl* CalleeAckFn)(int64_t channel_id, bool accept, const char* json_extension,
                                   const void* user_data);
typedef bool(__cdecl* ControlFn)(int64_t channel_id, int type, const char* json_extension,
                                 const void* user_data);
typedef void(__cdecl* StartRecordFn)(const char* path, const char* json_extension, RecordCb cb,
                                     const void* user_data);
typedef void(__cdecl* StopRecordFn)(const char* json_extension, RecordCb cb,
                                    const void* user_data);
typedef void(__cdecl* EndFn)(const char* json_extension);
// Shared by the quality and bitrate setters, whose C signatures are the same.
typedef void(__cdecl* SetVideoValueFn)(int value, const char* json_extension, OptCb cb,
                                       const void* user_data);
typedef void(__cdecl* SetCustomDataFn)(bool custom_audio, bool custom_video,
                                       const char* json_extension, OptCb cb,
                                       const void* user_data);
typedef bool(__cdecl* CustomVideoDataFn)(uint64_t time, const char* data, uint32_t size,
                                         uint32_t width, uint32_t height,
                                         const char* json_extension);
typedef void(__cdecl* SetMemberInBlacklistFn)(const char* uid, bool add, bool audio,
                                              const char* json_extension, OptCb cb,
                                              const void* user_data);
typedef void(__cdecl* CreateRoomFn)(const char* room_name, const char* custom_info,
                                    const char* json_extension, RoomCb cb,
                                    const void* user_data);
typedef bool(__cdecl* JoinRoomFn)(int mode, const char* room_name, const char* json_extension,
                                  RoomCb cb, const void* user_data);

// Answers both StartRecord and StopRecord. The callback type named here must be the one those
// methods wrapped, because user_data is an untyped pointer and a mismatch would not be caught when
// compiling. The extension text is not passed on.
void __cdecl OnRecordResult(bool ret, int code, const char* file, int64_t time,
                            const char* /*json_extension*/, const void* user_data) {
  // If no copy comes back for user_data, the result is dropped. The file name goes through
  // CStringToString so that the call given to PostCall does not carry the SDK's raw pointer.
  if (auto copy = TakeOneShotCopy<VChat::RecordResultCallback>(VelPendingCallbacks(), user_data))
    PostCall(copy->function, ret, code, CStringToString(file), time);
}

// Answers SetMemberInBlacklist and, unlike the record handler, passes the extension text on to the
// caller.
void __cdecl OnBlacklistResult(bool ret, int code, const char* json_extension,
                               const void* user_data) {
  if (auto copy =
          TakeOneShotCopy<VChat::BlacklistResultCallback>(VelPendingCallbacks(), user_data))
    PostCall(copy->function, ret, code, CStringToString(json_extension));
}

// Answers both CreateRoom and JoinRoom, so both must wrap a RoomResultCallback. A caller using one
// callback for both cannot tell from the arguments which request was answered.
void __cdecl OnRoomResult(int code, int64_t channel_id, const char* json_extension,
                          const void* user_data) {
  if (auto copy = TakeOneShotCopy<VChat::RoomResultCallback>(VelPendingCallbacks(), user_data))
    PostCall(copy->function, code, channel_id, CStringToString(json_extension));
}

}  // namespace

bool VChat::Init(const std::string& json_extension) {
  return CallVelFunction<InitFn>("vel_vchat_init", json_extension.c_str());
}

void VChat::Cleanup() {
  CallVelFunction<CleanupFn>("vel_vchat_cleanup", "");
}

// The callback goes straight to the SDK with null user data: there is no copy to take back and no
// PostCall, so it runs on whatever thread the SDK calls it from. The cast turns the enum into the
// int that the C signature expects.
void VChat::EnumDeviceDevpath(VELDeviceType type, VChatDeviceEnumCallback callback) {
  CallVelFunction<EnumDeviceFn>("vel_vchat_enum_device_devpath", static_cast<int>(type), "",
                                callback, nullptr);
}

void VChat::StartDevice(VELDeviceType type, const std::string& device_path, int width,
                        int height, VChatStartDeviceCallback callback) {
  // Declared outside the block because the pointer from c_str() must stay valid until the call
  // below returns.
  std::string json_extension;
  // A size is sent only when both sides are positive: 640 by 480 gives an object with both
  // numbers, while 640 by 0 leaves the extension empty.
  if (width > 0 && height > 0) {
    Json::Value value;
    value["width"] = width;
    value["height"] = height;
    json_extension = JsonValueToString(value);
  }
  CallVelFunction<StartDeviceFn>("vel_vchat_start_device", static_cast<int>(type),
                                 device_path.c_str(), kDeviceFrameRate, json_extension.c_str(),
                                 callback, nullptr);
}

void VChat::EndDevice(VELDeviceType type) {
  CallVelFunction<EndDeviceFn>("vel_vchat_end_device", static_cast<int>(type), "");
}

// Status callbacks are added and removed by device type, and removal names no callback. A caller
// that needs context must keep it elsewhere, since user data is null.
void VChat::AddDeviceStatusCb(VELDeviceType type, VChatDeviceStatusCallback callback) {
  CallVelFunction<AddDeviceStatusCbFn>("vel_vchat_add_device_status_cb", static_cast<int>(type),
                                       callback, nullptr);
}

void VChat::RemoveDeviceStatusCb(VELDeviceType type) {
  CallVelFunction<RemoveDeviceStatusCbFn>("vel_vchat_remove_device_status_cb",
                                          static_cast<int>(type));
}

// The extension asks for one fixed subtype, whichever value capture has. The callback is handed
// over directly, so frames do not pass through PostCall.
void VChat::SetVideoDataCb(bool capture, VChatVideoDataCallback callback) {
  Json::Value value;
  value["subtype"] = kVideoSubtypeI420;
  const std::string json_extension = JsonValueToString(value);
  CallVelFunction<SetVideoDataCbFn>("vel_vchat_set_video_data_cb", capture,
                                    json_extension.c_str(), callback, nullptr);
}

// The volume comes first and the capture flag second. Both convert to each other silently, so
// swapped arguments would still compile.
void VChat::SetAudioVolumn(unsigned char volumn, bool capture) {
  CallVelFunction<SetAudioVolumnFn>("vel_vchat_set_audio_volumn", volumn, capture);
}

unsigned char VChat::GetAudioVolumn(bool capture) {
  return CallVelFunction<GetAudioVolumnFn>("vel_vchat_get_audio_volumn", capture);
}

void VChat::SetAudioInputAutoVolumn(bool auto_volumn) {
  CallVelFunction<SetFlagFn>("vel_vchat_set_audio_input_auto_volumn", auto_volumn);
}

bool VChat::GetAudioInputAutoVolumn() {
  return CallVelFunction<GetFlagFn>("vel_vchat_get_audio_input_auto_volumn");
}

// Takes a plain function pointer with null user data, so a capturing lambda or a bound member
// function cannot be given.
void VChat::SetCbFunc(VChatEventCallback callback) {
  CallVelFunction<SetCbFuncFn>("vel_vchat_set_cb_func", callback, nullptr);
}

// There is no result callback in this request: the SDK's bool is all that comes back through this
// method.
bool VChat::Start(int mode, const std::string& apns_text, const std::string& custom_info,
                  const std::string& json_extension) {
  return CallVelFunction<StartFn>("vel_vchat_start", mode, apns_text.c_str(),
                                  custom_info.c_str(), json_extension.c_str(), nullptr);
}

bool VChat::SetTalkingMode(int mode, const std::string& json_extension) {
  return CallVelFunction<SetTalkingModeFn>("vel_vchat_set_talking_mode", mode,
                                           json_extension.c_str());
}

// The channel id names the call being answered, and accept carries the choice, so accepting and
// refusing use the same function.
bool VChat::CalleeAck(int64_t channel_id, bool accept, const std::string& json_extension) {
  return CallVelFunction<CalleeAckFn>("vel_vchat_callee_ack", channel_id, accept,
                                      json_extension.c_str(), nullptr);
}

bool VChat::Control(int64_t channel_id, int type) {
  return CallVelFunction<ControlFn>("vel_vchat_control", channel_id, type, "", nullptr);
}

// The wrapped copy travels as user_data and comes back to OnRecordResult, so the caller's own
// callback object need not outlive this method.
void VChat::StartRecord(const std::string& path, const RecordResultCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<StartRecordFn>("vel_vchat_start_record", path.c_str(), "", &OnRecordResult,
                                 user_data);
}

// Wraps a copy of its own, separate from the one made by StartRecord, so each request is matched
// to its own callback.
void VChat::StopRecord(const RecordResultCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<StopRecordFn>("vel_vchat_stop_record", "", &OnRecordResult, user_data);
}

void VChat::End(const std::string& json_extension) {
  CallVelFunction<EndFn>("vel_vchat_end", json_extension.c_str());
}

// The null result callback means that the caller does not learn the outcome; SetVideoBitrate and
// SetCustomData do the same.
void VChat::SetVideoQuality(int video_quality) {
  CallVelFunction<SetVideoValueFn>("vel_vchat_set_video_quality", video_quality, "",
                                   static_cast<OptCb>(nullptr), nullptr);
}

void VChat::SetVideoBitrate(int video_bitrate) {
  CallVelFunction<SetVideoValueFn>("vel_vchat_set_video_bitrate", video_bitrate, "",
                                   static_cast<OptCb>(nullptr), nullptr);
}

void VChat::SetCustomData(bool custom_video) {
  // Audio always comes from the SDK's own devices.
  CallVelFunction<SetCustomDataFn>("vel_vchat_set_custom_data", false, custom_video, "",
                                   static_cast<OptCb>(nullptr), nullptr);
}

// The caller's time is not used and 0 is sent in its place. The frame is passed by pointer without
// a copy here, so the buffer must stay valid at least until the call returns, and size must
// describe that buffer.
bool VChat::CustomVideoData(uint64_t /*time*/, const char* data, uint32_t size, uint32_t width,
                            uint32_t height) {
  return CallVelFunction<CustomVideoDataFn>("vel_vchat_custom_video_data", uint64_t(0), data,
                                            size, width, height, nullptr);
}

void VChat::SetViewerMode(bool viewer) {
  CallVelFunction<SetFlagFn>("vel_vchat_set_viewer_mode", viewer);
}

void VChat::SetRotateRemoteVideo(bool rotate) {
  CallVelFunction<SetFlagFn>("vel_vchat_set_rotate_remote_video", rotate);
}

bool VChat::RotateRemoteVideoEnabled() {
  return CallVelFunction<GetFlagFn>("vel_vchat_rotate_remote_video_enabled");
}

// One method both adds and removes: add chooses which, and audio is passed on as a separate flag.
// The answer arrives through OnBlacklistResult.
void VChat::SetMemberInBlacklist(const std::string& uid, bool add, bool audio,
                                 const std::string& json_extension,
                                 const BlacklistResultCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<SetMemberInBlacklistFn>("vel_vchat_set_member_in_blacklist", uid.c_str(), add,
                                          audio, json_extension.c_str(), &OnBlacklistResult,
                                          user_data);
}

// Returns nothing, so the callback is the only way to learn the code and the channel id.
void VChat::CreateRoom(const std::string& room_name, const std::string& custom_info,
                       const std::string& json_extension, const RoomResultCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<CreateRoomFn>("vel_vchat_create_room", room_name.c_str(), custom_info.c_str(),
                                json_extension.c_str(), &OnRoomResult, user_data);
}

// Gives two results: the bool the SDK returns from the call itself, and the code and channel id
// that OnRoomResult passes on.
bool VChat::JoinRoom(const std::string& room_name, const std::string& json_extension,
                     const RoomResultCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  return CallVelFunction<JoinRoomFn>("vel_vchat_join_room", kRoomMode, room_name.c_str(),
                                     json_extension.c_str(), &OnRoomResult, user_data);
}

}  // namespace vel
