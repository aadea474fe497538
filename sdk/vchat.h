// The audio/video chat module of vel.dll: devices, volumes, one-to-one
// calls, recording, video quality, video frames supplied by the client
// (screen sharing), the classroom's viewer mode, remote-video rotation, the
// member blacklist and multi-party rooms.
//
// The event, device and frame callbacks are the video manager's own C
// functions, handed through unchanged: the event, start-device and status
// callbacks post to the UI thread themselves, the enumeration callback runs
// inside EnumDeviceDevpath, and the frame callbacks run on the SDK's media
// threads. The recording, blacklist and room results are the binding's and
// reach the caller on the UI thread (thread 0), once per request.
#ifndef SDK_VCHAT_H_
#define SDK_VCHAT_H_

#include <cstdint>
#include <functional>
#include <string>

namespace vel {

// Device types of the SDK.
enum VELDeviceType : int32_t {
  kVELDeviceTypeAudioIn = 0,        // microphone
  kVELDeviceTypeAudioOut = 1,       // loudspeaker for local playback
  kVELDeviceTypeAudioOutChat = 2,   // loudspeaker for the call's audio
  kVELDeviceTypeVideo = 3,          // camera
};

// Call and room events; the video manager interprets the values.
enum VELVideoChatSessionType : int32_t {};

// The SDK's C callbacks of this module; the last argument is the user data.
typedef void(__cdecl* VChatEventCallback)(int type, int64_t channel_id, int code,
                                          const char* json_extension, const void* user_data);
typedef void(__cdecl* VChatDeviceEnumCallback)(bool ret, int type, const char* json_devices,
                                               const void* user_data);
typedef void(__cdecl* VChatStartDeviceCallback)(int type, bool ret, const char* json_extension,
                                                const void* user_data);
typedef void(__cdecl* VChatDeviceStatusCallback)(int type, uint32_t status,
                                                 const char* device_path,
                                                 const char* json_extension,
                                                 const void* user_data);
// Frames arrive as I420.
typedef void(__cdecl* VChatVideoDataCallback)(uint64_t time, const char* data, uint32_t size,
                                              uint32_t width, uint32_t height,
                                              const char* json_extension,
                                              const void* user_data);

class VChat {
 public:
  typedef std::function<void(bool ret, int code, const std::string& file, int64_t time)>
      RecordResultCallback;
  typedef std::function<void(bool ret, int code, const std::string& json_extension)>
      BlacklistResultCallback;
  typedef std::function<void(int code, int64_t channel_id, const std::string& json_extension)>
      RoomResultCallback;

  static bool Init(const std::string& json_extension);
  static void Cleanup();

  // Devices. The enumeration callback is called before this returns.
  static void EnumDeviceDevpath(VELDeviceType type, VChatDeviceEnumCallback callback);
  // Width and height are passed on only when both are set.
  static void StartDevice(VELDeviceType type, const std::string& device_path, int width,
                          int height, VChatStartDeviceCallback callback);
  static void EndDevice(VELDeviceType type);
  static void AddDeviceStatusCb(VELDeviceType type, VChatDeviceStatusCallback callback);
  static void RemoveDeviceStatusCb(VELDeviceType type);
  // |capture|: the local camera's frames; otherwise the remote members'.
  static void SetVideoDataCb(bool capture, VChatVideoDataCallback callback);

  // Volumes (0-255); |capture| selects the microphone, otherwise playback.
  static void SetAudioVolumn(unsigned char volumn, bool capture);
  static unsigned char GetAudioVolumn(bool capture);
  static void SetAudioInputAutoVolumn(bool auto_volumn);
  static bool GetAudioInputAutoVolumn();

  // Calls.
  static void SetCbFunc(VChatEventCallback callback);
  static bool Start(int mode, const std::string& apns_text, const std::string& custom_info,
                    const std::string& json_extension);
  static bool SetTalkingMode(int mode, const std::string& json_extension);
  static bool CalleeAck(int64_t channel_id, bool accept, const std::string& json_extension);
  static bool Control(int64_t channel_id, int type);
  static void StartRecord(const std::string& path, const RecordResultCallback& callback);
  static void StopRecord(const RecordResultCallback& callback);
  static void End(const std::string& json_extension);

  // Video.
  static void SetVideoQuality(int video_quality);
  static void SetVideoBitrate(int video_bitrate);
  // Video frames supplied by the client instead of the camera's.
  static void SetCustomData(bool custom_video);
  // One I420 frame of width x height x 3 / 2 bytes. The SDK stamps the frame
  // itself: the time passed on is always 0.
  static bool CustomVideoData(uint64_t time, const char* data, uint32_t size, uint32_t width,
                              uint32_t height);
  static void SetViewerMode(bool viewer);
  static void SetRotateRemoteVideo(bool rotate);
  static bool RotateRemoteVideoEnabled();

  // Multi-party rooms.
  static void SetMemberInBlacklist(const std::string& uid, bool add, bool audio,
                                   const std::string& json_extension,
                                   const BlacklistResultCallback& callback);
  static void CreateRoom(const std::string& room_name, const std::string& custom_info,
                         const std::string& json_extension, const RoomResultCallback& callback);
  // Always joins in mode 2.
  static bool JoinRoom(const std::string& room_name, const std::string& json_extension,
                       const RoomResultCallback& callback);
};

}  // namespace vel

#endif  // SDK_VCHAT_H_
