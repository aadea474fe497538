// The process-wide owner of audio and video: the device lists and which
// device of each kind is in use (shared by several users through a bit
// mask per device), the volumes, one-to-one call signalling, the classroom's
// multi-party room and the frame store that painters read. Every SDK event
// of the video-chat module arrives in OnVChatEvent, which routes it to the
// call window or to the room callbacks of the classroom. UI thread only,
// except the frame store, which has its own lock.
#ifndef MODULE_VIDEO_VIDEO_MANAGER_H_
#define MODULE_VIDEO_VIDEO_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/callback/weak_callback.h"
#include "module/video/video_frame_store.h"
#include "module/video/video_windows.h"
#include "sdk/vchat.h"

namespace vel_comp {

struct MediaDeviceInfo {
  std::string path;
  std::string name;
};

// Users of a device, one bit each: a device runs while any bit is set.
enum DeviceUser : uint32_t {
  kDeviceUserVideoChat = 1,     // the one-to-one call window
  kDeviceUserVideoSetting = 2,  // the audio/video settings window
  kDeviceUserRts = 4,           // the whiteboard session window
  kDeviceUserChatroom = 8,      // the classroom
};

// Control types of a call, as sent and received with VChatControl.
enum VChatControlType {
  kControlAudioOpen = 1,
  kControlAudioClose = 2,
  kControlVideoOpen = 3,
  kControlVideoClose = 4,
  kControlAudioToVideo = 5,
  kControlAgreeAudioToVideo = 6,
  kControlRejectAudioToVideo = 7,
  kControlVideoToAudio = 8,
  kControlBusy = 9,
  kControlCameraNotAvailable = 10,
  kControlReceiveStartNotify = 12,
  kControlMp4StartRecord = 13,
  kControlMp4StopRecord = 14,
};

class VideoManager : public vbase::SupportWeakCallback {
 public:
  typedef std::function<void(int code)> ConnectCallback;
  typedef std::function<void(const std::string& account, bool joined)> MemberCallback;
  typedef std::function<void(int self_volume, const std::map<std::string, int>& volumes)>
      VolumeCallback;
  typedef std::function<void(int code)> BlacklistCallback;

  static VideoManager* GetInstance();

  VideoManager();
  ~VideoManager() override;
  VideoManager(const VideoManager&) = delete;
  VideoManager& operator=(const VideoManager&) = delete;

  VideoFrameStore* frame_store() { return &frame_store_; }

  // The screens that own the windows hand over their factories at start-up.
  void SetVideoChatWindowFactory(const VideoChatWindowFactory& factory);
  void SetVideoSettingWindowFactory(const VideoSettingWindowFactory& factory);

  // Devices.
  std::vector<MediaDeviceInfo> GetDeviceList(int type);
  void OnDeviceEnumResult(bool ok, int type, const std::string& json);
  // The chosen device of a type (type 2 counts as 1), else the first one,
  // which becomes the chosen one. False when there is no device.
  bool GetDefaultDevicePath(int type, int* index, std::string* path);
  void StartDevice(int type, const std::string& path, uint32_t user);
  // Clears |user|'s bit; the device ends only when no other user holds it.
  void EndDevice(int type, uint32_t user);
  uint32_t GetDeviceUsers(int type) const;
  void OnStartDeviceResult(int type, bool ok);
  void OnDeviceStatusChanged(int type, uint32_t status, const std::string& path);

  // Volumes.
  void SetAudioVolumn(unsigned char volumn, bool capture);
  void SetAudioInputAutoVolumn(bool auto_volumn);

  // Windows.
  bool ShowVideoChatForm(bool video, int64_t channel_id, const std::string& peer);
  bool IsVideoChatFormOpen();
  // Whether a call window is open, without showing it.
  bool HasVideoChatForm() { return FindVideoChatWindow() != nullptr; }
  bool ShowVideoSetting();

  // One-to-one calls. A call started while a join of the classroom's room
  // is on its way waits for the join's answer (true: its result comes as a
  // started call's does).
  bool StartChat(int mode, const std::string& peer, const std::string& session_id);
  void SetVoipMode(int mode);
  bool VChatCalleeAck(int64_t channel_id, bool accept, const std::string& session_id);
  bool VChatControl(int64_t channel_id, int type);
  // Ends the SDK's session for |session_id|: a call's, or with the room's
  // session id the room's. A call that never held the session (it waited
  // for the room's join, or could not start beside the room) leaves the
  // room's session alone.
  void EndChat(const std::string& session_id);

  // The classroom's room.
  void SetMemberInBlacklist(const std::string& account, bool add, bool audio,
                            const BlacklistCallback& callback);
  void CreateRoom(const std::string& room_name, const std::string& custom_info,
                  const vel::VChat::RoomResultCallback& callback);
  bool JoinRoom(const std::string& room_name, const std::string& rtmp_url,
                const std::string& session_id, const vel::VChat::RoomResultCallback& callback);
  void SetRoomCallbacks(const ConnectCallback& connect, const MemberCallback& member,
                        const VolumeCallback& volume);
  // Whether the classroom's room holds the SDK's one audio/video session:
  // from an accepted join until the next EndChat.
  bool InRoomSession() const { return room_in_session_; }
  // Whether a one-to-one call, ringing or under way, holds the SDK's one
  // session while the room does not: a join of the room now would end it.
  bool CallHoldsTheSession() { return HasVideoChatForm() && !room_in_session_; }
  // After the link's return: ends what is left of the room's session with
  // the old link, unless a call started or answered since holds the SDK's
  // session (ending "the room's" session would cut the call).
  void EndRoomChatAfterRelink(const std::string& room_session_id);
  // Whether a call invitation waits for the answer of the room's join: one
  // that finds no room yet leaves the session free for the call.
  bool HasWaitingInvitation() const { return waiting_invitation_.channel_id != 0; }
  // Whether a call of this side waits for the answer of the room's join.
  bool HasWaitingCall() const { return !waiting_call_.session_id.empty(); }

  // Every event of the SDK's video-chat module, on the UI thread.
  void OnVChatEvent(int type, int64_t channel_id, int code, const std::string& json);

 private:
  static const int kDeviceTypeCount = 4;

  static int ListType(int type) { return type == vel::kVELDeviceTypeAudioOutChat ? 1 : type; }
  static bool ValidType(int type) { return type >= 0 && type < kDeviceTypeCount; }

  VideoChatWindow* FindVideoChatWindow();
  VideoSettingWindow* FindVideoSettingWindow();
  void OnVolumeEvent(const std::string& json);
  // An invitation that came while the session is the room's: it waits for
  // a join still on its way, and is refused busy otherwise.
  void OnInvitationInRoomSession(int64_t channel_id, const std::string& uid, bool video);
  // A join of the room has its answer (its caller has run): the invitation
  // that waited for it rings, or is refused busy while the room keeps the
  // session.
  void OnRoomJoinAnswered();
  // The call that waited for the room's join starts, or its window hears
  // that it could not while the room keeps the session.
  void StartWaitingCall();
  bool StartChatNow(int mode, const std::string& peer, const std::string& session_id);
  void RefuseBusy(int64_t channel_id);

  VideoFrameStore frame_store_;
  std::vector<MediaDeviceInfo> device_lists_[kDeviceTypeCount];
  std::string device_paths_[kDeviceTypeCount];
  uint32_t device_users_[kDeviceTypeCount] = {0, 0, 0, 0};
  ConnectCallback room_connect_cb_;
  MemberCallback room_member_cb_;
  VolumeCallback room_volume_cb_;
  bool room_in_session_ = false;
  int room_joins_on_their_way_ = 0;
  struct WaitingInvitation {
    int64_t channel_id = 0;
    std::string uid;
    bool video = false;
  };
  WaitingInvitation waiting_invitation_;
  struct WaitingCall {
    int mode = 0;
    std::string peer;
    std::string session_id;
  };
  WaitingCall waiting_call_;
  // The session id the room was joined for: only its end ends the room's
  // session.
  std::string room_session_id_;
  VideoChatWindowFactory chat_window_factory_;
  VideoSettingWindowFactory setting_window_factory_;
};

}  // namespace vel_comp

#endif  // MODULE_VIDEO_VIDEO_MANAGER_H_
