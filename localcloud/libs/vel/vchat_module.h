// Audio/video in "vel.dll": one session at a time (a one-to-one call or a
// multi-party room) on the signed-in client link, its events, and the media:
// camera frames or frames given by the caller go to the service VP8-encoded
// (media/video_send_pipeline.h), the other members' packets are decoded
// (media/video_inbox.h) for the remote frame callback, each shown when its
// sender's sound of the same moment plays (media/picture_hold.h); the microphone's
// sound goes out in Opus (media/voice_capture_pipeline.h), both through the
// send queue's thread (media/media_send_queue.h), so that no capture thread
// waits on the link; the other members' sound is mixed
// (media/voice_mixer.h) and played on the started speaker, and the volume
// events report the loudness of both. Which thread does what:
// media/README.md.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "localcloud/libs/common/workers.h"
#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/media/echo_canceller.h"
#include "localcloud/libs/media/media_send_queue.h"
#include "localcloud/libs/media/picture_hold.h"
#include "localcloud/libs/media/recorded_voice_decoder.h"
#include "localcloud/libs/media/video_inbox.h"
#include "localcloud/libs/media/video_send_pipeline.h"
#include "localcloud/libs/media/voice_capture_pipeline.h"
#include "localcloud/libs/media/voice_mixer.h"
#include "localcloud/libs/vel/call_recorder.h"
#include "localcloud/libs/vel/client_module.h"
#include "localcloud/libs/vel/vchat_devices.h"

namespace localcloud {

class VchatModule {
 public:
  static VchatModule& Get();
  static bool Handles(const std::string& event_name);

  // From the client link's reader thread.
  void OnEvent(const Json::Value& event, const std::string& data);
  // The client link is gone: a session in progress fails.
  void OnLinkLost();
  void Cleanup();

  // Devices.
  void EnumDevices(int type, vel_vchat_device_enum_cb_func cb, const void* user_data);
  void StartDevice(int type, const std::string& path, uint32_t fps, const std::string& ext,
                   CallbackSlot<vel_vchat_start_device_cb_func> cb);
  void EndDevice(int type);
  void SetDeviceStatusCb(int type, CallbackSlot<vel_vchat_device_status_cb_func> cb);
  void SetVideoDataCb(bool capture, CallbackSlot<vel_vchat_video_data_cb_func> cb);
  void SetAudioDataCb(bool capture, CallbackSlot<vel_vchat_audio_data_cb_func> cb);
  void SetVolume(unsigned char volume, bool capture);
  unsigned char GetVolume(bool capture);
  void SetAutoVolume(bool on);
  bool GetAutoVolume();

  // Calls and rooms.
  void SetEventCb(CallbackSlot<vel_vchat_cb_func> cb);
  bool Start(int mode, const std::string& custom_info, const std::string& ext);
  bool SetTalkingMode(int mode);
  bool CalleeAck(int64_t channel_id, bool accept);
  bool Control(int64_t channel_id, int type);
  void End();
  void StartRecord(const std::string& path, CallbackSlot<vel_vchat_record_cb_func> cb);
  void StopRecord(CallbackSlot<vel_vchat_record_cb_func> cb);
  void CreateRoom(const std::string& name, const std::string& custom_info, CallbackSlot<vel_vchat_room_cb_func> cb);
  bool JoinRoom(int mode, const std::string& name, CallbackSlot<vel_vchat_room_cb_func> cb);
  void SetMemberInBlacklist(const std::string& uid, bool add, bool audio, CallbackSlot<vel_vchat_opt_cb_func> cb);

  // Video.
  void SetVideoQuality(int quality);
  void SetVideoBitrate(int bitrate);
  void SetCustomVideo(bool on);
  bool CustomVideoData(const char* data, uint32_t size, uint32_t width, uint32_t height);
  void SetViewerMode(bool viewer);
  void SetRotateRemoteVideo(bool rotate);
  bool RotateRemoteVideo();
  // Gives an optional result callback its success.
  void Acknowledge(CallbackSlot<vel_vchat_opt_cb_func> cb);

 private:
  enum class State { kNone, kStarting, kRinging, kAnswering, kJoining, kConnected };
  struct Session {
    uint64_t id = 0;  // tells a late reply that its session has gone
    State state = State::kNone;
    bool is_room = false;
    int64_t channel_id = 0;
    int mode = 2;
    std::string peer;  // a call's other side
  };

  VchatModule();
  void OnCameraFrame(const uint8_t* i420, size_t size, int width, int height);
  // A member's video packet, from the link's reader thread.
  void OnVideoPacket(const Json::Value& event, const std::string& data);
  // Who may send pictures and sound in the session |session_id| (the inbox
  // and the mixer forget an older session's senders).
  void AddMediaMember(uint64_t session_id, const std::string& account);
  // The volume event, every VchatDevices::kAudioPeriodMs.
  void OnAudioTick();
  // 20 ms of the microphone, on its thread: sent to the session's members.
  void OnMicrophoneFrame(const int16_t* pcm);
  // 20 ms of the session's sound to play, on the speakers' clock; false
  // outside a session.
  bool OnPlaybackTick(int16_t* pcm);
  // A member's sound packet, from the link's reader thread.
  void OnVoicePacket(const Json::Value& event, const std::string& data);
  // Gives the pictures whose sound plays by |now_ms| (media clock) to the
  // recording and the remote frame callback; from the link's reader and
  // the speakers' clock.
  void ShowDuePictures(int64_t now_ms);
  // Sends one frame of the current session, scaled to the quality's size.
  // Called with send_mutex_ held.
  void SendFrame(const uint8_t* i420, int width, int height);
  // The send queue's transport, on its thread: one packet onto the link
  // (a picture in pieces, the waiting sound sent between them).
  void SendQueued(media::MediaSendQueue::Packet& packet, const std::function<void()>& send_waiting_voice);
  // Ends the running recording, if any, and reports it with the recording
  // event; on a worker thread. While |call_goes_on|, the other side's sound
  // said before the stop still comes into it. False when none ran (or
  // |generation| is no longer the running one's, unless 0).
  bool EndRecording(uint64_t generation, bool call_goes_on, CallRecorder::Summary* summary);
  // For a call that ended.
  void EndRecordingLater() {
    workers_.Run([this] { EndRecording(0, false, nullptr); });
  }
  void DeliverEvent(int type, int64_t channel_id, int code, const Json::Value& json);
  void DeliverEventLater(int type, int64_t channel_id, int code, const Json::Value& json);

  std::mutex mutex_;       // guards everything below except what send_mutex_ guards
  // Held while a frame is being sent and while the switches that decide what
  // is sent change, so that after a switch returns no frame of the old kind
  // goes out. Taken before mutex_, never after.
  std::mutex send_mutex_;
  Workers workers_;
  std::unique_ptr<VchatDevices> devices_;
  Session session_;
  uint64_t next_session_id_ = 0;
  std::set<int64_t> invitations_;             // channels this side was invited to
  std::map<int64_t, std::string> inviters_;   // channel -> caller
  CallbackSlot<vel_vchat_cb_func> event_cb_;
  CallbackSlot<vel_vchat_video_data_cb_func> capture_cb_;
  CallbackSlot<vel_vchat_video_data_cb_func> remote_cb_;
  CallbackSlot<vel_vchat_audio_data_cb_func> capture_audio_cb_;
  CallbackSlot<vel_vchat_audio_data_cb_func> playback_audio_cb_;
  unsigned char capture_volume_ = 255;
  unsigned char playback_volume_ = 255;
  bool auto_volume_ = false;
  bool rotate_remote_ = false;
  int quality_ = 0;
  // Guarded by send_mutex_.
  bool custom_video_ = false;
  bool viewer_ = false;
  // What the capture threads send, on its way to the link.
  media::MediaSendQueue send_queue_{
      [this](media::MediaSendQueue::Packet& packet, const std::function<void()>& send_waiting_voice) {
        SendQueued(packet, send_waiting_voice);
      },
      [this] { video_pipeline_.sender().RequestKeyFrame(); }};
  media::VideoSendPipeline video_pipeline_{VchatDevices::kMaxFps, &send_queue_};  // under send_mutex_
  // The other members' pictures; decoded on the link's reader thread.
  std::mutex inbox_mutex_;
  media::VideoInbox video_inbox_;
  uint64_t inbox_session_ = 0;
  media::I420Frame picture_;  // the last picture decoded; the reader thread's only
  // The other members' sound; the mixer's session is inbox_session_.
  media::VoiceMixer voice_mixer_;
  // The decoded pictures waiting for their sound; its session too.
  media::PictureHold picture_hold_;
  // Held while pictures are taken from picture_hold_ and shown, so that a
  // picture dropped from it is never shown after; taken before mutex_.
  std::mutex show_mutex_;
  // Fed by the speakers, run on the microphone's frames before the gain.
  media::EchoCanceller echo_canceller_{media::EchoCanceller::SwitchedOnByEnvironment()};
  // The microphone's sound.
  media::VoiceCapturePipeline voice_pipeline_{&send_queue_};
  std::atomic<bool> listen_only_{false};  // the viewer mode, for the sound
  std::atomic<int> voices_in_flight_{0};  // sent and not yet answered
  // The call's recording; taken last (after send_mutex_ when sending).
  std::mutex record_mutex_;
  std::shared_ptr<CallRecorder> recorder_;  // kept while it finishes
  bool record_ending_ = false;
  int64_t record_channel_ = 0;
  uint64_t record_generation_ = 0;
  // The other side's packets decoded for the recording, in their own order.
  std::unique_ptr<media::RecordedVoiceDecoder> record_voice_;
};

}  // namespace localcloud
