// Real-time data sessions on the client link: one-to-one sessions (start,
// answer, control, hang-up) and named multi-party conferences (create,
// join, leave), and the data channel that relays whiteboard data in order to
// one member or to all. Only members send, and a targeted send reaches only
// its target. With recording asked for, each member's data is written to a
// record file of its own (RtsRecord). Conferences are also kept in the store
// (name, session id, settings), so that a class's board is there again
// after a restart of the service; who is in one is not. Runs on the hub's
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <json/value.h>

#include "localcloud/service/live_room_store.h"
#include "localcloud/service/peer.h"
#include "localcloud/service/rts_record.h"
#include "localcloud/service/store.h"

namespace localcloud {

struct RtsEnv {
  Store* store = nullptr;
  std::function<int64_t()> now_ms;
  std::function<Peer*(const std::string& accid)> find_client;
  std::function<void(std::function<void()>)> after_reply;  // runs once the current reply is sent
  std::string record_dir;                                   // no recording when empty
  // Where conferences are kept across restarts; in memory only without one.
  LiveRoomStore* rooms = nullptr;
};

class RtsOps {
 public:
  static constexpr size_t kMaxDataBytes = 1024 * 1024;
  // A conference nobody is in (made but never joined, or kept over a
  // restart) is forgotten after this long. One whose last member leaves
  // ends at once.
  static constexpr int64_t kEmptyConferenceMs = 2LL * 3600 * 1000;

  explicit RtsOps(RtsEnv env);
  ~RtsOps();

  static bool Handles(const std::string& op);
  // The caller is a signed-in client link.
  Json::Value Handle(Peer* peer, const std::string& op, const Json::Value& req);
  // The link ended or signed out: the account leaves every session it is in.
  void OnPeerGone(Peer* peer);
  // The class of a conference has ended: it goes, with whoever is inside.
  void EndConference(const std::string& name);

 private:
  struct Member {
    Peer* peer = nullptr;
    std::unique_ptr<RtsRecord> record;
  };
  struct Session {
    std::string id;
    bool conference = false;
    std::string name;  // conferences
    std::string custom_info;
    int channel_type = 1;
    int64_t channel_id = 0;
    int64_t started_ms = 0;
    bool record = false;
    std::string creator;
    std::string invited;  // one-to-one: the peer until it answers
    std::map<std::string, Member> members;
    int64_t idle_since_ms = 0;  // conferences without members: since when
  };

  Json::Value Start(Peer* peer, const Json::Value& req);
  Json::Value Ack(Peer* peer, const Json::Value& req);
  Json::Value Control(Peer* peer, const Json::Value& req);
  Json::Value Hangup(Peer* peer, const Json::Value& req);
  Json::Value CreateConf(Peer* peer, const Json::Value& req);
  Json::Value JoinConf(Peer* peer, const Json::Value& req);
  Json::Value Send(Peer* peer, const Json::Value& req);

  // Whether the account may use a conference of this name: a name that is
  // a lesson's room is for that lesson's teacher and students only.
  bool MayUseConference(const std::string& name, const std::string& accid);
  Session* FindSession(const std::string& id);
  // The conference of that name, unless it has stood empty too long.
  Session* FindConference(const std::string& name);
  // Writes what a conference is made of (best effort after its start).
  void KeepConference(const Session& s);
  bool IsMember(const Session& s, const std::string& accid, const Peer* peer) const;
  // Adds a member and, after the reply, tells it the channel is connected
  // and tells everybody else that it joined.
  void AddMember(Session* s, const std::string& accid, Peer* peer);
  // Removes a member; the others hear of it (one-to-one: the session ends).
  void RemoveMember(const std::string& session_id, const std::string& accid, int change);
  void EndSession(const std::string& session_id);
  void StartRecording(Session* s, const std::string& accid);
  Json::Value ConnectExtension(const Session& s, const std::string& accid) const;
  void Push(Peer* peer, const Json::Value& event);
  std::string NewSessionId();

  RtsEnv env_;
  std::map<std::string, Session> sessions_;
  std::map<std::string, std::string> conferences_;  // name -> session id
  int64_t next_channel_ = 0;
};

}  // namespace localcloud
