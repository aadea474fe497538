// The heart of the service: signed-in clients, chat rooms and their members,
// messages and notifications. All of it runs on one thread (the service's
// io thread), so it takes no locks; the web service hands its work over to
// that thread too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "localcloud/protocol/frame.h"
#include "localcloud/service/audio_text_ops.h"
#include "localcloud/service/file_ops.h"
#include "localcloud/service/doctrans_ops.h"
#include "localcloud/service/file_store.h"
#include "localcloud/service/live_room_store.h"
#include "localcloud/service/peer.h"
#include "localcloud/service/rate_limit.h"
#include "localcloud/service/rts_ops.h"
#include "localcloud/service/sign_in_throttle.h"
#include "localcloud/service/store.h"
#include "localcloud/service/talk_ops.h"
#include "localcloud/service/talk_store.h"
#include "localcloud/service/team_ops.h"
#include "localcloud/service/team_store.h"
#include "localcloud/service/user_ops.h"
#include "localcloud/service/vchat_ops.h"

namespace localcloud {

struct HubConfig {
  HubConfig() = default;
  HubConfig(std::string app_key, std::string link_address, std::function<int64_t()> now_ms, FileStore* files = nullptr,
            std::string http_address = "")
      : app_key(std::move(app_key)),
        link_address(std::move(link_address)),
        now_ms(std::move(now_ms)),
        files(files),
        http_address(std::move(http_address)) {}

  std::string app_key;
  std::string link_address;  // "host:port" that entry data points chat-room links at
  std::function<int64_t()> now_ms;
  FileStore* files = nullptr;  // no file transfers without one
  std::string http_address;    // "http://host:port", the base of file URLs
  // The service's data folder (whiteboard records, transcoding work); none
  // of that without one.
  std::string data_dir;
  // Posts work to the hub's thread from other threads (finished conversions).
  std::function<void(std::function<void()>)> post_to_hub;
  // The application's server secret: signs server API requests. Empty turns
  // the server API off.
  std::string app_secret;
  // Accounts: how long issued tokens last, and who may register.
  int64_t token_lifetime_ms = 12LL * 3600 * 1000;                   // a lesson login's
  int64_t registration_token_lifetime_ms = 7LL * 24 * 3600 * 1000;  // a registered account's
  bool registration_on = true;
  int registrations_per_hour = 10;  // from one address
};

class Hub {
 public:
  Hub(Store* store, HubConfig config);

  void SetLinkAddress(const std::string& address) { config_.link_address = address; }
  void SetHttpAddress(const std::string& address) { config_.http_address = address; }
  const HubConfig& config() const { return config_; }
  Store* store() { return store_; }
  int64_t NowMs() const { return config_.now_ms(); }
  // Failed sign-ins by account and by address, the link's and the lesson login's.
  SignInThrottle* sign_in_throttle() { return &sign_in_throttle_; }

  void OnFrame(Peer* peer, const protocol::Frame& frame);
  void OnInvalidFrame(Peer* peer, const std::string& why);
  void OnClosed(Peer* peer);

  // Ends the stay of everybody in the room (exit reason "room closed") and
  // marks it closed until its lesson's teacher signs in again. The class's
  // audio/video room and board conference end with it.
  void CloseRoom(int64_t room_id);
  // Opens a closed room again.
  void ReopenRoom(int64_t room_id);
  // A one-to-one text sent by the application's server in an account's name
  // (the server API); the reply of the send.
  Json::Value SendTextOnBehalf(const std::string& from, const std::string& to, const std::string& text);
  // The application server's control of a room member (the server API):
  // |kind| "manager" (the creator names or removes managers), "mute" (a
  // lasting mute) or "temp_mute" (|seconds| long; 0 ends it early), set by
  // the creator or a manager on anybody but the creator. Every member hears
  // of it; a muted member's messages are refused. The reply's "code".
  Json::Value SetMemberState(int64_t room_id, const std::string& operator_id, const std::string& target,
                             const std::string& kind, bool value, int64_t seconds);
  // Ends every token, entry ticket and live link of an account (a school's
  // revocation); it may sign in again with its password. False when there
  // is no such account.
  bool RevokeAccount(const std::string& accid);
  // Tests only (see test_admin.h): while an account's link is cut, every
  // link of it is closed as soon as the hub hears from it.
  void SetLinkCut(const std::string& accid, bool cut);
  // Tests only (see test_admin.h): the account's requests of |op| are
  // answered with |code|, as a service in trouble would; 0 ends it.
  void SetFailure(const std::string& accid, const std::string& op, int code);
  size_t OnlineCount(int64_t room_id) const;
  bool IsInRoom(int64_t room_id, const std::string& accid) const;
  bool IsSignedIn(const std::string& accid) const { return clients_.count(accid) > 0; }

  // Runs work of the hub's thread that answers no request (follow-ups,
  // closed links, posted work): a failure in it, such as a database that
  // cannot be written, is logged and ends only that piece of work.
  static void RunGuarded(const std::string& what, const std::function<void()>& work);

  // Forgets what has expired or was abandoned: tokens, entry tickets,
  // uploads never finished. The service runs it now and then, and logs the
  // media relay's counters then.
  void Prune();
  const VchatOps::MediaCounters& media_counters() const { return vchat_ops_.media_counters(); }

 private:
  struct OnlineMember {
    Peer* peer = nullptr;
    std::string nick;
    std::string avatar;
    std::string ext;
    int64_t enter_time = 0;
  };
  using OnlineMembers = std::map<std::string, OnlineMember>;

  // Client link.
  Json::Value Login(Peer* peer, const Json::Value& req);
  Json::Value Logout(Peer* peer);
  Json::Value KickOtherClient(Peer* peer, const Json::Value& req);
  Json::Value RequestEnter(Peer* peer, const Json::Value& req);
  // Room link.
  Json::Value Enter(Peer* peer, const Json::Value& req);
  Json::Value Exit(Peer* peer);
  Json::Value Send(Peer* peer, const Json::Value& req);
  Json::Value Members(Peer* peer, const Json::Value& req);
  Json::Value History(Peer* peer, const Json::Value& req);
  Json::Value Kick(Peer* peer, const Json::Value& req);
  Json::Value UpdateInfo(Peer* peer, const Json::Value& req);

  // Helpers.
  void RunAfterReply(const std::string& op);
  // Whether a request comes from, or signs in, an account whose links are cut.
  bool IsCut(const std::string& caller, const std::string& op, const Json::Value& req) const;
  // Answers request sn on a link later, unless the link has gone by then.
  std::function<void(Json::Value)> LaterReplyTo(Peer* peer, int64_t sn);
  int MemberType(const Room& room, const std::string& accid);  // 1 creator, 2 manager, 0 other
  Json::Value RoomJson(const Room& room) const;
  // Whether the account's allowance for requests that reach others is used
  // up; a done request is charged to it afterwards.
  bool WithinRelayRate(const std::string& accid);
  void ChargeRelayed(const std::string& accid, const Json::Value& req);
  Json::Value MemberJson(const Room& room, const std::string& accid, const OnlineMember* online);
  int64_t NextMessageTime(int64_t room_id);
  // Stores a notification as a type-5 message and pushes it to the room.
  void Notify(const Room& room, int id, const std::string& operator_id, const std::vector<std::string>& targets,
              const std::string& ext, const Json::Value& extra = Json::Value());
  void Broadcast(int64_t room_id, const Json::Value& event, Peer* except = nullptr);
  void RemoveFromRoom(Peer* peer, bool announce);
  // Pushes an exit event to a member's link and closes it.
  void EndStay(Peer* peer, int reason);
  std::string NickOf(int64_t room_id, const std::string& accid);

  // Multi-device sign-in: an account may be signed in from one client of
  // each client type at once. clients_ holds the newest of them.
  void AddClient(Peer* peer);
  void RemoveClient(Peer* peer);
  // Signs a client link out with a kick-out notice (the client type and
  // reason it names) and closes it.
  void KickOut(Peer* peer, int client_type, int reason_code);
  std::vector<Peer*> ClientsOf(const std::string& accid) const;
  Json::Value DeviceJson(const Peer* peer) const;
  void NotifyOtherDevices(const Peer* peer, bool online);

  Store* store_;
  HubConfig config_;
  std::map<std::string, Peer*> clients_;          // signed-in client links by account
  std::map<std::string, std::map<int, Peer*>> devices_;  // every signed-in client link, by account and client type
  std::map<const Peer*, int64_t> signed_in_at_;
  std::map<int64_t, OnlineMembers> rooms_;              // online members by room
  // Muted members are kept in the store, so that they outlast a restart.
  bool IsMemberMuted(int64_t room_id, const std::string& accid, bool* temporary = nullptr,
                     int64_t* rest_s = nullptr);
  std::map<int64_t, int64_t> last_message_time_;  // keeps message times unique per room
  int64_t next_notice_id_ = 0;
  std::vector<std::function<void()>> after_reply_;  // work that must follow the current reply
  // The links the hub has heard from, each with a number of its own (an
  // address may come again for a new link after the old one closed).
  std::map<const Peer*, uint64_t> live_;
  uint64_t last_generation_ = 0;
  std::set<std::string> cut_accounts_;  // SetLinkCut
  void CloseLinksOf(const std::string& accid);
  std::map<std::pair<std::string, std::string>, int> failures_;  // SetFailure: (account, op) -> code
  // What one account may send for others to receive, in requests and in
  // bytes (a second on average, at once). Beyond it the account gets 416
  // until it slows down, so a flood from one member never buries the
  // others' links.
  SignInThrottle sign_in_throttle_;
  RateLimit relayed_count_{50, 200};
  RateLimit relayed_bytes_{1024 * 1024, 4 * 1024 * 1024};
  // Whiteboard data (base64 bytes): many small packets are fine, but not a
  // stream that buries the other members' links.
  RateLimit relayed_data_{2 * 1024 * 1024, 16 * 1024 * 1024};
  // Instant messaging on client links.
  TalkStore talk_store_;
  TeamStore team_store_;
  // The audio/video rooms and board conferences of classes, kept over a restart.
  LiveRoomStore live_room_store_;
  UserOps user_ops_;
  TalkOps talk_ops_;
  TeamOps team_ops_;
  FileOps file_ops_;
  VchatOps vchat_ops_;
  // Real-time data sessions and document transcoding on client links.
  RtsOps rts_ops_;
  DocTransOps doctrans_ops_;
  // Voice to text; last, so that its thread ends first.
  AudioTextOps audio_text_ops_;
};

Json::Value ErrorReply(int code, const std::string& reason);

}  // namespace localcloud
