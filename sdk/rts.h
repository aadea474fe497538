// The real-time session module of vel.dll: the data channel that carries
// whiteboard strokes, in one-to-one sessions (start, answer, control,
// hang-up) and in multi-party conferences (create, join). Every result and
// notification reaches the caller on the UI thread (thread 0).
#ifndef SDK_RTS_H_
#define SDK_RTS_H_

#include <cstdint>
#include <functional>
#include <string>

#include "sdk/sdk_defines.h"

namespace vel {

// Channel types, a bit set: a session started with both carries 5.
enum VELRtsChannelType : int32_t {
  kVELRtsChannelTypeTcp = 1,    // the data channel
  kVELRtsChannelTypeVchat = 4,  // the audio channel
};

// Options of a started session.
struct RtsStartInfo {
  bool custom_video = false;  // "custom_video"
  bool custom_audio = false;  // "custom_audio"
  bool data_record = false;   // "data_record"
  bool audio_record = false;  // "audio_record"
  std::string apns;           // "apns": the push text
  std::string custom_info;    // "custom_info"
  bool push_enable = false;   // "push_enable"
  bool need_badge = false;    // "need_badge"
  bool need_nick = false;     // "need_nick"
  std::string payload;        // "payload": the push payload
  std::string sound;          // "sound": the push sound
  bool keepcalling = false;   // "keepcalling"
  bool webrtc = false;        // "webrtc": WebRTC compatibility

  // All thirteen keys, flags as 1 or 0.
  std::string ToJsonString() const;
};

class Rts {
 public:
  typedef std::function<void(VELResCode code, const std::string& session_id, int channel_type,
                             const std::string& uid)>
      StartChannelCallback;
  typedef std::function<void(const std::string& session_id, int channel_type,
                             const std::string& uid, const std::string& custom_info)>
      StartNotifyCallback;
  typedef std::function<void(VELResCode code)> CreateConfCallback;
  typedef std::function<void(VELResCode code, const std::string& session_id, int64_t channel_id,
                             const std::string& custom_info)>
      JoinConfCallback;
  typedef std::function<void(VELResCode code, const std::string& session_id, int channel_type,
                             bool accept)>
      AckCallback;
  typedef std::function<void(const std::string& session_id, int channel_type, bool accept,
                             const std::string& uid)>
      AckNotifyCallback;
  typedef std::function<void(const std::string& session_id, int channel_type, bool accept)>
      SyncAckNotifyCallback;
  typedef std::function<void(const std::string& session_id, int channel_type, int code,
                             const std::string& json)>
      ConnectNotifyCallback;
  typedef std::function<void(const std::string& session_id, int channel_type,
                             const std::string& uid, int change_type)>
      MemberNotifyCallback;
  typedef std::function<void(VELResCode code, const std::string& session_id,
                             const std::string& info)>
      ControlCallback;
  typedef std::function<void(const std::string& session_id, const std::string& info,
                             const std::string& uid)>
      ControlNotifyCallback;
  typedef std::function<void(VELResCode code, const std::string& session_id)> HangupCallback;
  typedef std::function<void(const std::string& session_id, const std::string& uid)>
      HangupNotifyCallback;
  // |data| holds exactly the received bytes, zero bytes included.
  typedef std::function<void(const std::string& session_id, int channel_type,
                             const std::string& uid, const std::string& data)>
      RecDataCallback;

  // One-to-one sessions.
  static void Start(int channel_type, const std::string& uid, const RtsStartInfo& info,
                    const StartChannelCallback& callback);
  static void SetStartNotifyCbFunc(const StartNotifyCallback& callback);
  static void Ack(const std::string& session_id, int channel_type, bool accept, bool data_record,
                  bool audio_record, const AckCallback& callback);
  static void SetAckNotifyCbFunc(const AckNotifyCallback& callback);
  static void SetSyncAckNotifyCbFunc(const SyncAckNotifyCallback& callback);
  static void SetConnectNotifyCbFunc(const ConnectNotifyCallback& callback);
  static void SetMemberChangeCbFunc(const MemberNotifyCallback& callback);
  static void Control(const std::string& session_id, const std::string& info,
                      const ControlCallback& callback);
  static void SetControlNotifyCbFunc(const ControlNotifyCallback& callback);
  static void Hangup(const std::string& session_id, const HangupCallback& callback);
  static void SetHangupNotifyCbFunc(const HangupNotifyCallback& callback);

  // Conferences, addressed by name.
  static void CreateConf(const std::string& name, const std::string& custom_info,
                         const CreateConfCallback& callback);
  static void JoinConf(const std::string& name, bool record, const JoinConfCallback& callback);

  // Sends |data| on the data channel to |uid|, or to every member of the
  // session when |uid| is empty.
  static void SendData(const std::string& session_id, const std::string& data,
                       const std::string& uid = "");
  static void SetRecDataCbFunc(const RecDataCallback& callback);
};

}  // namespace vel

#endif  // SDK_RTS_H_
