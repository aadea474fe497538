/*
 * Sets up calls and named rooms between accounts and passes sound, pictures and control messages
 * among their members. Handle takes a request, charges media requests to the sender's allowance
 * and picks the method; the returned value answers the requester, while the others are told
 * through pushed events. Calls and rooms share one Channel record in channels_, and joined_ ties
 * an account to the one channel it is in, so the two must change together. A call runs from Start
 * through Ack until either side leaves. A room must be made by CreateRoom before JoinRoom finds
 * it, and it outlives its members until it has been empty for kRoomIdleMs.
 */
#include "localcloud/service/vchat_ops.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/service/log.h"

namespace localcloud {

using namespace protocol;

namespace {

// Both limits count bytes, not characters: a name may have 128 ASCII letters, but no more than 42
// characters that take three bytes each in UTF-8.
constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxCustomInfoBytes = 4096;
constexpr int kModeAudio = 1;
constexpr int kModeVideo = 2;
constexpr int kMaxAudioLevel = 0xFFFF;

// The reason is left out of the reply when it is empty, so a plain success carries the code alone.
Json::Value Reply(int code, const std::string& reason = "") {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  if (!reason.empty()) reply["reason"] = reason;
  return reply;
}

Json::Value Event(const char* name, int64_t channel_id) {
  Json::Value ev(Json::objectValue);
  ev["ev"] = name;
  ev["channel_id"] = Json::Int64(channel_id);
  return ev;
}

// The cast matters for UTF-8: where char is signed, bytes from 0x80 up are negative and would
// count as control characters, which would refuse names with non-ASCII letters. With it, 0xE4 is
// 228 and passes, while a tab (9) or a line break (10) is refused.
bool ValidName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxNameBytes &&
         std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

VchatOps::VchatOps(VchatEnv env) : env_(std::move(env)) {
  // Ids stay unique across restarts of the service, so a client that still
  // holds an old id never lands in a new channel by chance.
  const int64_t now = env_.now_ms ? env_.now_ms() : 0;
  // Ids count up from the clock in milliseconds: a start at 1000000 gives 1000001 to the first
  // channel. As long as a run hands out fewer than one id per millisecond and the clock does not
  // go back, the next run starts above them.
  next_channel_id_ = now;
  if (!env_.rooms) return;
  // The rooms of the last run come back empty, with their channel ids, so
  // that the class's members find them when they join again.
  for (const LiveRoom& kept : env_.rooms->Reopen(LiveRoomKind::kAudioVideo, now)) {
    // The channel has no members yet and joined_ is left alone: an account counts as present again
    // once its client sends a new join.
    Channel channel;
    channel.id = kept.channel_id;
    channel.is_room = true;
    channel.room_name = kept.name;
    channel.owner = kept.creator;
    channels_[channel.id] = channel;
    rooms_[kept.name] = VchatRoom{kept.creator, kept.custom_info, kept.channel_id, kept.idle_since_ms};
    // A kept id may lie above the clock, and counting from the clock alone could then hand it out
    // a second time. With a clock of 500 and a kept id of 503, the next channel gets 504.
    next_channel_id_ = std::max(next_channel_id_, kept.channel_id);
  }
}

bool VchatOps::Handles(const std::string& op) {
  // The parameter op does not hide the names behind op::, because a lookup before :: passes over
  // variables. An operation added here needs its own branch in Handle too, or it ends up in
  // Blacklist.
  static const std::set<std::string> kOps = {op::kVchatStart,      op::kVchatAck,      op::kVchatControl,
                                             op::kVchatLeave,      op::kVchatCreateRoom, op::kVchatJoinRoom,
                                             op::kVchatFrame,      op::kVchatAudio,    op::kVchatBlacklist,
                                             op::kVchatKeyRequest, op::kVchatVoice};
  return kOps.count(op) > 0;
}

namespace {

// The requests a member sends while in a call or room, many a second.
bool IsMediaOp(const std::string& op) {
  // These operations pay from the member's media allowance in Handle; the ones that set up or end
  // a call or room are not limited there.
  return op == op::kVchatFrame || op == op::kVchatVoice || op == op::kVchatAudio || op == op::kVchatKeyRequest ||
         op == op::kVchatBlacklist;
}

// What a request costs of its member's byte allowance: its data and about
// what its header takes on the link.
constexpr size_t kHeaderBytes = 128;

}  // namespace

Json::Value VchatOps::Handle(Peer* peer, const std::string& op, const Frame& frame) {
  // A copy, so that the name stays valid whatever happens to the peer's session while the request
  // is handled.
  const std::string me = peer->session.accid;
  const Json::Value& req = frame.json;
  // The allowance is charged before the request is checked, so malformed media and media for a
  // channel the sender is not in cost as much as good packets.
  if (IsMediaOp(op) && !WithinMediaAllowance(me, frame)) {
    return Reply(code::kTooFrequent, "too many media packets: slow down");
  }
  if (op == op::kVchatFrame) return RelayFrame(me, frame);
  if (op == op::kVchatAudio) return RelayAudio(me, req);
  if (op == op::kVchatVoice) return RelayVoice(me, frame);
  if (op == op::kVchatKeyRequest) return RelayKeyRequest(me, req);
  if (op == op::kVchatStart) return Start(peer, me, req);
  if (op == op::kVchatAck) return Ack(peer, me, req);
  if (op == op::kVchatControl) return Control(me, req);
  if (op == op::kVchatLeave) return Leave(me, req);
  if (op == op::kVchatCreateRoom) return CreateRoom(me, req);
  if (op == op::kVchatJoinRoom) return JoinRoom(peer, me, req);
  // What is left is taken to be the blacklist request, so callers must ask Handles first: an
  // unknown operation would be treated as a blacklist change.
  return Blacklist(me, req);
}

bool VchatOps::WithinMediaAllowance(const std::string& me, const Frame& frame) {
  const int64_t now = env_.now_ms();
  // A packet with 1000 bytes of data costs 1128, and a request without data still costs 128, so
  // many tiny packets use up the byte allowance as well.
  const double bytes = static_cast<double>(frame.blob.size() + kHeaderBytes);
  // Both allowances are looked at before either is spent: a refused request
  // costs nothing, so a member that slows down is served again at once.
  if (media_requests_.HasRoom(me, now) && media_bytes_.HasRoom(me, now) && media_bytes_.Take(me, now, bytes)) {
    media_requests_.Take(me, now);
    return true;
  }
  ++counters_.refused;
  // The log line has an allowance of its own per member, so a flood of refused packets does not
  // become a flood of log lines. The counter goes up for each refusal, logged or not.
  if (refusal_log_.Take(me, now)) {
    LogLine(me + " sends media beyond its allowance; refused so far (all members): " +
            std::to_string(counters_.refused));
  }
  return false;
}

std::string VchatOps::MediaCountersText() const {
  // Relayed sound and pictures are counted per receiver, not per packet sent: one picture that
  // reaches three members adds 3.
  const MediaCounters& c = counters_;
  return "media relay: sound packets relayed " + std::to_string(c.sound_relayed) + ", pictures relayed " +
         std::to_string(c.pictures_relayed) + ", pictures skipped " + std::to_string(c.pictures_skipped) +
         ", key frame requests sent " + std::to_string(c.key_requests_sent) + " (merged " +
         std::to_string(c.key_requests_merged) + "), media requests refused " + std::to_string(c.refused);
}

int64_t VchatOps::ChannelOf(const std::string& accid) const {
  auto it = joined_.find(accid);
  // 0 means that the account is in no channel.
  return it == joined_.end() ? 0 : it->second;
}

VchatOps::Channel* VchatOps::FindChannel(int64_t channel_id) {
  auto it = channels_.find(channel_id);
  // The pointer leads into channels_ and is dead once that channel is erased. LeaveChannel can
  // erase a call, so look the channel up again after it instead of keeping the pointer.
  return it == channels_.end() ? nullptr : &it->second;
}

void VchatOps::Push(const Member& member, const Json::Value& event) {
  // The event is encoded anew for each call, which is fine for small events; the relays of
  // pictures and sound encode once and share the bytes.
  if (member.peer) member.peer->Send(std::make_shared<const std::string>(EncodeFrame(event)));
}

void VchatOps::PushToAccount(const std::string& accid, const Json::Value& event) {
  // An invitee is not a member and has no stored peer, so its client is looked up by account at
  // the moment of sending.
  if (Peer* peer = env_.find_client(accid)) peer->Send(std::make_shared<const std::string>(EncodeFrame(event)));
}

// ---- Calls -----------------------------------------------------------------

Json::Value VchatOps::Start(Peer* peer, const std::string& me, const Json::Value& req) {
  const int mode = GetInt(req, "mode", kModeVideo);
  const std::string callee = GetString(req, "uid");
  const std::string custom_info = GetString(req, "custom_info");
  if (mode != kModeAudio && mode != kModeVideo) return Reply(code::kBadRequest, "mode");
  if (!ValidName(callee) || callee == me) return Reply(code::kBadRequest, "uid");
  if (custom_info.size() > kMaxCustomInfoBytes) return Reply(code::kBadRequest, "custom_info");
  if (!env_.store->FindAccount(callee)) return Reply(code::kNotFound, "no such account");
  if (env_.blocks && env_.blocks(callee, me)) return Reply(code::kBlacklisted, "the callee does not take calls from you");

  // Comes after all the checks: a refused call leaves the caller in the call or room it was in.
  // From here on that one is left, and ended if it was a call.
  LeaveChannel(me);
  Channel channel;
  channel.id = ++next_channel_id_;
  channel.owner = me;
  channel.mode = mode;
  channel.members[me].peer = peer;
  // The callee is noted as invitee but not entered in joined_, so ringing does not take it out of
  // a channel it is in. A non-empty invitee marks a call that is not answered yet.
  channel.invitee = callee;
  channels_[channel.id] = channel;
  joined_[me] = channel.id;
  LogLine("call " + std::to_string(channel.id) + ": " + me + " calls " + callee);

  // An account that is not signed in hears nothing; the caller's side gives
  // up after its own waiting time.
  Json::Value ev = Event(ev::kVchatInvite, channel.id);
  ev["from"] = me;
  ev["mode"] = mode;
  ev["custom_info"] = custom_info;
  PushToAccount(callee, ev);
  Json::Value reply = Reply(code::kOk);
  reply["channel_id"] = Json::Int64(channel.id);
  return reply;
}

Json::Value VchatOps::Ack(Peer* peer, const std::string& me, const Json::Value& req) {
  const int64_t channel_id = GetInt64(req, "channel_id");
  const bool accept = GetBool(req, "accept");
  Channel* channel = FindChannel(channel_id);
  // Rooms have no invitation to answer, so a room's id is treated like an unknown one.
  if (!channel || channel->is_room) return Reply(code::kNotFound, "no such call");
  if (channel->invitee != me) return Reply(code::kForbidden, "not invited to this call");
  // Copied because declining erases the channel before the caller is told. The owner is sure to be
  // among the members, as a call ends when its caller leaves.
  const Member caller = channel->members[channel->owner];
  if (accept) {
    // Accepting takes the callee out of its present channel first, which keeps an account in one
    // channel at a time. If that was another call, its other side gets a hangup.
    LeaveChannel(me);
    channel = FindChannel(channel_id);  // leaving never ends this call, but look again to be safe
    if (!channel) return Reply(code::kNotFound, "no such call");
    // Cleared once answered, so that a second answer is refused and Control does not send to the
    // callee twice, as invitee and as member.
    channel->invitee.clear();
    channel->members[me].peer = peer;
    joined_[me] = channel_id;
  } else {
    // A declined call goes away as a whole: the caller must leave joined_ too, or it would point
    // to an erased channel.
    for (const auto& [accid, member] : channel->members) joined_.erase(accid);
    channels_.erase(channel_id);
  }
  Json::Value ev = Event(ev::kVchatAnswer, channel_id);
  ev["from"] = me;
  ev["accept"] = accept;
  Push(caller, ev);
  return Reply(code::kOk);
}

Json::Value VchatOps::Control(const std::string& me, const Json::Value& req) {
  const int64_t channel_id = GetInt64(req, "channel_id");
  Channel* channel = FindChannel(channel_id);
  if (!channel) return Reply(code::kNotFound, "no such call or room");
  // The invitee may send and receive controls while the call still rings, before it is a member.
  if (!channel->members.count(me) && channel->invitee != me) return Reply(code::kForbidden, "not in this call or room");
  Json::Value ev = Event(ev::kVchatControl, channel_id);
  ev["from"] = me;
  ev["type"] = GetInt(req, "type");
  for (const auto& [accid, member] : channel->members) {
    if (accid != me) Push(member, ev);
  }
  // Before the answer the callee is not in the members the loop went through, so it is reached
  // through its account.
  if (!channel->invitee.empty() && channel->invitee != me) PushToAccount(channel->invitee, ev);
  return Reply(code::kOk);
}

Json::Value VchatOps::Leave(const std::string& me, const Json::Value& req) {
  const int64_t channel_id = GetInt64(req, "channel_id");
  Channel* channel = FindChannel(channel_id);
  if (!channel) return Reply(code::kNotFound, "no such call or room");
  // Membership is looked at first, then the open invitation. A callee that is in another channel
  // while this call rings takes the second branch, and its other channel stays as it is.
  if (ChannelOf(me) == channel_id) {
    LeaveChannel(me);
  } else if (channel->invitee == me) {
    EndCall(channel, me);  // the callee hangs up without answering
  } else {
    return Reply(code::kForbidden, "not in this call or room");
  }
  return Reply(code::kOk);
}

void VchatOps::EndCall(Channel* channel, const std::string& by) {
  Json::Value ev = Event(ev::kVchatHangup, channel->id);
  ev["from"] = by;
  // The members are copied out so that all state is cleared before anything is sent: the events go
  // out when the call is already gone from channels_ and joined_. After the erase, channel must
  // not be touched.
  std::vector<Member> others;
  for (const auto& [accid, member] : channel->members) {
    if (accid != by) others.push_back(member);
    joined_.erase(accid);
  }
  // Filled when the caller gives up before an answer, so the callee's client learns that the call
  // is over. It stays empty for an answered call or when the callee itself hangs up.
  const std::string invitee = channel->invitee != by ? channel->invitee : std::string();
  LogLine("call " + std::to_string(channel->id) + " ended by " + by);
  channels_.erase(channel->id);
  for (const auto& member : others) Push(member, ev);
  if (!invitee.empty()) PushToAccount(invitee, ev);
}

void VchatOps::LeaveChannel(const std::string& accid) {
  auto it = joined_.find(accid);
  if (it == joined_.end()) return;
  Channel* channel = FindChannel(it->second);
  // An entry that points to a channel no longer there is just dropped; there is nobody left to
  // tell.
  if (!channel) {
    joined_.erase(it);
    return;
  }
  if (!channel->is_room) {
    // A call does not go on with one side: whoever leaves ends it for both. A room goes on with
    // the members that remain.
    EndCall(channel, accid);
    return;
  }
  // The leaver is removed before the event goes out, so it does not hear of its own leaving. Its
  // blacklists go with its member entry.
  channel->members.erase(accid);
  joined_.erase(it);
  Json::Value ev = Event(ev::kVchatMember, channel->id);
  ev["uid"] = accid;
  ev["joined"] = false;
  for (const auto& [other, member] : channel->members) Push(member, ev);
  if (channel->members.empty()) {
    auto room = rooms_.find(channel->room_name);
    if (room != rooms_.end()) {
      // The idle time starts when the last member leaves. It is stored as well, so a restart does
      // not lose it.
      room->second.idle_since_ms = env_.now_ms();
      StoreIdleSince(channel->room_name, room->second.idle_since_ms);
    }
  }
}

void VchatOps::StoreIdleSince(const std::string& room_name, int64_t idle_since_ms) {
  if (!env_.rooms) return;
  try {
    env_.rooms->SetIdleSince(LiveRoomKind::kAudioVideo, room_name, idle_since_ms);
  } catch (const std::exception& e) {
    // Logged and not passed on: the join or leave has to complete even when the store fails, and
    // the state in memory still holds for this run.
    LogLine("cannot keep the state of audio/video room " + room_name + ": " + e.what());
  }
}

void VchatOps::ForgetRoom(const std::string& room_name) {
  auto it = rooms_.find(room_name);
  if (it == rooms_.end()) return;
  if (env_.rooms) {
    try {
      env_.rooms->Remove(LiveRoomKind::kAudioVideo, room_name);
    } catch (const std::exception& e) {
      LogLine("cannot remove audio/video room " + room_name + ": " + e.what());
    }
  }
  // The channel goes before the room entry, because its id is read from that entry. Joined_ is not
  // cleaned here: callers must make sure that no member is left, as EndRoom does and FindRoom
  // checks.
  channels_.erase(it->second.channel_id);
  rooms_.erase(it);
}

void VchatOps::EndRoom(const std::string& room_name) {
  auto it = rooms_.find(room_name);
  if (it == rooms_.end()) return;
  if (Channel* channel = FindChannel(it->second.channel_id)) {
    // Members are taken out of joined_ without an event. Once this is done, media they still send
    // is answered with "no such call or room".
    for (const auto& [accid, member] : channel->members) joined_.erase(accid);
  }
  ForgetRoom(room_name);
  LogLine("audio/video room " + room_name + " ended with its class");
}

void VchatOps::OnClientGone(const Peer* peer) {
  const std::string& accid = peer->session.accid;
  Channel* channel = FindChannel(ChannelOf(accid));
  if (!channel) return;
  auto member = channel->members.find(accid);
  // The account may have joined again from a newer client before the old one is reported gone.
  // Comparing the peers keeps the late report from throwing the new client out.
  if (member != channel->members.end() && member->second.peer == peer) LeaveChannel(accid);
}

// ---- Rooms -----------------------------------------------------------------

bool VchatOps::MayUseRoom(const std::string& accid, const std::string& room_name) {
  // Names that are not plain numbers belong to no lesson and are open to all. Eighteen digits is
  // the longest length that fits a 64-bit integer whatever the digits, so stoll cannot overflow.
  // It would throw on an empty name, so ValidName must have passed first.
  if (room_name.size() > 18 || !std::all_of(room_name.begin(), room_name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  const auto room = env_.store->FindRoom(std::stoll(room_name));
  if (!room || room->lesson_id.empty()) return true;
  // A room tied to a lesson is open to its creator and to accounts with a role in that lesson.
  return room->creator == accid || !env_.store->LessonRole(room->lesson_id, accid).empty();
}

VchatOps::VchatRoom* VchatOps::FindRoom(const std::string& room_name) {
  auto it = rooms_.find(room_name);
  if (it == rooms_.end()) return nullptr;
  Channel* channel = FindChannel(it->second.channel_id);
  // Idle rooms are dropped here, when someone asks for them. The idle time counts for an empty
  // room alone, so a room in use for hours is kept although its idle_since_ms is old. At exactly
  // kRoomIdleMs the room is already gone, and its name can be used again.
  if (!channel || (channel->members.empty() && env_.now_ms() - it->second.idle_since_ms >= kRoomIdleMs)) {
    ForgetRoom(room_name);
    return nullptr;
  }
  return &it->second;
}

Json::Value VchatOps::CreateRoom(const std::string& me, const Json::Value& req) {
  const std::string name = GetString(req, "room_name");
  const std::string custom_info = GetString(req, "custom_info");
  if (!ValidName(name)) return Reply(code::kBadRequest, "room_name");
  if (custom_info.size() > kMaxCustomInfoBytes) return Reply(code::kBadRequest, "custom_info");
  if (!MayUseRoom(me, name)) return Reply(code::kForbidden, "not a member of this lesson");
  if (VchatRoom* room = FindRoom(name)) {
    Json::Value reply = Reply(code::kAlreadyExists, "the room exists");
    // The id of the existing room comes with the refusal.
    reply["channel_id"] = Json::Int64(room->channel_id);
    return reply;
  }
  Channel channel;
  // The counter itself moves on after the room is stored, so a failed store uses up no id.
  channel.id = next_channel_id_ + 1;
  channel.is_room = true;
  channel.room_name = name;
  channel.owner = me;
  // The creator is not joined by this, so a new room starts out empty and its idle time runs from
  // now: someone has to join within kRoomIdleMs.
  const VchatRoom room{me, custom_info, channel.id, env_.now_ms()};
  // Stored before it exists here: a store that fails makes no room at all.
  if (env_.rooms) {
    LiveRoom kept;
    kept.name = name;
    kept.creator = me;
    kept.custom_info = custom_info;
    kept.channel_id = channel.id;
    kept.idle_since_ms = room.idle_since_ms;
    // Errors are not caught here, unlike in StoreIdleSince: an exception leaves this method before
    // channels_, rooms_ or the counter have changed.
    env_.rooms->Save(LiveRoomKind::kAudioVideo, kept);
  }
  ++next_channel_id_;
  channels_[channel.id] = channel;
  rooms_[name] = room;
  LogLine("audio/video room " + name + " created by " + me);
  Json::Value reply = Reply(code::kOk);
  reply["channel_id"] = Json::Int64(channel.id);
  return reply;
}

Json::Value VchatOps::JoinRoom(Peer* peer, const std::string& me, const Json::Value& req) {
  const std::string name = GetString(req, "room_name");
  if (!ValidName(name)) return Reply(code::kBadRequest, "room_name");
  if (!MayUseRoom(me, name)) return Reply(code::kForbidden, "not a member of this lesson");
  VchatRoom* room = FindRoom(name);
  if (!room) return Reply(code::kNotFound, "no such room");
  const int64_t channel_id = room->channel_id;
  const std::string custom_info = room->custom_info;
  // A repeated join from the same client changes nothing and just returns the member list again.
  // The same account on another client leaves first, so the others see it go and come back, and
  // its blacklists start empty.
  if (ChannelOf(me) != channel_id || FindChannel(channel_id)->members[me].peer != peer) {
    LeaveChannel(me);
    Channel* channel = FindChannel(channel_id);
    // The first member to come in stores 0 in place of the time the room fell empty; LeaveChannel
    // writes a real time again when the last one goes.
    if (channel->members.empty()) StoreIdleSince(name, 0);
    Json::Value ev = Event(ev::kVchatMember, channel_id);
    ev["uid"] = me;
    ev["joined"] = true;
    // Sent before the newcomer is entered, so it gets no event about itself; it learns who is
    // there from the reply.
    for (const auto& [other, member] : channel->members) Push(member, ev);
    channel->members[me].peer = peer;
    joined_[me] = channel_id;
  }
  Json::Value reply = Reply(code::kOk);
  reply["channel_id"] = Json::Int64(channel_id);
  reply["custom_info"] = custom_info;
  reply["members"] = Json::Value(Json::arrayValue);
  for (const auto& [accid, member] : FindChannel(channel_id)->members) {
    if (accid != me) reply["members"].append(accid);
  }
  return reply;
}

// ---- Media -----------------------------------------------------------------

// A picture goes to every other member who has not put the sender on its
// picture blacklist, unless that member's link is behind: then it gets
// none of the sender's pictures until a key frame, as the pictures between
// depend on the ones it lost, and the sender is asked for one.
Json::Value VchatOps::RelayFrame(const std::string& me, const Frame& frame) {
  const Json::Value& req = frame.json;
  if (frame.kind != FrameKind::kJsonWithBlob) return Reply(code::kBadRequest, "a frame carries data");
  const int64_t channel_id = GetInt64(req, "channel_id");
  Channel* channel = FindChannel(channel_id);
  if (!channel) return Reply(code::kNotFound, "no such call or room");
  if (ChannelOf(me) != channel_id) return Reply(code::kForbidden, "not in this call or room");
  // Checked, never decoded: the members' libraries decode.
  VideoPacket packet;
  std::string why;
  if (!ReadVideoPacket(req, frame.blob.size(), &packet, &why)) return Reply(code::kBadRequest, why);

  std::shared_ptr<const std::string> encoded;  // made once, for the first receiver
  int receivers = 0;
  int skipped = 0;
  std::string waiting;  // a receiver that waits for a key frame from me
  for (auto& [accid, member] : channel->members) {
    // Blacklisted receivers are passed over before the link is looked at, so they count neither as
    // receivers nor as skipped and do not cause a key frame request.
    if (accid == me || member.no_video.count(me)) continue;
    Peer* peer = member.peer;
    if (!peer) continue;
    const bool lost = member.awaiting_key.count(me) > 0;
    // Example: a link is behind at picture 5, so 5 is skipped and the sender is noted in
    // awaiting_key. Picture 6 is skipped even if the link has caught up, because it builds on 5.
    // Key frame 7 goes out and clears the mark, unless the link is still behind; then it is
    // skipped too and the wait goes on.
    if ((lost && !packet.key) || peer->PictureWaitMs() > kMaxPictureWaitMs) {
      member.awaiting_key.insert(me);
      waiting = accid;
      ++skipped;
      continue;
    }
    if (lost) member.awaiting_key.erase(me);
    if (!encoded) {
      Json::Value ev = Event(ev::kVchatFrame, channel_id);
      ev["account"] = me;
      WriteVideoPacket(packet, &ev);
      encoded = std::make_shared<const std::string>(EncodeFrame(ev, frame.blob));
    }
    peer->SendMedia(encoded, MediaKind::kPicture);
    ++receivers;
  }
  // One request is enough however many receivers wait, since the key frame goes to all of them;
  // the event names the last one skipped.
  if (!waiting.empty()) AskForKeyFrame(channel, me, waiting);
  counters_.pictures_relayed += receivers;
  counters_.pictures_skipped += skipped;
  Json::Value reply = Reply(code::kOk);
  reply["receivers"] = receivers;
  reply["skipped"] = skipped;
  return reply;
}

bool VchatOps::AskForKeyFrame(Channel* channel, const std::string& sender, const std::string& for_whom) {
  auto it = channel->members.find(sender);
  if (it == channel->members.end()) return false;
  const int64_t now = env_.now_ms();
  // The limit is per sender, not per pair: after a request at time t, others are merged until t +
  // kKeyRequestIntervalMs, whoever asks. Without it, each skipped picture would ask for another
  // key frame, and those would load a slow link further.
  if (now - it->second.key_requested_ms < kKeyRequestIntervalMs) {
    ++counters_.key_requests_merged;
    return false;
  }
  it->second.key_requested_ms = now;
  ++counters_.key_requests_sent;
  Json::Value ev = Event(ev::kVchatKeyRequest, channel->id);
  ev["from"] = for_whom;
  Push(it->second, ev);
  return true;
}

// A receiver that lost a picture asks its sender for a key frame; requests
// for the same sender within kKeyRequestIntervalMs are served by the key
// frame already asked for.
Json::Value VchatOps::RelayKeyRequest(const std::string& me, const Json::Value& req) {
  const int64_t channel_id = GetInt64(req, "channel_id");
  const std::string uid = GetString(req, "uid");
  Channel* channel = FindChannel(channel_id);
  if (!channel) return Reply(code::kNotFound, "no such call or room");
  if (ChannelOf(me) != channel_id) return Reply(code::kForbidden, "not in this call or room");
  if (uid == me || !channel->members.count(uid)) return Reply(code::kNotFound, "no such member");
  Json::Value reply = Reply(code::kOk);
  // False means that the request was merged into a recent one, which is still a success for the
  // asker.
  reply["forwarded"] = AskForKeyFrame(channel, uid, me);
  return reply;
}

Json::Value VchatOps::RelayAudio(const std::string& me, const Json::Value& req) {
  const int64_t channel_id = GetInt64(req, "channel_id");
  Channel* channel = FindChannel(channel_id);
  if (!channel) return Reply(code::kNotFound, "no such call or room");
  if (ChannelOf(me) != channel_id) return Reply(code::kForbidden, "not in this call or room");
  Json::Value ev = Event(ev::kVchatAudio, channel_id);
  ev["account"] = me;
  // Levels outside the range are pulled in, not refused: 70000 becomes 65535 and -5 becomes 0.
  ev["level"] = std::clamp(GetInt(req, "level"), 0, kMaxAudioLevel);
  int receivers = 0;
  for (const auto& [accid, member] : channel->members) {
    // The same list stops both the sound level and the sound packets of a member.
    if (accid == me || member.no_audio.count(me)) continue;
    Push(member, ev);
    ++receivers;
  }
  Json::Value reply = Reply(code::kOk);
  reply["receivers"] = receivers;
  return reply;
}

// Sound packets go to every other member who has not put the sender on its
// sound blacklist; like pictures, checked and never decoded. They overtake
// what waits on a receiver's link, which drops them once they are stale.
Json::Value VchatOps::RelayVoice(const std::string& me, const Frame& frame) {
  const Json::Value& req = frame.json;
  if (frame.kind != FrameKind::kJsonWithBlob) return Reply(code::kBadRequest, "a voice packet carries data");
  const int64_t channel_id = GetInt64(req, "channel_id");
  Channel* channel = FindChannel(channel_id);
  if (!channel) return Reply(code::kNotFound, "no such call or room");
  if (ChannelOf(me) != channel_id) return Reply(code::kForbidden, "not in this call or room");
  AudioPacket packet;
  std::string why;
  if (!ReadAudioPacket(req, frame.blob.size(), &packet, &why)) return Reply(code::kBadRequest, why);

  std::shared_ptr<const std::string> encoded;
  int receivers = 0;
  for (const auto& [accid, member] : channel->members) {
    // Unlike pictures, sound needs no wait for a key frame: a receiver that missed packets simply
    // gets the next one.
    if (accid == me || member.no_audio.count(me) || !member.peer) continue;
    if (!encoded) {
      Json::Value ev = Event(ev::kVchatVoice, channel_id);
      ev["account"] = me;
      WriteAudioPacket(packet, &ev);
      // The bytes are made when the first receiver turns up and then shared, so a packet nobody
      // takes is not encoded at all.
      encoded = std::make_shared<const std::string>(EncodeFrame(ev, frame.blob));
    }
    member.peer->SendMedia(encoded, MediaKind::kSound);
    ++receivers;
  }
  counters_.sound_relayed += receivers;
  Json::Value reply = Reply(code::kOk);
  reply["receivers"] = receivers;
  return reply;
}

Json::Value VchatOps::Blacklist(const std::string& me, const Json::Value& req) {
  const int64_t channel_id = GetInt64(req, "channel_id");
  const std::string uid = GetString(req, "uid");
  // The account need not be in the channel, so a member can shut someone out before that one
  // joins.
  if (!ValidName(uid) || uid == me) return Reply(code::kBadRequest, "uid");
  Channel* channel = FindChannel(channel_id);
  if (!channel) return Reply(code::kNotFound, "no such call or room");
  auto member = channel->members.find(me);
  if (member == channel->members.end()) return Reply(code::kForbidden, "not in this call or room");
  // A reference, so that the change below lands in the member's own list and works from the next
  // packet on. Adding a name twice or removing one that is not there changes nothing and still
  // succeeds.
  std::set<std::string>& list = GetBool(req, "audio") ? member->second.no_audio : member->second.no_video;
  if (GetBool(req, "add")) {
    list.insert(uid);
  } else {
    list.erase(uid);
  }
  return Reply(code::kOk);
}

}  // namespace localcloud
