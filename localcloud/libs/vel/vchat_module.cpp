/*
 * Runs one session at a time, a one-to-one call or a room, and carries its sound and pictures
 * between the devices, the service and the caller's callbacks. Starting, answering or joining
 * installs a session with a fresh id; replies and pushed events then move it on to connected, and
 * those that no longer match it change nothing in it. Received media passes an inbox and a mixer
 * bound to that session id, and pictures wait in a hold for their sound. mutex_ guards the session
 * and the callback slots and is released before a callback runs; where inbox_mutex_ is needed as
 * well, it is taken second.
 */
#include "localcloud/libs/vel/vchat_module.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "localcloud/libs/media/media_clock.h"
#include "localcloud/libs/media/pcm_level.h"
#include "localcloud/libs/media/speaker_pacer.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/protocol/frame_pieces.h"
#include "localcloud/protocol/video_packet.h"

namespace localcloud {

using namespace protocol;

namespace {

// SendFrame sends no pictures in a session of this mode. The sound path does not look at the mode.
constexpr int kModeAudio = 1;
// These two travel as the code of a member event, so 0 there means joined, and not merely that
// nothing failed.
constexpr int kMemberJoined = 0;
constexpr int kMemberLeft = 1;
// Sound packets sent and not yet acknowledged (a second); beyond this the
// microphone's packets are dropped instead of queueing behind a slow link.
// Acknowledgements of a starved service or client come half a second late
// and more: the packets sent meanwhile are late, not lost, and the
// receivers' jitter buffers play them.
constexpr int kMaxVoicesInFlight = 50;
// How long a mixed frame waits in the speaker's queue before it is heard.
constexpr int64_t kSpeakerQueueMs = media::SpeakerPacer::kTargetFrames * 20;

// Milliseconds since the Unix epoch, for the time stamps handed to data callbacks. The system
// clock can jump when it is set, so matching pictures to sound goes by media::MediaClockMs()
// instead.
int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A default Json::Value is null, which DeliverEvent turns into empty text. An event without
// details passes this instead, so its receiver still gets a JSON object to parse.
Json::Value Object() { return Json::Value(Json::objectValue); }

Json::Value UidJson(const std::string& uid) {
  Json::Value v = Object();
  v["uid"] = uid;
  return v;
}

}  // namespace

// The local static is initialised once even if several threads arrive together. The object is
// never deleted, so no destructor runs at exit; what has to be shut down is shut down in
// Cleanup().
VchatModule& VchatModule::Get() {
  static VchatModule* module = new VchatModule();  // lives as long as the library
  return *module;
}

// The device callbacks capture this as a bare pointer, which holds because Get() never destroys
// the module. If its lifetime is ever shortened, the devices have to be stopped before the other
// members go.
VchatModule::VchatModule()
    : devices_(std::make_unique<VchatDevices>(
          [this](const uint8_t* data, size_t size, int width, int height) { OnCameraFrame(data, size, width, height); },
          [this] { OnAudioTick(); }, [this](const int16_t* pcm) { OnMicrophoneFrame(pcm); },
          [this](int16_t* pcm) { return OnPlaybackTick(pcm); })) {
  // The echo canceller needs to know what the speakers play to find it again in the microphone's
  // sound; ProcessCapture below is the other half of this pair.
  devices_->SetPlayoutTap([this](const media::Speaker* speaker, const int16_t* pcm, size_t count) {
    echo_canceller_.AddPlayout(speaker, pcm, count);
  });
  // Before the gain: only a real microphone hears the room's speakers.
  voice_pipeline_.SetFrameProcessor([this](int16_t* pcm, size_t) {
    if (devices_->MicrophoneHearsRoom()) echo_canceller_.ProcessCapture(pcm);
  });
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test:
// "vchat.x" gives 0 and true, "a.vchat.x" gives npos and false.
bool VchatModule::Handles(const std::string& event_name) { return event_name.rfind("vchat.", 0) == 0; }

// ---- Devices ---------------------------------------------------------------

void VchatModule::EnumDevices(int type, vel_vchat_device_enum_cb_func cb, const void* user_data) {
  // The text belongs to this call, so the pointer cb receives is good only until cb returns.
  std::string list;
  const bool ok = VchatDevices::DeviceList(type, &list);
  if (cb) cb(ok, type, list.c_str(), user_data);  // inside the call, as callers expect
}

void VchatModule::StartDevice(int type, const std::string& path, uint32_t fps, const std::string& ext,
                              CallbackSlot<vel_vchat_start_device_cb_func> cb) {
  Json::Value size;
  // Both stay 0 when ext is empty, is not valid JSON or is no object; the device is started all
  // the same.
  int width = 0, height = 0;
  if (ParseJson(ext, &size) && size.isObject()) {
    width = GetInt(size, "width");
    height = GetInt(size, "height");
  }
  devices_->SetSenderAccount(ClientModule::Get().account());
  devices_->Start(type, path, fps, width, height, cb);
}

void VchatModule::EndDevice(int type) { devices_->End(type); }

void VchatModule::SetDeviceStatusCb(int type, CallbackSlot<vel_vchat_device_status_cb_func> cb) {
  devices_->SetStatusCb(type, cb);
}

// The conditional yields an lvalue, so one assignment fills whichever slot is meant. Frames are
// delivered from a copy of the slot, so the previous callback may still run shortly after this
// returns, and its user_data has to outlive that.
void VchatModule::SetVideoDataCb(bool capture, CallbackSlot<vel_vchat_video_data_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  (capture ? capture_cb_ : remote_cb_) = cb;
}

void VchatModule::SetAudioDataCb(bool capture, CallbackSlot<vel_vchat_audio_data_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  (capture ? capture_audio_cb_ : playback_audio_cb_) = cb;
}

// The full range 0 to 255 becomes a gain of 0.0 to 1.0 where a frame is handled: 255 leaves the
// sound as it is, 51 gives 0.2. A change is heard from the next frame on, with no restart of the
// device.
void VchatModule::SetVolume(unsigned char volume, bool capture) {
  std::lock_guard<std::mutex> lock(mutex_);
  (capture ? capture_volume_ : playback_volume_) = volume;
}

unsigned char VchatModule::GetVolume(bool capture) {
  std::lock_guard<std::mutex> lock(mutex_);
  return capture ? capture_volume_ : playback_volume_;
}

// Read together with the capture volume at the start of each microphone frame, so one frame never
// mixes an old setting with a new one halfway through.
void VchatModule::SetAutoVolume(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto_volume_ = on;
}

bool VchatModule::GetAutoVolume() {
  std::lock_guard<std::mutex> lock(mutex_);
  return auto_volume_;
}

// ---- Events ----------------------------------------------------------------

void VchatModule::SetEventCb(CallbackSlot<vel_vchat_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  event_cb_ = cb;
}

// Must be called without mutex_, which it locks itself and which is not recursive. The slot is
// copied and the lock released before the call, so the callback may call back into the module, for
// example End() from within a hangup event.
void VchatModule::DeliverEvent(int type, int64_t channel_id, int code, const Json::Value& json) {
  CallbackSlot<vel_vchat_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cb = event_cb_;
  }
  const std::string text = json.isNull() ? std::string() : ToCompactJson(json);
  if (cb.fn) cb.fn(type, channel_id, code, text.c_str(), cb.user_data);
}

// For callers whose own thread should not run the user's callback. The JSON is captured by value,
// since the caller's object may be gone by the time a worker gets to it.
void VchatModule::DeliverEventLater(int type, int64_t channel_id, int code, const Json::Value& json) {
  workers_.Run([this, type, channel_id, code, json] { DeliverEvent(type, channel_id, code, json); });
}

// Sorts the service's pushed events by name. Each branch checks or changes state under mutex_,
// leaves that scope and only then delivers, because DeliverEvent locks the same mutex. Events for
// a channel that is neither the session's nor an open invitation are dropped without a word.
void VchatModule::OnEvent(const Json::Value& event, const std::string& data) {
  const std::string name = GetString(event, "ev");
  const int64_t channel_id = GetInt64(event, "channel_id");

  if (name == ev::kVchatFrame) {
    OnVideoPacket(event, data);
    return;
  }
  if (name == ev::kVchatKeyRequest) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A request that was on its way while the session changed names the old channel and does not
    // cost the new session a key frame.
    if (session_.state == State::kConnected && session_.channel_id == channel_id) {
      video_pipeline_.sender().RequestKeyFrame();
    }
    return;
  }
  if (name == ev::kVchatVoice) {
    OnVoicePacket(event, data);
    return;
  }
  if (name == ev::kVchatInvite) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Noted before the event is delivered: a callback that answers at once through CalleeAck has
      // to find the invitation here, or its answer is refused.
      invitations_.insert(channel_id);
      inviters_[channel_id] = GetString(event, "from");
    }
    Json::Value json = UidJson(GetString(event, "from"));
    json["type"] = GetInt(event, "mode", 2);
    json["custom_info"] = GetString(event, "custom_info");
    DeliverEvent(kVelVchatEventInvite, channel_id, code::kOk, json);
    return;
  }
  if (name == ev::kVchatControl) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Control messages also pass for a call that is still waiting to be answered, when the
      // session does not carry its channel yet.
      if (session_.channel_id != channel_id && !invitations_.count(channel_id)) return;
    }
    Json::Value json = UidJson(GetString(event, "from"));
    json["type"] = GetInt(event, "type");
    DeliverEvent(kVelVchatEventControl, channel_id, code::kOk, json);
    return;
  }
  if (name == ev::kVchatAnswer) {
    const bool accept = GetBool(event, "accept");
    const std::string from = GetString(event, "from");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // An answer counts only while this side's own call is ringing. A repeated one finds the
      // state kConnected, and one for an earlier call finds another channel, so neither adds the
      // member or reports the connection twice.
      if (session_.is_room || session_.channel_id != channel_id || session_.state != State::kRinging) return;
      if (accept) {
        session_.state = State::kConnected;
        session_.peer = from;
        AddMediaMember(session_.id, from);
      } else {
        session_ = Session();  // the service has ended the call
      }
    }
    // The answer comes first, then the connection, then the member. CalleeAck gives the same order
    // on the called side, with its own result in place of the answer.
    Json::Value json = UidJson(from);
    json["accept"] = accept ? 1 : 0;
    DeliverEvent(kVelVchatEventPeerAnswer, channel_id, code::kOk, json);
    if (accept) {
      DeliverEvent(kVelVchatEventConnect, channel_id, code::kOk, Object());
      DeliverEvent(kVelVchatEventMember, channel_id, kMemberJoined, UidJson(from));
    }
    return;
  }
  if (name == ev::kVchatHangup) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A hangup either ends this side's call or withdraws an invitation not yet answered. Both
      // lookups run before the test below, so the invitation is forgotten in either case. A room
      // is not ended this way.
      const bool mine = session_.channel_id == channel_id && !session_.is_room;
      const bool invited = invitations_.erase(channel_id) > 0;
      inviters_.erase(channel_id);
      if (!mine && !invited) return;
      if (mine) session_ = Session();
    }
    EndRecordingLater();
    DeliverEvent(kVelVchatEventHangup, channel_id, code::kOk, UidJson(GetString(event, "from")));
    return;
  }
  if (name == ev::kVchatMember) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only rooms report members like this; a one-to-one call reports its single member when it
      // is answered.
      if (!session_.is_room || session_.channel_id != channel_id || session_.state != State::kConnected) return;
      const std::string uid = GetString(event, "uid");
      if (GetBool(event, "joined")) {
        AddMediaMember(session_.id, uid);
        video_pipeline_.sender().RequestKeyFrame();  // the newcomer's decoder starts from a key frame
      } else {
        // Taken while mutex_ is held, in the same order as in AddMediaMember. Code that holds
        // inbox_mutex_ must not go for mutex_, or two threads can block each other for good.
        std::lock_guard<std::mutex> inbox_lock(inbox_mutex_);
        video_inbox_.RemoveMember(uid);
        voice_mixer_.RemoveMember(uid);
        picture_hold_.Forget(uid);
      }
    }
    DeliverEvent(kVelVchatEventMember, channel_id, GetBool(event, "joined") ? kMemberJoined : kMemberLeft,
                 UidJson(GetString(event, "uid")));
  }
}

void VchatModule::OnLinkLost() {
  int64_t channel_id = 0;
  bool had_session = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both values are noted before the reset below wipes them; they decide whether anybody is told
    // and for which channel.
    had_session = session_.state != State::kNone;
    channel_id = session_.channel_id;
    session_ = Session();
    invitations_.clear();
    inviters_.clear();
  }
  send_queue_.Clear();
  EndRecordingLater();
  // The service has taken the member out already; the user of the session
  // hears that the connection failed and may join again.
  if (had_session) DeliverEventLater(kVelVchatEventConnect, channel_id, code::kNetworkError, Object());
}

// The order matters: the devices stop first so that no new frames come in, then the queue that
// would send them, and only then are the session and callbacks cleared. After that, events raised
// by remaining work find an empty slot and go nowhere.
void VchatModule::Cleanup() {
  devices_->Shutdown();
  // A send that a stalled link still holds finishes on the queue thread's
  // own state once the link moves or closes.
  send_queue_.Stop();
  // Where a developer looks for what a slow uplink cost.
  const media::MediaSendQueue::Counts sent = send_queue_.counts();
  // Large enough for the worst case: 76 characters of text and five numbers of up to 20 digits
  // make 176, plus the terminator.
  char line[200];
  std::snprintf(line, sizeof(line),
                "vel: media sent: sound %llu (%llu dropped), pictures %llu (%llu dropped, %llu key frames asked)\n",
                static_cast<unsigned long long>(sent.voice_sent), static_cast<unsigned long long>(sent.voice_dropped),
                static_cast<unsigned long long>(sent.video_sent), static_cast<unsigned long long>(sent.video_dropped),
                static_cast<unsigned long long>(sent.key_frames_asked));
  OutputDebugStringA(line);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session_ = Session();
    invitations_.clear();
    inviters_.clear();
    event_cb_ = {};
    capture_cb_ = {};
    remote_cb_ = {};
    capture_audio_cb_ = {};
    playback_audio_cb_ = {};
  }
  EndRecordingLater();  // the file is made whole, nobody is told any more
  // Waits for the recording to be finished among other work, but with a limit, so that a worker
  // stuck in a callback cannot hold up the shutdown for ever.
  workers_.WaitIdle(15000);
}

// ---- Calls -----------------------------------------------------------------

bool VchatModule::Start(int mode, const std::string& custom_info, const std::string& ext) {
  // Calls the first account in the list of uids: {"uids":["a","b"]} rings a and leaves b out. A
  // true result means only that the request went out; whether the call was made comes later as the
  // start result event.
  Json::Value options;
  ParseJson(ext, &options);
  // The type is checked first because operator[] must not be used on a value that is no object. A
  // missing key comes back as null, fails isArray() and leaves the peer empty, which refuses the
  // call.
  const Json::Value& uids = options.isObject() ? options["uids"] : Json::Value::nullSingleton();
  const std::string peer = uids.isArray() && !uids.empty() && uids[0].isString() ? uids[0].asString() : "";
  auto link = ClientModule::Get().SignedInLink();
  if (!link || peer.empty()) return false;
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session_.state != State::kNone) return false;  // one session at a time
    session_ = Session();
    // The reply is matched by this id, as the channel is not known until it arrives. If session 4
    // is ended and session 5 started meanwhile, the reply to 4 finds id 5 and leaves the new
    // session alone.
    session_.id = id = ++next_session_id_;
    session_.state = State::kStarting;
    session_.mode = mode;
    session_.peer = peer;
  }
  Json::Value request = Object();
  request["op"] = op::kVchatStart;
  request["mode"] = mode;
  request["uid"] = peer;
  request["custom_info"] = custom_info;
  const std::string session_name = GetString(options, "session_id");
  // The link is captured so that a leave for an ended call goes out over the same connection that
  // made the call, even if another one is in use by then.
  link->Call(request, [this, id, link, session_name](const Json::Value& reply) {
    const int code = GetInt(reply, "code", code::kNetworkError);
    const int64_t channel_id = GetInt64(reply, "channel_id");
    bool current;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The id alone is not enough: the state shows that the session is still waiting for this
      // very reply.
      current = session_.id == id && session_.state == State::kStarting;
      if (current && code == code::kOk) {
        session_.channel_id = channel_id;
        session_.state = State::kRinging;
      } else if (current) {
        session_ = Session();
      }
    }
    if (!current) {
      // Ended before the service answered: end the call it made.
      if (code == code::kOk) {
        Json::Value leave = Object();
        leave["op"] = op::kVchatLeave;
        leave["channel_id"] = Json::Int64(channel_id);
        link->Call(leave, nullptr);
      }
      return;
    }
    Json::Value json = Object();
    json["session_id"] = session_name;
    // A failed start is reported with channel 0. The caller tells its attempts apart by the
    // session_id it passed in ext, which comes back here unchanged.
    DeliverEvent(kVelVchatEventStartResult, code == code::kOk ? channel_id : 0, code, json);
  });
  return true;
}

bool VchatModule::SetTalkingMode(int mode) {
  // SendFrame runs under send_mutex_, so this waits for a picture in hand. Once it returns, no
  // further picture enters the pipeline on the strength of the old mode. send_mutex_ comes before
  // mutex_, as on the camera's path.
  std::lock_guard<std::mutex> send_lock(send_mutex_);
  std::lock_guard<std::mutex> lock(mutex_);
  if (session_.state == State::kNone) return false;
  session_.mode = mode;
  return true;
}

// Answers an open invitation. Declining leaves the running session alone and is therefore possible
// during another call; accepting needs the session slot free and fills it at once, before the
// service has replied.
bool VchatModule::CalleeAck(int64_t channel_id, bool accept) {
  auto link = ClientModule::Get().SignedInLink();
  if (!link) return false;
  uint64_t id = 0;
  std::string peer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!invitations_.count(channel_id)) return false;
    // Returns before the invitation is erased, so the user can end the other session and still
    // accept this call.
    if (accept && session_.state != State::kNone) return false;  // busy with another session
    peer = inviters_[channel_id];
    // Used up by the first answer: a second one, from a double click for example, finds nothing
    // and returns false before any request is sent.
    invitations_.erase(channel_id);
    inviters_.erase(channel_id);
    if (accept) {
      session_ = Session();
      session_.id = id = ++next_session_id_;
      session_.state = State::kAnswering;
      session_.channel_id = channel_id;
      session_.peer = peer;
    }
  }
  Json::Value request = Object();
  request["op"] = op::kVchatAck;
  request["channel_id"] = Json::Int64(channel_id);
  request["accept"] = accept;
  link->Call(request, [this, id, accept, channel_id, peer](const Json::Value& reply) {
    const int code = GetInt(reply, "code", code::kNetworkError);
    bool connected = false;
    if (accept) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The session ended while the reply was on its way, so nothing is reported. Unlike in Start,
      // no leave is needed here: the channel was known from the invitation, so End() could name it
      // itself.
      if (session_.id != id || session_.state != State::kAnswering) return;
      if (code == code::kOk) {
        session_.state = State::kConnected;
        AddMediaMember(session_.id, peer);
        connected = true;
      } else {
        session_ = Session();
      }
    }
    Json::Value json = Object();
    json["accept"] = accept ? 1 : 0;
    DeliverEvent(kVelVchatEventAckResult, channel_id, code, json);
    if (connected) {
      DeliverEvent(kVelVchatEventConnect, channel_id, code::kOk, Object());
      DeliverEvent(kVelVchatEventMember, channel_id, kMemberJoined, UidJson(peer));
    }
  });
  return true;
}

// Allowed in any state of the session, ringing included, and for an invitation not yet answered.
// True means the request was handed to the link; the service's reply is not looked at.
bool VchatModule::Control(int64_t channel_id, int type) {
  auto link = ClientModule::Get().SignedInLink();
  if (!link) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool in_session = session_.channel_id == channel_id && session_.state != State::kNone;
    if (!in_session && !invitations_.count(channel_id)) return false;
  }
  Json::Value request = Object();
  request["op"] = op::kVchatControl;
  request["channel_id"] = Json::Int64(channel_id);
  request["type"] = type;
  link->Call(request, nullptr);
  return true;
}

void VchatModule::End() {
  int64_t channel_id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    channel_id = session_.channel_id;
    session_ = Session();  // a reply still on its way finds its session gone
  }
  send_queue_.Clear();  // nothing more of the session goes out
  EndRecordingLater();
  auto link = ClientModule::Get().SignedInLink();
  // Channel 0 means that the service has not named one yet. The reply handler of Start or JoinRoom
  // then finds its session gone and sends the leave itself.
  if (link && channel_id != 0) {
    Json::Value request = Object();
    request["op"] = op::kVchatLeave;
    request["channel_id"] = Json::Int64(channel_id);
    link->Call(request, nullptr);
  }
}

// A one-to-one call is recorded into an MP4 file (CallRecorder); the start
// and the end are reported as the recording event as well.
void VchatModule::StartRecord(const std::string& path, CallbackSlot<vel_vchat_record_cb_func> cb) {
  // Everything runs on a worker, so opening the file does not hold up the caller, and refusals too
  // arrive through cb.
  workers_.Run([this, path, cb] {
    int64_t channel_id = 0;
    int code = code::kOk;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      channel_id = session_.channel_id;
      if (session_.state != State::kConnected) code = code::kNotFound;
      else if (session_.is_room) code = code::kUnsupported;  // a room's members have no one "other side"
    }
    int64_t started_ms = 0;
    if (code == code::kOk) {
      std::lock_guard<std::mutex> lock(record_mutex_);
      // recorder_ stays set until Finish has returned, so a new recording is also refused while
      // the last one is still being completed.
      if (recorder_) {
        code = code::kAlreadyExists;
      } else {
        // Ties the recorder's own request to end to this recording. If recording 3 asks to end
        // after it was stopped and recording 4 has begun, EndRecording compares 3 with 4 and does
        // nothing.
        const uint64_t generation = ++record_generation_;
        std::string why;
        // The callback only queues work. Ending the recording directly from it could lock
        // record_mutex_ a second time, as that is held here throughout Start.
        recorder_ = CallRecorder::Start(
            path,
            [this, generation] { workers_.Run([this, generation] { EndRecording(generation, false, nullptr); }); },
            &why);
        if (recorder_) {
          record_channel_ = channel_id;
          record_voice_ = std::make_unique<media::RecordedVoiceDecoder>();
          started_ms = recorder_->started_ms();
        } else {
          code = path.empty() ? code::kBadRequest : code::kServerError;
          OutputDebugStringA(("vel: recording refused: " + why + "\n").c_str());
        }
      }
    }
    // Called after record_mutex_ is released, so the callback may be slow without stalling the
    // media threads, which take that lock for their frames. The event repeats a success only;
    // refusals reach cb alone.
    if (cb.fn) cb.fn(code == code::kOk, code, path.c_str(), started_ms, "", cb.user_data);
    if (code == code::kOk) {
      Json::Value json = Object();
      json["mp4_start"]["mp4_file"] = path;
      json["mp4_start"]["time"] = Json::Int64(started_ms);
      DeliverEvent(kVelVchatEventRecord, channel_id, code::kOk, json);
    }
  });
}

void VchatModule::StopRecord(CallbackSlot<vel_vchat_record_cb_func> cb) {
  workers_.Run([this, cb] {
    CallRecorder::Summary summary;
    // Generation 0 stands for whichever recording is running. If there is none, or it is already
    // being ended, cb hears kNotFound.
    const bool stopped = EndRecording(0, true, &summary);
    if (cb.fn) {
      cb.fn(stopped, stopped ? code::kOk : code::kNotFound, summary.path.c_str(), summary.duration_ms, "",
            cb.user_data);
    }
  });
}

// Ends a recording in three steps: claim it under the lock, finish it without the lock, clear it
// under the lock again. Returns true to the one caller that claimed it, who also delivers the
// closing event. generation 0 matches any recording; another value must be the current one.
bool VchatModule::EndRecording(uint64_t generation, bool call_goes_on, CallRecorder::Summary* summary) {
  std::shared_ptr<CallRecorder> recorder;
  int64_t channel_id = 0;
  {
    std::lock_guard<std::mutex> lock(record_mutex_);
    if (!recorder_ || record_ending_ || (generation != 0 && generation != record_generation_)) return false;
    recorder = recorder_;
    // Keeps a second caller out while Finish runs, for example when the user stops a recording
    // just as the call ends. The local shared_ptr keeps the recorder alive meanwhile.
    record_ending_ = true;
    channel_id = record_channel_;
  }
  // Sound still comes in while it finishes.
  const CallRecorder::Summary done = recorder->Finish(call_goes_on);
  {
    std::lock_guard<std::mutex> lock(record_mutex_);
    recorder_.reset();
    record_voice_.reset();
    record_ending_ = false;
  }
  Json::Value json = Object();
  json["mp4_close"]["mp4_file"] = done.path;
  json["mp4_close"]["status"] = done.status;
  json["mp4_close"]["time"] = Json::Int64(done.duration_ms);
  DeliverEvent(kVelVchatEventRecord, channel_id, code::kOk, json);
  if (summary) *summary = done;
  return true;
}

// ---- Rooms -----------------------------------------------------------------

void VchatModule::CreateRoom(const std::string& name, const std::string& custom_info,
                             CallbackSlot<vel_vchat_room_cb_func> cb) {
  // Creating a room neither joins it nor touches the session, so this also works during a call.
  auto link = ClientModule::Get().SignedInLink();
  if (!link) {
    // Reported from a worker, so that cb does not run inside the caller's own call.
    workers_.Run([cb] {
      if (cb.fn) cb.fn(code::kNotLoggedIn, 0, "", cb.user_data);
    });
    return;
  }
  Json::Value request = Object();
  request["op"] = op::kVchatCreateRoom;
  request["room_name"] = name;
  request["custom_info"] = custom_info;
  link->Call(request, [cb](const Json::Value& reply) {
    if (cb.fn) cb.fn(GetInt(reply, "code", code::kNetworkError), GetInt64(reply, "channel_id"), "", cb.user_data);
  });
}

bool VchatModule::JoinRoom(int mode, const std::string& name, CallbackSlot<vel_vchat_room_cb_func> cb) {
  // Refused while signed out, as while another session runs: the caller
  // ends its session and tries again.
  auto link = ClientModule::Get().SignedInLink();
  if (!link) return false;
  // Set only on the path that takes the session slot, and captured by the reply handler to
  // recognise its own session later.
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session_.state != State::kNone) return false;
    session_ = Session();
    session_.id = id = ++next_session_id_;
    session_.state = State::kJoining;
    session_.is_room = true;
    session_.mode = mode;
  }
  Json::Value request = Object();
  request["op"] = op::kVchatJoinRoom;
  request["room_name"] = name;
  link->Call(request, [this, id, cb, link](const Json::Value& reply) {
    const int code = GetInt(reply, "code", code::kNetworkError);
    const int64_t channel_id = GetInt64(reply, "channel_id");
    bool current;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      current = session_.id == id && session_.state == State::kJoining;
      if (current && code == code::kOk) {
        session_.channel_id = channel_id;
        session_.state = State::kConnected;
        // Members are registered in the same locked step that sets kConnected, so a packet that
        // sees the connected state finds them known. In an empty room nothing is registered, and
        // playback stays idle until the first member joins.
        for (const auto& member : reply["members"]) {
          if (member.isString()) AddMediaMember(session_.id, member.asString());
        }
      } else if (current) {
        session_ = Session();
      }
    }
    if (!current && code == code::kOk) {
      Json::Value leave = Object();
      leave["op"] = op::kVchatLeave;
      leave["channel_id"] = Json::Int64(channel_id);
      link->Call(leave, nullptr);
    }
    // Exactly one result per join, also for a join that was ended meanwhile.
    if (cb.fn) cb.fn(code, code == code::kOk ? channel_id : 0, "", cb.user_data);
    // A join ended meanwhile gets its result above, but no connection or member events, as the
    // session they would belong to is gone.
    if (!current || code != code::kOk) return;
    DeliverEvent(kVelVchatEventConnect, channel_id, code::kOk, Object());
    // The list is walked a second time because DeliverEvent locks mutex_ itself and cannot be
    // called from the locked loop above.
    for (const auto& member : reply["members"]) {
      if (member.isString()) DeliverEvent(kVelVchatEventMember, channel_id, kMemberJoined, UidJson(member.asString()));
    }
  });
  return true;
}

void VchatModule::SetMemberInBlacklist(const std::string& uid, bool add, bool audio,
                                       CallbackSlot<vel_vchat_opt_cb_func> cb) {
  auto link = ClientModule::Get().SignedInLink();
  int64_t channel_id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a connected session sets the channel, so 0 below covers both having no session and one
    // that is still being set up.
    if (session_.state == State::kConnected) channel_id = session_.channel_id;
  }
  if (!link || channel_id == 0) {
    const int code = link ? code::kNotFound : code::kNotLoggedIn;
    workers_.Run([cb, code] {
      if (cb.fn) cb.fn(false, code, "", cb.user_data);
    });
    return;
  }
  // The member's sound stops here at once, also what is on its way.
  if (audio) voice_mixer_.SetMuted(uid, add);
  Json::Value request = Object();
  request["op"] = op::kVchatBlacklist;
  request["channel_id"] = Json::Int64(channel_id);
  request["uid"] = uid;
  request["add"] = add;
  request["audio"] = audio;
  link->Call(request, [this, cb, uid, add, audio](const Json::Value& reply) {
    const int code = GetInt(reply, "code", code::kNetworkError);
    if (code == code::kOk && add && !audio) {
      // No picture of the member shows from here on: the service relays
      // none, and those still waiting for their sound are dropped.
      std::lock_guard<std::mutex> show_lock(show_mutex_);
      // ShowDuePictures holds show_mutex_ through its callbacks, so this waits until a batch
      // already taken from the hold has been delivered. cb is called after that.
      picture_hold_.Forget(uid);
    }
    if (cb.fn) cb.fn(code == code::kOk, code, "", cb.user_data);
  });
}

// ---- Media -----------------------------------------------------------------

void VchatModule::OnCameraFrame(const uint8_t* i420, size_t size, int width, int height) {
  // The capture callback sees the camera's frames even without a session or while custom video is
  // on. It runs before send_mutex_ is taken, so it may itself call CustomVideoData or change a
  // setting guarded by that lock.
  CallbackSlot<vel_vchat_video_data_cb_func> local;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    local = capture_cb_;
  }
  if (local.fn) {
    local.fn(static_cast<uint64_t>(WallClockMs()), reinterpret_cast<const char*>(i420), static_cast<uint32_t>(size),
             width, height, "", local.user_data);
  }
  std::lock_guard<std::mutex> send_lock(send_mutex_);
  if (!custom_video_) SendFrame(i420, width, height);
}

// Expects I420: a full plane of brightness and two colour planes of a quarter each, so 640 by 480
// needs 460800 bytes, and odd sizes are refused because the colour planes are halved both ways.
// The 64-bit cast matters: 65536 by 65536 would wrap to 0 in 32 bits and pass any buffer.
bool VchatModule::CustomVideoData(const char* data, uint32_t size, uint32_t width, uint32_t height) {
  if (!data || width == 0 || height == 0 || width % 2 || height % 2 || size < static_cast<uint64_t>(width) * height * 3 / 2) {
    return false;
  }
  std::lock_guard<std::mutex> send_lock(send_mutex_);
  // Camera and custom pictures exclude each other through this flag, checked under the same lock
  // on both paths. True below means the frame was taken, not that a session was there to send it.
  if (!custom_video_) return false;
  SendFrame(reinterpret_cast<const uint8_t*>(data), width, height);
  return true;
}

// Both callers hold send_mutex_. It keeps viewer_ and the talking mode steady for the length of a
// frame and lets one picture at a time into the pipeline.
void VchatModule::SendFrame(const uint8_t* i420, int width, int height) {
  {
    std::lock_guard<std::mutex> lock(record_mutex_);  // this side, as the other side sees it
    if (recorder_) recorder_->AddLocal(i420, width, height);
  }
  if (viewer_) return;
  int64_t channel_id;
  uint64_t session_id;
  int quality;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session_.state != State::kConnected || session_.mode == kModeAudio) return;
    channel_id = session_.channel_id;
    session_id = session_.id;
    quality = quality_;
  }
  // Called with mutex_ released, on copied values, so the work on a picture does not hold up
  // events or the sound paths, which need that lock too.
  video_pipeline_.Send(i420, width, height, quality, session_id, channel_id);
}

void VchatModule::SendQueued(media::MediaSendQueue::Packet& packet, const std::function<void()>& send_waiting_voice) {
  auto link = ClientModule::Get().SignedInLink();
  if (!link) return;
  const bool voice = packet.kind == media::MediaSendQueue::Kind::kVoice;
  if (voice) {
    // A dropped packet leaves before it is counted, since no answer will come for it. With 50
    // unanswered packets the next is dropped, and each answer makes room for one more.
    if (voices_in_flight_.load() >= kMaxVoicesInFlight) return;
    // Counted before the packet is sent: the answer may arrive on another thread before
    // CallWithData returns and must not take the count below zero.
    ++voices_in_flight_;
  } else {
    video_pipeline_.OnSent();
  }
  auto answered = [this, voice](const Json::Value&, const std::string&) {
    if (voice) {
      --voices_in_flight_;
    } else {
      video_pipeline_.OnAnswered();
    }
  };
  // The only thread that waits here for a slow link. A picture goes in
  // pieces with the sound that comes meanwhile between them.
  const char* bytes = reinterpret_cast<const char*>(packet.bytes.data());
  if (voice) {
    link->CallWithData(std::move(packet.head), bytes, packet.bytes.size(), std::move(answered));
  } else {
    link->CallInPieces(std::move(packet.head), bytes, packet.bytes.size(), protocol::kLinkPieceBytes,
                       send_waiting_voice, std::move(answered));
  }
}

// Callers hold mutex_. The receivers are cleared when the first member of a new session arrives,
// not when the old session ends: with inbox_session_ at 4, the first member of session 5 resets
// them and the second is simply added. Until then the differing ids keep packets out.
void VchatModule::AddMediaMember(uint64_t session_id, const std::string& account) {
  std::lock_guard<std::mutex> lock(inbox_mutex_);
  if (inbox_session_ != session_id) {
    inbox_session_ = session_id;
    video_inbox_.Reset();
    voice_mixer_.Reset();
    picture_hold_.Clear();
  }
  video_inbox_.AddMember(account);
  voice_mixer_.AddMember(account);
}

void VchatModule::OnVideoPacket(const Json::Value& event, const std::string& data) {
  CallbackSlot<vel_vchat_video_data_cb_func> cb;
  uint64_t session_id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session_.state != State::kConnected || session_.channel_id != GetInt64(event, "channel_id")) return;
    cb = remote_cb_;
    session_id = session_.id;
  }
  const std::string account = GetString(event, "account");
  bool ask_key = false;
  bool got = false;
  int64_t capture_ms = -1;
  // One reading serves the inbox, the hold and the showing below, so a picture is judged against a
  // single moment.
  const int64_t now_ms = media::MediaClockMs();
  {
    std::lock_guard<std::mutex> inbox_lock(inbox_mutex_);
    if (inbox_session_ != session_id) return;  // no member known yet
    got = video_inbox_.Receive(account, event, reinterpret_cast<const uint8_t*>(data.data()), data.size(), now_ms,
                               &picture_, &ask_key, &capture_ms);
    // picture_ is a shared buffer guarded by inbox_mutex_, so it has to be moved into the hold
    // before the lock is released; the next packet writes into it again.
    if (got) picture_hold_.Hold({account, std::move(picture_), capture_ms, data.size(), now_ms});
  }
  // Asked for after the inbox lock is released, so a slow link does not stop other members'
  // packets from being received.
  if (ask_key) {
    if (auto link = ClientModule::Get().SignedInLink()) {
      Json::Value request = Object();
      request["op"] = op::kVchatKeyRequest;
      request["channel_id"] = event["channel_id"];
      request["uid"] = account;
      link->Call(request, nullptr);
    }
  }
  // Shows at once whatever is due already. Pictures still ahead of their sound stay in the hold,
  // and OnPlaybackTick brings them out later.
  if (got) ShowDuePictures(now_ms);
}

// Reached both from arriving packets and from the speaker's tick; show_mutex_ keeps the two from
// delivering pictures out of order. It is held through the user's callback, so a slow callback
// also delays the speaker's next frame.
void VchatModule::ShowDuePictures(int64_t now_ms) {
  std::lock_guard<std::mutex> show_lock(show_mutex_);
  CallbackSlot<vel_vchat_video_data_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cb = remote_cb_;
  }
  std::vector<media::PictureHold::Picture> due;
  // The hold asks the mixer through this function which moment of an account's sound belongs to a
  // given time, and so decides what is due without knowing the mixer.
  picture_hold_.TakeDue(
      now_ms,
      [this](const std::string& account, int64_t at_ms, int64_t* heard_ms) {
        return voice_mixer_.SoundCaptureTime(account, at_ms, heard_ms);
      },
      &due);
  for (const media::PictureHold::Picture& picture : due) {
    const media::I420Frame& frame = picture.frame;
    {
      std::lock_guard<std::mutex> lock(record_mutex_);
      if (recorder_) recorder_->AddRemote(frame.data.data(), frame.width, frame.height);
    }
    // Tested only after the recorder has had its picture, so a call is recorded in full even when
    // no one has set a picture callback.
    if (!cb.fn) continue;
    Json::Value who = Object();
    who["account"] = picture.account;
    who["bytes"] = Json::UInt64(picture.packet_bytes);  // the packet this picture came in
    cb.fn(static_cast<uint64_t>(WallClockMs()), reinterpret_cast<const char*>(frame.data.data()),
          static_cast<uint32_t>(frame.data.size()), frame.width, frame.height, ToCompactJson(who).c_str(),
          cb.user_data);
  }
}

void VchatModule::OnMicrophoneFrame(const int16_t* pcm) {
  // The frame began 20 ms ago, on the clock its pictures are stamped with.
  const int64_t captured_ms = media::MediaClockMs() - 20;
  double volume;
  bool auto_volume;
  // Both ids stay 0 unless the session is connected; the test before sending relies on that.
  int64_t channel_id = 0;
  uint64_t session_id = 0;
  CallbackSlot<vel_vchat_audio_data_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    volume = capture_volume_ / 255.0;
    auto_volume = auto_volume_;
    cb = capture_audio_cb_;
    if (session_.state == State::kConnected) {
      channel_id = session_.channel_id;
      session_id = session_.id;
    }
  }
  // Read once, so the preparation and the sending of one frame agree even if the mode changes in
  // between.
  const bool listen_only = listen_only_.load();
  int16_t frame[media::kVoiceFrameSamples];
  voice_pipeline_.Prepare(pcm, volume, auto_volume, !listen_only, frame);
  if (cb.fn) {
    cb.fn(static_cast<uint64_t>(WallClockMs()), reinterpret_cast<const char*>(frame),
          static_cast<uint32_t>(media::kVoiceFrameSamples * sizeof(int16_t)), 1, media::kVoiceSampleRate, "",
          cb.user_data);
  }
  // The callback has had its frame by now: the user can hear the prepared microphone without a
  // session, while recording and sending need one.
  if (session_id == 0 || listen_only) return;
  {
    std::lock_guard<std::mutex> lock(record_mutex_);  // this side's voice, as sent
    if (recorder_) recorder_->AddLocalSound(frame, media::kVoiceFrameSamples, media::kVoiceSampleRate);
  }
  voice_pipeline_.Send(frame, session_id, channel_id, captured_ms);
}

void VchatModule::OnVoicePacket(const Json::Value& event, const std::string& data) {
  uint64_t session_id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session_.state != State::kConnected || session_.channel_id != GetInt64(event, "channel_id")) return;
    session_id = session_.id;
  }
  {
    std::lock_guard<std::mutex> inbox_lock(inbox_mutex_);
    if (inbox_session_ != session_id) return;  // no member known yet
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  // A packet the mixer refuses is not recorded either.
  if (!voice_mixer_.Receive(GetString(event, "account"), event, bytes, data.size())) return;
  // A recording takes the other side's sound as it was said, by the
  // packets' numbers, whatever the speaker does with it.
  std::lock_guard<std::mutex> lock(record_mutex_);
  uint32_t seq = 0;
  // The recording has a decoder of its own, created and dropped together with the recorder under
  // this lock. The packet's number goes along with the sound, so the recorder can place it
  // whatever the order of arrival.
  if (!recorder_ || !record_voice_ || !record_voice_->Decode(event, bytes, data.size(), &seq)) return;
  recorder_->AddRemoteSound(seq, record_voice_->pcm(), media::kVoiceFrameSamples, media::kVoiceSampleRate);
}

// Fills pcm with one frame for the speaker. False means that there is nothing to play: no
// connected session, or no other member registered for it yet.
bool VchatModule::OnPlaybackTick(int16_t* pcm) {
  uint64_t session_id;
  double volume;
  CallbackSlot<vel_vchat_audio_data_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session_.state != State::kConnected) return false;
    session_id = session_.id;
    volume = playback_volume_ / 255.0;
    cb = playback_audio_cb_;
  }
  {
    std::lock_guard<std::mutex> inbox_lock(inbox_mutex_);
    if (inbox_session_ != session_id) return false;  // nobody else yet
  }
  // Silence too is played, so that the speaker gets it without gaps.
  const int64_t now_ms = media::MediaClockMs();
  // The mixer is told when this frame will be heard, not when it is mixed. The pictures shown next
  // are judged by now_ms, so they match the sound leaving the speaker and not the frame just
  // queued.
  voice_mixer_.MixNext(pcm, now_ms + kSpeakerQueueMs);
  ShowDuePictures(now_ms);
  // Applied after mixing, so the callback gets the sound at the volume the speaker plays.
  // Recordings take the packets directly and do not change with this setting.
  media::ApplyGain(pcm, media::kVoiceFrameSamples, volume);
  if (cb.fn) {
    cb.fn(static_cast<uint64_t>(WallClockMs()), reinterpret_cast<const char*>(pcm),
          static_cast<uint32_t>(media::kVoiceFrameSamples * sizeof(int16_t)), 1, media::kVoiceSampleRate, "",
          cb.user_data);
  }
  return true;
}

void VchatModule::OnAudioTick() {
  int64_t channel_id = 0;
  uint64_t session_id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session_.state != State::kConnected) return;
    channel_id = session_.channel_id;
    session_id = session_.id;
  }
  // Reported as 0 while only listening, because nothing of this microphone is sent then.
  int self = voice_pipeline_.TakeLevel();
  if (listen_only_) self = 0;
  Json::Value receivers(Json::arrayValue);
  bool members_known;
  {
    std::lock_guard<std::mutex> inbox_lock(inbox_mutex_);
    // Until a first member of this session is registered, the mixer may still hold those of the
    // last one. The receiver list is then sent as an empty array.
    members_known = inbox_session_ == session_id;
  }
  if (members_known) {
    for (const auto& [uid, level] : voice_mixer_.TakeLevels()) {
      Json::Value entry = Object();
      entry["uid"] = uid;
      entry["status"] = level;
      receivers.append(entry);
    }
  }
  // The result looks like
  // {"audio_volume":{"self":{"status":40},"receiver":[{"uid":"a","status":12}]}}.
  Json::Value volume = Object();
  volume["audio_volume"]["self"]["status"] = self;
  volume["audio_volume"]["receiver"] = receivers;
  DeliverEvent(kVelVchatEventVolume, channel_id, code::kOk, volume);
}

// ---- Settings --------------------------------------------------------------

void VchatModule::SetVideoQuality(int quality) {
  // Picked up by SendFrame with the next picture, so it may be changed in the middle of a call.
  std::lock_guard<std::mutex> lock(mutex_);
  quality_ = quality;
}

void VchatModule::SetVideoBitrate(int bitrate) {
  // Bits per second of the stream sent; 0 or less restores the size's default.
  video_pipeline_.sender().SetBitrate(bitrate);
}

void VchatModule::SetCustomVideo(bool on) {
  // Waits for a picture being sent, so the switch between camera and custom pictures falls between
  // two frames.
  std::lock_guard<std::mutex> send_lock(send_mutex_);
  custom_video_ = on;
}

void VchatModule::SetViewerMode(bool viewer) {
  std::lock_guard<std::mutex> send_lock(send_mutex_);
  // Two flags for one setting: viewer_ is read under send_mutex_ on the picture path, while
  // listen_only_ is read by the sound paths, which do not take that lock.
  viewer_ = viewer;
  listen_only_ = viewer;
}

void VchatModule::SetRotateRemoteVideo(bool rotate) {
  // The synthetic senders have no orientation, so nothing is ever turned.
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept for RotateRemoteVideo to give back; ShowDuePictures hands frames on unturned.
  rotate_remote_ = rotate;
}

bool VchatModule::RotateRemoteVideo() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rotate_remote_;
}

// Reports success and does nothing else. The answer comes from a worker, like other results, so
// callers need not expect cb inside their own call.
void VchatModule::Acknowledge(CallbackSlot<vel_vchat_opt_cb_func> cb) {
  if (!cb.fn) return;
  workers_.Run([cb] { cb.fn(true, code::kOk, "", cb.user_data); });
}

}  // namespace localcloud
