// Audio/video on the client link: one-to-one calls (invitation, answer,
// controls, hang-up) and multi-party rooms (create, join, leave), and the
// relay of their media: Opus sound packets and VP8 video frames as binary
// frames (checked, never decoded), requests for key frames and audio
// levels, each only from a member of the channel to the other members who
// have not put the sender on their black list, and each member's media
// within an allowance. The relay goes by time, not bytes: a receiver's link
// drops sound that waited too long, and a receiver whose pictures wait too
// long misses a sender's pictures up to its next key frame. Calls and who is in a room live in
// memory; the rooms themselves (creator, settings, since when empty) also
// in the store, so that a class finds its room again after a restart of the
// service. Runs on the hub thread.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <json/value.h>

#include "localcloud/protocol/audio_packet.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/protocol/video_packet.h"
#include "localcloud/service/live_room_store.h"
#include "localcloud/service/peer.h"
#include "localcloud/service/rate_limit.h"
#include "localcloud/service/store.h"

namespace localcloud {

struct VchatEnv {
  Store* store = nullptr;
  std::function<int64_t()> now_ms;
  // The signed-in client link of an account, or null.
  std::function<Peer*(const std::string&)> find_client;
  // Whether owner has put who on its black list.
  std::function<bool(const std::string& owner, const std::string& who)> blocks;
  // Where rooms are kept across restarts; in memory only without one.
  LiveRoomStore* rooms = nullptr;
};

class VchatOps {
 public:
  // A receiver whose link holds a picture that has waited longer than this
  // gets no more pictures until it catches up: a slow member loses frames,
  // not its link, and sees the present rather than the past. (Its sound is
  // bounded by the link itself, see OutgoingQueue.)
  static constexpr int64_t kMaxPictureWaitMs = 1000;
  // A sender is asked for a key frame at most this often, however many
  // receivers ask: key frames are large, and every receiver gets the one a
  // request brings.
  static constexpr int64_t kKeyRequestIntervalMs = 1000;
  // What one member may send of media requests (sound, pictures, levels,
  // key requests, black lists), a second on average and at once: several
  // times what a real member sends (50 sound packets and up to 30 pictures
  // a second, a few Mbit/s), so that only a flood is refused.
  static constexpr double kMediaRequestsPerSecond = 300;
  static constexpr double kMediaRequestsBurst = 600;
  static constexpr double kMediaBytesPerSecond = 1.5 * 1024 * 1024;
  static constexpr double kMediaBytesBurst = 4.0 * 1024 * 1024;  // room for the largest key frames
  // An empty room is forgotten after this long.
  static constexpr int64_t kRoomIdleMs = 2LL * 3600 * 1000;

  // What the relay has done since the service started.
  struct MediaCounters {
    uint64_t sound_relayed = 0;     // sound packets queued to receivers, one per receiver
    uint64_t pictures_relayed = 0;  // pictures queued to receivers, one per receiver
    uint64_t pictures_skipped = 0;  // pictures kept from a receiver behind or waiting for a key frame
    uint64_t key_requests_sent = 0;    // key frame requests that reached a sender
    uint64_t key_requests_merged = 0;  // served by a key frame a sender was just asked for
    uint64_t refused = 0;           // media requests beyond their member's allowance
  };

  explicit VchatOps(VchatEnv env);

  static bool Handles(const std::string& op);
  const MediaCounters& media_counters() const { return counters_; }
  // The counters as a log line.
  std::string MediaCountersText() const;
  // The caller is a signed-in client link.
  Json::Value Handle(Peer* peer, const std::string& op, const protocol::Frame& frame);
  // A client link has gone (closed, signed out or replaced): the account
  // leaves the call or room it was in through that link.
  void OnClientGone(const Peer* peer);

  // The channel an account is in (0 when none).
  int64_t ChannelOf(const std::string& accid) const;

  // The class of a room has ended: the room goes, with whoever is inside.
  void EndRoom(const std::string& room_name);

 private:
  struct Member {
    Peer* peer = nullptr;            // the client link that is in the channel
    std::set<std::string> no_audio;  // whose sound this member does not receive
    std::set<std::string> no_video;
    // Senders whose pictures this member lost: it gets none of their
    // pictures until the next key frame, the first it can decode again.
    std::set<std::string> awaiting_key;
    int64_t key_requested_ms = INT64_MIN / 2;  // when this member was last asked for a key frame
  };
  struct Channel {
    int64_t id = 0;
    bool is_room = false;
    std::string room_name;
    std::string owner;  // the caller of a call, the creator of a room
    int mode = 2;
    std::map<std::string, Member> members;  // those in the channel now
    std::string invitee;                    // a call's callee until it answers
  };
  struct VchatRoom {
    std::string creator;
    std::string custom_info;
    int64_t channel_id = 0;
    int64_t idle_since_ms = 0;
  };

  Json::Value Start(Peer* peer, const std::string& me, const Json::Value& req);
  Json::Value Ack(Peer* peer, const std::string& me, const Json::Value& req);
  Json::Value Control(const std::string& me, const Json::Value& req);
  Json::Value Leave(const std::string& me, const Json::Value& req);
  Json::Value CreateRoom(const std::string& me, const Json::Value& req);
  Json::Value JoinRoom(Peer* peer, const std::string& me, const Json::Value& req);
  Json::Value RelayFrame(const std::string& me, const protocol::Frame& frame);
  Json::Value RelayAudio(const std::string& me, const Json::Value& req);
  Json::Value RelayVoice(const std::string& me, const protocol::Frame& frame);
  Json::Value RelayKeyRequest(const std::string& me, const Json::Value& req);
  Json::Value Blacklist(const std::string& me, const Json::Value& req);
  // Whether a media request is within its member's allowance (and counts it).
  bool WithinMediaAllowance(const std::string& me, const protocol::Frame& frame);
  // Asks a member for a key frame on behalf of |for_whom|, unless it was
  // asked within kKeyRequestIntervalMs; whether it was asked now.
  bool AskForKeyFrame(Channel* channel, const std::string& sender, const std::string& for_whom);

  // A room whose name is a lesson's chat room is for that lesson's people.
  bool MayUseRoom(const std::string& accid, const std::string& room_name);
  VchatRoom* FindRoom(const std::string& room_name);
  Channel* FindChannel(int64_t channel_id);
  // The account leaves whatever channel it is in, telling the others.
  void LeaveChannel(const std::string& accid);
  void EndCall(Channel* channel, const std::string& by);
  // To the link of an account that is in a channel, or to an invitee's
  // signed-in client.
  void Push(const Member& member, const Json::Value& event);
  void PushToAccount(const std::string& accid, const Json::Value& event);
  // Keeps since when a room is empty (0: in use) in the store. A failure
  // is logged only: the room works on, and after a restart it would merely
  // be forgotten sooner or later than it should.
  void StoreIdleSince(const std::string& room_name, int64_t idle_since_ms);
  void ForgetRoom(const std::string& room_name);

  VchatEnv env_;
  std::map<int64_t, Channel> channels_;
  std::map<std::string, VchatRoom> rooms_;      // by room name
  std::map<std::string, int64_t> joined_;       // account -> its channel
  int64_t next_channel_id_ = 0;
  MediaCounters counters_;
  RateLimit media_requests_{kMediaRequestsPerSecond, kMediaRequestsBurst};
  RateLimit media_bytes_{kMediaBytesPerSecond, kMediaBytesBurst};
  RateLimit refusal_log_{1.0 / 10, 1};  // a line per flooding member every ten seconds at most
};

}  // namespace localcloud
