/*
 * Holds the live data sessions and carries out client requests on them. Handle picks a method by
 * operation name, and the JSON it returns is the reply; events that must follow that reply are
 * handed to env_.after_reply, while relayed data goes out at once. Sessions begin in Start,
 * CreateConf or the constructor and end in EndSession, which keeps sessions_, conferences_ and the
 * store in step. Callbacks run after the method has returned, so those that need a session look it
 * up again by id instead of holding a pointer to it.
 */
#include "localcloud/service/rts_ops.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "localcloud/protocol/base64.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/service/log.h"
#include "localcloud/service/secrets.h"

namespace localcloud {

using namespace protocol;
namespace rop = protocol::rts::op;
namespace rev = protocol::rts::ev;

namespace {

constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxInfoBytes = 4096;
constexpr int kDataChannel = 1;

Json::Value Reply(int code, const std::string& reason = "") {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  if (!reason.empty()) reply["reason"] = reason;
  return reply;
}

Json::Value Event(const char* name, const std::string& session_id) {
  Json::Value ev(Json::objectValue);
  ev["ev"] = name;
  ev["session_id"] = session_id;
  return ev;
}

// The channels of a session's channel types (1 data, 4 audio, ...), one
// bit each: a session of several channels connects and loses members on
// each of them, and says so channel by channel.
std::vector<int> ChannelsOf(int channel_types) {
  std::vector<int> channels;
  const unsigned types = channel_types > 0 ? static_cast<unsigned>(channel_types) : 0;
  // A channel_type of 5 gives channels 1 and 4. Zero or a negative value gives none, and then no
  // connect or member events are sent.
  for (unsigned bit = 1; bit != 0 && bit <= types; bit <<= 1) {
    if (types & bit) channels.push_back(static_cast<int>(bit));
  }
  return channels;
}

// A flag sent as true/false or as 1/0.
bool Flag(const Json::Value& v, const char* key) {
  // Anything but an object yields null here, hence false: jsoncpp does not allow a lookup by key
  // in a string or number. A text such as "true" also counts as false.
  const Json::Value& f = v.isObject() ? v[key] : Json::Value::nullSingleton();
  return (f.isBool() && f.asBool()) || (f.isIntegral() && f.asInt64() != 0);
}

}  // namespace

RtsOps::RtsOps(RtsEnv env) : env_(std::move(env)) {
  if (!env_.rooms) return;
  // The conferences of the last run come back empty under their session
  // ids, so the members' boards find them when they join again.
  for (const LiveRoom& kept : env_.rooms->Reopen(LiveRoomKind::kBoard, env_.now_ms())) {
    Session s;
    s.id = kept.session_id;
    s.conference = true;
    s.name = kept.name;
    s.custom_info = kept.custom_info;
    s.channel_type = kDataChannel;
    s.channel_id = kept.channel_id;
    s.started_ms = kept.started_ms;
    s.record = kept.record;
    s.creator = kept.creator;
    s.idle_since_ms = kept.idle_since_ms;
    // An entry without an id could not be found again, and a second one with the same id must not
    // take over the first one's session.
    if (s.id.empty() || sessions_.count(s.id)) continue;
    // Numbering goes on above the highest kept channel id: with 7 and 12 kept, the next session
    // gets 13.
    next_channel_ = std::max(next_channel_, s.channel_id);
    conferences_[s.name] = s.id;
    sessions_.emplace(s.id, std::move(s));
  }
}
RtsOps::~RtsOps() = default;

bool RtsOps::Handles(const std::string& op) { return op.rfind(rop::kPrefix, 0) == 0; }

Json::Value RtsOps::Handle(Peer* peer, const std::string& op, const Json::Value& req) {
  if (op == rop::kStart) return Start(peer, req);
  if (op == rop::kAck) return Ack(peer, req);
  if (op == rop::kControl) return Control(peer, req);
  if (op == rop::kHangup) return Hangup(peer, req);
  if (op == rop::kCreateConf) return CreateConf(peer, req);
  if (op == rop::kJoinConf) return JoinConf(peer, req);
  if (op == rop::kSend) return Send(peer, req);
  return Reply(code::kBadRequest, "unknown operation");
}

// Ack passes null here when the caller is no longer a member, so a null peer is skipped.
void RtsOps::Push(Peer* peer, const Json::Value& event) {
  if (peer) peer->Send(std::make_shared<const std::string>(EncodeFrame(event)));
}

std::string RtsOps::NewSessionId() { return NewSecret().substr(0, 32); }

RtsOps::Session* RtsOps::FindSession(const std::string& id) {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : &it->second;
}

// More than a lookup: an expired conference is ended here, which also frees its name for
// CreateConf. A Session pointer obtained earlier for the same name may therefore be invalid after
// this call.
RtsOps::Session* RtsOps::FindConference(const std::string& name) {
  auto conf = conferences_.find(name);
  if (conf == conferences_.end()) return nullptr;
  const std::string id = conf->second;  // a copy: ending the session erases the entry
  Session* s = FindSession(id);
  if (!s) {
    conferences_.erase(conf);
    return nullptr;
  }
  // Expiry is checked at lookup, not by a timer. A conference empty for 7,199,999 ms is still
  // returned; at 7,200,000 ms it is ended. One with members does not expire, whatever its idle
  // time says.
  if (!s->members.empty() || env_.now_ms() - s->idle_since_ms < kEmptyConferenceMs) return s;
  EndSession(id);
  return nullptr;
}

void RtsOps::KeepConference(const Session& s) {
  if (!env_.rooms) return;
  LiveRoom kept;
  kept.name = s.name;
  kept.creator = s.creator;
  kept.custom_info = s.custom_info;
  kept.channel_id = s.channel_id;
  // Zero stands for "somebody is inside", the same value AddMember stores when the first member
  // arrives.
  kept.idle_since_ms = s.members.empty() ? s.idle_since_ms : 0;
  kept.session_id = s.id;
  kept.started_ms = s.started_ms;
  kept.record = s.record;
  env_.rooms->Save(LiveRoomKind::kBoard, kept);
}

// The link must match as well as the account. Once an account has joined again from a new link,
// requests from its old link are refused.
bool RtsOps::IsMember(const Session& s, const std::string& accid, const Peer* peer) const {
  auto it = s.members.find(accid);
  return it != s.members.end() && it->second.peer == peer;
}

// A name made of digits is looked up as a room id. If there is no such room, or the room has no
// lesson, the name is open to all accounts; otherwise the account must be the room's creator or
// have a role in the lesson.
bool RtsOps::MayUseConference(const std::string& name, const std::string& accid) {
  if (name.empty() || name.size() > 19 || name.find_first_not_of("0123456789") != std::string::npos) return true;
  const int64_t room_id = std::stoll(name);
  const auto room = env_.store->FindRoom(room_id);
  if (!room || room->lesson_id.empty()) return true;
  return room->creator == accid || !env_.store->LessonRole(room->lesson_id, accid).empty();
}

Json::Value RtsOps::ConnectExtension(const Session& s, const std::string& accid) const {
  Json::Value ext(Json::objectValue);
  ext["channel_id"] = Json::Int64(s.channel_id);
  if (s.record) {
    auto it = s.members.find(accid);
    // The path is given only when this member's file could be opened, so a session set to record
    // can still connect without one.
    if (it != s.members.end() && it->second.record) ext["record_file"] = it->second.record->path();
  }
  return ext;
}

// Safe to repeat: a member who already has a record keeps it, which lets JoinConf call this for
// everybody. If the file cannot be opened, the failure is logged and the member takes part
// unrecorded.
void RtsOps::StartRecording(Session* s, const std::string& accid) {
  if (!s->record || env_.record_dir.empty()) return;
  auto it = s->members.find(accid);
  if (it == s->members.end() || it->second.record) return;
  auto record = std::make_unique<RtsRecord>(env_.record_dir + "/" + s->id, accid);
  if (record->ok()) {
    it->second.record = std::move(record);
  } else {
    LogLine("cannot write the whiteboard record of " + accid + " in session " + s->id);
  }
}

void RtsOps::AddMember(Session* s, const std::string& accid, Peer* peer) {
  // Only the first arrival changes the stored state from idle to in use. A store failure is logged
  // and does not stop the join, since the members held in memory decide who may send.
  if (s->conference && s->members.empty() && env_.rooms) {
    try {
      env_.rooms->SetIdleSince(LiveRoomKind::kBoard, s->name, 0);
    } catch (const std::exception& e) {
      LogLine("cannot keep the state of conference " + s->name + ": " + e.what());
    }
  }
  // Creates the member or just replaces its link. On a second join the record in the same entry is
  // left alone, so writing goes on in the same file.
  s->members[accid].peer = peer;
  StartRecording(s, accid);
  const std::string id = s->id;
  // The member events have to follow the join or answer reply that tells the newcomer its session
  // id. By then the session or the member may be gone, so both are looked up afresh.
  env_.after_reply([this, id, accid] {
    Session* s = FindSession(id);
    if (!s) return;
    auto me = s->members.find(accid);
    if (me == s->members.end()) return;
    const std::vector<int> channels = ChannelsOf(s->channel_type);
    // With channel_type 5 and one other member present, the newcomer gets connect for 1 and 4,
    // then that member's presence on 1 and 4; the other member hears of the newcomer on both.
    for (int channel : channels) {
      Json::Value connect = Event(rev::kConnect, id);
      connect["channel_type"] = channel;
      connect["code"] = code::kOk;
      connect["ext"] = ToCompactJson(ConnectExtension(*s, accid));
      Push(me->second.peer, connect);
    }
    for (const auto& [other, m] : s->members) {
      if (other == accid) continue;
      // Both sides learn of each other: the newcomer of everybody present.
      for (int channel : channels) {
        Json::Value joined = Event(rev::kMember, id);
        joined["channel_type"] = channel;
        joined["uid"] = accid;
        joined["change"] = protocol::rts::kMemberJoined;
        Push(m.peer, joined);
        Json::Value present = Event(rev::kMember, id);
        present["channel_type"] = channel;
        present["uid"] = other;
        present["change"] = protocol::rts::kMemberJoined;
        Push(me->second.peer, present);
      }
    }
  });
}

// Also called for an invited account that has not answered; erasing it from members then does
// nothing, and the rest ends the call. A session that has already ended is ignored.
void RtsOps::RemoveMember(const std::string& session_id, const std::string& accid, int change) {
  Session* s = FindSession(session_id);
  if (!s) return;
  s->members.erase(accid);
  if (!s->conference) {
    // A one-to-one session ends with either side.
    std::vector<Peer*> others;
    for (const auto& [other, m] : s->members) others.push_back(m.peer);
    // Somebody who has not answered yet is not in members and is reached through its client link
    // instead, so its ringing stops when the caller gives up. It is left out when it is the one
    // hanging up.
    if (!s->invited.empty() && s->invited != accid && s->members.count(s->invited) == 0) {
      if (Peer* invited = env_.find_client(s->invited)) others.push_back(invited);
    }
    for (Peer* p : others) {
      Json::Value ev = Event(rev::kHangup, session_id);
      ev["uid"] = accid;
      Push(p, ev);
    }
    // Comes after the pushes, because it destroys the session and with it the members and their
    // records.
    EndSession(session_id);
    return;
  }
  for (const auto& [other, m] : s->members) {
    for (int channel : ChannelsOf(s->channel_type)) {
      Json::Value ev = Event(rev::kMember, session_id);
      ev["channel_type"] = channel;
      ev["uid"] = accid;
      ev["change"] = change;
      Push(m.peer, ev);
    }
  }
  if (s->members.empty()) {
    // Left empty, a conference stays for its class, as an audio/video room
    // does: a member whose link dropped, or one who was told it exists and
    // joins next, finds it. It ends with its class or after standing empty.
    s->idle_since_ms = env_.now_ms();
    if (env_.rooms) {
      try {
        env_.rooms->SetIdleSince(LiveRoomKind::kBoard, s->name, s->idle_since_ms);
      } catch (const std::exception& e) {
        LogLine("cannot keep the state of conference " + s->name + ": " + e.what());
      }
    }
  }
}

// Sends no events; RemoveMember tells the other side before it calls this. A store failure is
// logged and the session still goes from memory.
void RtsOps::EndSession(const std::string& session_id) {
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return;
  if (it->second.conference) {
    conferences_.erase(it->second.name);
    if (env_.rooms) {
      try {
        env_.rooms->Remove(LiveRoomKind::kBoard, it->second.name);
      } catch (const std::exception& e) {
        LogLine("cannot remove conference " + it->second.name + ": " + e.what());
      }
    }
  }
  LogLine("rts session ended: " + session_id);
  sessions_.erase(it);
}

void RtsOps::EndConference(const std::string& name) {
  auto conf = conferences_.find(name);
  if (conf == conferences_.end()) return;
  LogLine("rts conference " + name + " ended with its class");
  const std::string id = conf->second;  // a copy: ending the session erases the entry
  EndSession(id);
}

void RtsOps::OnPeerGone(Peer* peer) {
  // Collected first and removed afterwards, because RemoveMember can erase a session from the map
  // this loop walks.
  std::vector<std::pair<std::string, std::string>> gone;  // session, account
  for (const auto& [id, s] : sessions_) {
    for (const auto& [accid, m] : s.members) {
      // Compared by link, not by account: when a member has already rejoined from a new link, the
      // end of the old one does not throw it out.
      if (m.peer == peer) gone.emplace_back(id, accid);
    }
    // An unanswered invitation has no member entry to compare, so the account decides. The caller
    // then gets a hang-up instead of waiting on.
    if (!s.invited.empty() && s.members.count(s.invited) == 0 && peer->session.accid == s.invited) {
      gone.emplace_back(id, s.invited);
    }
  }
  for (const auto& [id, accid] : gone) RemoveMember(id, accid, protocol::rts::kMemberDropped);
}

// ---- One-to-one sessions ----------------------------------------------------

Json::Value RtsOps::Start(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  const std::string uid = GetString(req, "uid");
  const int channel_type = GetInt(req, "channel_type", kDataChannel);
  if (uid.empty() || uid == me || uid.size() > kMaxNameBytes || channel_type <= 0) {
    return Reply(code::kBadRequest, "peer or channel type");
  }
  const Json::Value& info = req["info"];
  const std::string custom_info = GetString(info, "custom_info");
  if (custom_info.size() > kMaxInfoBytes) return Reply(code::kBadRequest, "custom info too long");
  Peer* callee = env_.find_client(uid);
  if (!callee) return Reply(protocol::rts::code::kPeerOffline, "the peer is not signed in");

  Session s;
  s.id = NewSessionId();
  s.custom_info = custom_info;
  s.channel_type = channel_type;
  s.channel_id = ++next_channel_;
  s.started_ms = env_.now_ms();
  s.record = Flag(info, "data_record");
  s.creator = me;
  // The callee is noted here but becomes a member only when it accepts in Ack, so until then it
  // can neither send data nor control texts.
  s.invited = uid;
  s.members[me].peer = peer;
  const std::string id = s.id;
  sessions_.emplace(id, std::move(s));
  // Works on the stored session, since s has been moved from. The caller gets no connect event
  // yet; that follows in Ack.
  StartRecording(&sessions_[id], me);

  Json::Value invitation = Event(rev::kStart, id);
  invitation["channel_type"] = channel_type;
  invitation["uid"] = me;
  invitation["custom_info"] = custom_info;
  env_.after_reply([this, callee, invitation, uid] {
    // The callee may have gone while the reply was written.
    if (env_.find_client(uid) == callee) Push(callee, invitation);
  });
  Json::Value reply = Reply(code::kOk);
  reply["session_id"] = id;
  reply["channel_type"] = channel_type;
  reply["uid"] = uid;
  return reply;
}

Json::Value RtsOps::Ack(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  const std::string id = GetString(req, "session_id");
  Session* s = FindSession(id);
  // Only the invited account may answer, and an acceptance counts once: afterwards it is in
  // members, and a second answer gets kNotFound.
  if (!s || s->conference || s->invited != me || s->members.count(me)) return Reply(code::kNotFound, "no such invitation");
  const bool accept = Flag(req, "accept");
  auto caller = s->members.find(s->creator);
  Json::Value answer = Event(rev::kAck, id);
  answer["channel_type"] = s->channel_type;
  answer["accept"] = accept;
  answer["uid"] = me;
  Peer* caller_peer = caller == s->members.end() ? nullptr : caller->second.peer;
  // The first of up to three callbacks, handed over in the order the caller should see their
  // events: the answer, its own connect, then the callee's joining from AddMember.
  env_.after_reply([this, caller_peer, answer] { Push(caller_peer, answer); });
  if (!accept) {
    s->invited.clear();  // the caller hears the answer, not a hang-up
    EndSession(id);
  } else {
    // Either side can turn recording on. If the caller did not ask for it in Start, its record
    // begins here; if it did, the next call changes nothing. The callee's record begins in
    // AddMember.
    if (Flag(req, "data_record")) s->record = true;
    StartRecording(s, s->creator);
    // The caller's channel connects too, now that there is somebody at the other end.
    const std::string creator = s->creator;
    env_.after_reply([this, id, creator] {
      Session* s = FindSession(id);
      if (!s) return;
      auto c = s->members.find(creator);
      if (c == s->members.end()) return;
      for (int channel : ChannelsOf(s->channel_type)) {
        Json::Value connect = Event(rev::kConnect, id);
        connect["channel_type"] = channel;
        connect["code"] = code::kOk;
        connect["ext"] = ToCompactJson(ConnectExtension(*s, creator));
        Push(c->second.peer, connect);
      }
    });
    AddMember(s, me, peer);
  }
  Json::Value reply = Reply(code::kOk);
  reply["session_id"] = id;
  reply["channel_type"] = GetInt(req, "channel_type", kDataChannel);
  reply["accept"] = accept;
  return reply;
}

// Passes a text on to the other side without interpreting it. The sender must be a member on this
// link, but the receiver need not have answered yet.
Json::Value RtsOps::Control(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  const std::string id = GetString(req, "session_id");
  const std::string info = GetString(req, "info");
  Session* s = FindSession(id);
  if (!s || !IsMember(*s, me, peer)) return Reply(code::kNotFound, "not in this session");
  if (info.size() > kMaxInfoBytes) return Reply(code::kBadRequest, "control text too long");
  std::vector<Peer*> others;
  for (const auto& [accid, m] : s->members) {
    if (accid != me) others.push_back(m.peer);
  }
  // While the call is still ringing, the callee is not in members and is found through its client
  // link.
  if (!s->conference && !s->invited.empty() && s->members.count(s->invited) == 0) {
    if (Peer* invited = env_.find_client(s->invited)) others.push_back(invited);
  }
  Json::Value ev = Event(rev::kControl, id);
  ev["info"] = info;
  ev["uid"] = me;
  env_.after_reply([this, others, ev] {
    for (Peer* p : others) Push(p, ev);
  });
  Json::Value reply = Reply(code::kOk);
  reply["session_id"] = id;
  reply["info"] = info;
  return reply;
}

// Serves for ending a call, for declining one that still rings and for leaving a conference;
// RemoveMember tells these cases apart.
Json::Value RtsOps::Hangup(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  const std::string id = GetString(req, "session_id");
  Session* s = FindSession(id);
  const bool invited = s && !s->conference && s->invited == me && s->members.count(me) == 0;
  if (!s || (!IsMember(*s, me, peer) && !invited)) return Reply(code::kNotFound, "not in this session");
  // Put off until the reply is sent, so that the session still exists while the request is
  // answered and the others' events come after it.
  env_.after_reply([this, id, me] { RemoveMember(id, me, protocol::rts::kMemberLeft); });
  Json::Value reply = Reply(code::kOk);
  reply["session_id"] = id;
  return reply;
}

// ---- Conferences ------------------------------------------------------------

Json::Value RtsOps::CreateConf(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  const std::string name = GetString(req, "name");
  const std::string custom_info = GetString(req, "custom_info");
  if (name.empty() || name.size() > kMaxNameBytes || custom_info.size() > kMaxInfoBytes) {
    return Reply(code::kBadRequest, "name or custom info");
  }
  // Asked before the lookup, so an account outside the lesson gets the same refusal whether or not
  // the conference exists.
  if (!MayUseConference(name, me)) return Reply(code::kForbidden, "not a member of this lesson");
  if (FindConference(name)) return Reply(protocol::rts::code::kConfExists, "exists already");
  Session s;
  s.id = NewSessionId();
  s.conference = true;
  s.name = name;
  s.custom_info = custom_info;
  s.channel_type = kDataChannel;
  s.channel_id = ++next_channel_;
  s.started_ms = env_.now_ms();
  s.creator = me;
  // The creator is not made a member and has to join like the others. The conference therefore
  // starts out empty, and the time until it expires counts from its creation.
  s.idle_since_ms = s.started_ms;
  // Stored before it exists here: a store that fails makes no conference.
  KeepConference(s);
  conferences_[name] = s.id;
  LogLine("rts conference created: " + name + " by " + me);
  sessions_.emplace(s.id, std::move(s));
  return Reply(code::kOk);
}

Json::Value RtsOps::JoinConf(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  const std::string name = GetString(req, "name");
  if (name.empty() || name.size() > kMaxNameBytes) return Reply(code::kBadRequest, "name");
  if (!MayUseConference(name, me)) return Reply(code::kForbidden, "not a member of this lesson");
  Session* s = FindConference(name);
  if (!s) return Reply(code::kNotFound, "no such conference");
  // One member's wish turns recording on for the whole conference: those present start at once,
  // and later ones when AddMember runs. Without a record folder the flag is ignored and not
  // stored.
  if (Flag(req, "data_record") && !env_.record_dir.empty()) {
    if (!s->record) {
      s->record = true;
      // If the store fails, recording still goes on in this run; only the kept copy lacks the
      // setting.
      try {
        KeepConference(*s);
      } catch (const std::exception& e) {
        LogLine("cannot keep the state of conference " + name + ": " + e.what());
      }
    }
    for (auto& [accid, m] : s->members) StartRecording(s, accid);
  }
  AddMember(s, me, peer);  // a second join from a new link takes the member's place
  Json::Value reply = Reply(code::kOk);
  reply["session_id"] = s->id;
  Json::Value ext(Json::objectValue);
  ext["channel_id"] = Json::Int64(s->channel_id);
  ext["custom_info"] = s->custom_info;
  reply["ext"] = ToCompactJson(ext);
  return reply;
}

// ---- Data channel -----------------------------------------------------------

Json::Value RtsOps::Send(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  const std::string id = GetString(req, "session_id");
  Session* s = FindSession(id);
  if (!s || !IsMember(*s, me, peer)) return Reply(code::kNotFound, "not in this session");
  std::string data;
  // The decoded bytes serve the size check and the record; receivers get the original base64 text.
  // The limit applies after decoding, so 1,048,576 bytes may arrive as 1,398,104 characters.
  if (!DecodeBase64(GetString(req, "data"), &data)) return Reply(code::kBadRequest, "data is not base64");
  if (data.size() > kMaxDataBytes) return Reply(code::kBadRequest, "data too large");
  const std::string target = GetString(req, "uid");
  if (target == me) return Reply(code::kBadRequest, "sending to oneself");
  // The target is checked before the record is written, so a refused send leaves no trace there.
  if (!target.empty() && s->members.count(target) == 0) return Reply(code::kNotFound, "the target is not in this session");

  auto sender = s->members.find(me);
  // Times in the record count from the session's start: data sent at 12,500 in a session started
  // at 10,000 is filed under 2,500. A reopened conference keeps its start time, so its count goes
  // on.
  if (sender->second.record) sender->second.record->Append(env_.now_ms() - s->started_ms, data);

  Json::Value ev = Event(rev::kData, id);
  ev["channel_type"] = GetInt(req, "channel_type", kDataChannel);
  ev["uid"] = me;
  ev["data"] = GetString(req, "data");
  // Encoded once; every receiver's link keeps the order of what it is sent.
  const auto frame = std::make_shared<const std::string>(EncodeFrame(ev));
  if (!target.empty()) {
    // The check above makes sure the target exists; otherwise this lookup would add a member
    // without a link.
    s->members[target].peer->Send(frame);
  } else {
    for (const auto& [accid, m] : s->members) {
      if (accid != me) m.peer->Send(frame);
    }
  }
  return Reply(code::kOk);
}

}  // namespace localcloud
