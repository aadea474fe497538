/*
 * Carries out the team operations of a signed-in client: creating and joining teams, roles,
 * settings, mutes and queries. Handle picks the method by operation name; a method that changes a
 * team checks the request and the caller's rights, writes through TeamStore, answers the caller
 * with an EventReply and tells the other people concerned through Announce. Announcements run
 * after the caller's reply and reach only accounts with a link at that moment. Invitations and
 * applications that need an answer are noted as pending and sent as system messages through
 * TalkOps, which keeps them for accounts that are signed out. The order of reading the member list
 * and changing it decides who hears of a change.
 */
#include "localcloud/service/team_ops.h"

#include <algorithm>
#include <set>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

using namespace protocol;

namespace {

// These limits count bytes, not characters, so a name in a script that takes three bytes a
// character in UTF-8 fits 85 of them.
constexpr size_t kMaxIdBytes = 128;
constexpr size_t kMaxNameBytes = 256;
constexpr size_t kMaxTextBytes = 4096;
constexpr int kNormalTeam = 0;
constexpr int kAdvancedTeam = 1;

// Control characters are refused. The cast matters where char is signed: a UTF-8 byte such as 0xC3
// would be -61 there, below 0x20, and any id with non-ASCII letters would fail.
bool ValidId(const std::string& id) {
  return !id.empty() && id.size() <= kMaxIdBytes &&
         std::none_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

Json::Value Error(int code, const std::string& reason) {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  reply["reason"] = reason;
  return reply;
}

// A list of account ids; false when it is not an array of valid, distinct ids.
bool ReadIds(const Json::Value& req, std::vector<std::string>* out) {
  const Json::Value& ids = req["ids"];
  // A missing list counts as an empty one, so callers that need at least one account test for that
  // themselves. After a false return *out may hold the ids read before the bad one.
  if (ids.isNull()) return true;
  if (!ids.isArray() || ids.size() > TeamOps::kMaxMembers) return false;
  std::set<std::string> seen;
  for (const auto& id : ids) {
    // The insert reports false for an id seen before, so ["a","b","a"] is refused at its third
    // entry and the callers' loops meet each account once.
    if (!id.isString() || !ValidId(id.asString()) || !seen.insert(id.asString()).second) return false;
    out->push_back(id.asString());
  }
  return true;
}

bool IsManagerType(int type) { return type == kTeamOwner || type == kTeamManager; }

// Copies the editable team keys that the request holds; false on a value of
// the wrong kind. Mode keys are copied only when allowed.
bool ApplyInfo(const Json::Value& in, bool modes_allowed, bool custom_allowed, Json::Value* info, bool* denied) {
  // Only the keys named in the two loops are taken from the client; others, such as "tid",
  // "creator" or "mute_all", are ignored. Values are written to *info as the loops go, so after a
  // false return or a denied key it may be partly changed, and the caller must not save it.
  for (const char* key : {"name", "intro", "announcement", "icon", "custom"}) {
    if (!in.isMember(key)) continue;
    const size_t max = std::string(key) == "name" ? kMaxNameBytes : kMaxTextBytes;
    if (!in[key].isString() || in[key].asString().size() > max) return false;
    // A forbidden key sets *denied and the loop goes on, so a bad value in a later key still makes
    // the result false. The caller therefore reports a malformed request ahead of a missing
    // permission.
    if (std::string(key) == "custom" && !custom_allowed) {
      *denied = true;
      continue;
    }
    (*info)[key] = in[key].asString();
  }
  for (const char* key : {"join_mode", "be_invite_mode", "invite_mode", "update_info_mode", "update_custom_mode"}) {
    if (!in.isMember(key)) continue;
    // "join_mode" has three settings, 0 to 2, which Apply tells apart; the other modes are
    // switches of 0 or 1.
    const int max = std::string(key) == "join_mode" ? 2 : 1;
    if (!in[key].isIntegral() || in[key].asInt64() < 0 || in[key].asInt64() > max) return false;
    if (!modes_allowed) {
      *denied = true;
      continue;
    }
    (*info)[key] = in[key].asInt();
  }
  return true;
}

}  // namespace

TeamOps::TeamOps(Store* store, TeamStore* teams, TalkOps* talk, std::function<int64_t()> now_ms,
                 std::function<Peer*(const std::string&)> find_client,
                 std::function<void(std::function<void()>)> after_reply)
    : store_(store), teams_(teams), talk_(talk), now_ms_(std::move(now_ms)), find_client_(std::move(find_client)),
      after_reply_(std::move(after_reply)) {}

bool TeamOps::Handles(const std::string& op) { return op.rfind(op::kTeamPrefix, 0) == 0; }

Json::Value TeamOps::Handle(Peer* peer, const std::string& op, const Json::Value& req) {
  // The acting account comes from the signed-in link and not from the request, so a client cannot
  // act in another account's name by what it sends.
  const std::string& me = peer->session.accid;
  if (op == op::kTeamCreate) return Create(me, req);
  if (op == op::kTeamQueryAll) return QueryAll(me);
  // These two come before the check of "tid" because their team is named inside the "member"
  // object and not at the top of the request; UpdateMember checks it there.
  if (op == op::kTeamUpdateMyProperty || op == op::kTeamUpdateOtherNick) {
    return UpdateMember(me, req, op == op::kTeamUpdateMyProperty);
  }
  // Every other operation names its team.
  const std::string tid = GetString(req, "tid");
  if (!ValidId(tid)) return Error(code::kBadRequest, "team id");
  if (op == op::kTeamInvite) return Invite(me, req);
  if (op == op::kTeamKick) return Kick(me, req);
  if (op == op::kTeamLeave) return Leave(me, req);
  if (op == op::kTeamDismiss) return Dismiss(me, req);
  if (op == op::kTeamUpdateInfo) return UpdateInfo(me, req);
  if (op == op::kTeamApply) return Apply(me, req);
  if (op == op::kTeamPassApply || op == op::kTeamRejectApply) return AnswerApply(me, req, op == op::kTeamPassApply);
  if (op == op::kTeamAddManagers || op == op::kTeamRemoveManagers) return Managers(me, req, op == op::kTeamAddManagers);
  if (op == op::kTeamTransfer) return Transfer(me, req);
  if (op == op::kTeamAcceptInvitation || op == op::kTeamRejectInvitation) {
    return AnswerInvitation(me, req, op == op::kTeamAcceptInvitation);
  }
  if (op == op::kTeamQueryMembers) return QueryMembers(me, req);
  if (op == op::kTeamQueryMember) return QueryMember(me, req);
  if (op == op::kTeamQueryInfo) return QueryInfo(me, req);
  if (op == op::kTeamMuteMember) return Mute(me, req);
  return Error(code::kBadRequest, "unknown operation");
}

// ---- Helpers ---------------------------------------------------------------------

Json::Value TeamOps::TeamInfo(const std::string& tid, const std::string& viewer) {
  // The member count and the viewer's membership are worked out from the member list at each call,
  // so they are right only if the call comes after the change being reported. An unknown team
  // gives an empty object.
  auto info = teams_->FindTeam(tid);
  if (!info) return Json::Value(Json::objectValue);
  const auto members = teams_->Members(tid);
  (*info)["member_count"] = static_cast<Json::UInt>(members.size());
  (*info)["valid"] = 1;
  (*info)["member_valid"] = std::any_of(members.begin(), members.end(), [&](const TeamMember& m) { return m.accid == viewer; }) ? 1 : 0;
  return *info;
}

Json::Value TeamOps::MemberJson(const TeamMember& m) const {
  Json::Value v(Json::objectValue);
  v["tid"] = m.tid;
  v["accid"] = m.accid;
  v["type"] = m.type;
  v["nick"] = m.nick;
  v["bits"] = Json::Int64(m.bits);
  v["valid"] = 1;
  v["mute"] = m.mute ? 1 : 0;
  v["custom"] = m.custom;
  v["create_timetag"] = Json::Int64(m.joined_ms);
  v["update_timetag"] = Json::Int64(m.joined_ms);
  return v;
}

// Builds both the caller's reply and, through Announce, the event for the others, so the two have
// the same layout. Null data becomes an empty object, so "result.data" is there to read in either
// case.
Json::Value TeamOps::EventReply(int code, int id, const std::string& tid, const Json::Value& data) const {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  reply["notification_id"] = id;
  reply["tid"] = tid;
  reply["result"]["data"] = data.isNull() ? Json::Value(Json::objectValue) : data;
  return reply;
}

void TeamOps::Announce(const std::vector<std::string>& to, int id, const std::string& tid, const Json::Value& data) {
  Json::Value event = EventReply(code::kOk, id, tid, data);
  event["ev"] = ev::kTeamEvent;
  // The event is encoded once and every recipient's task shares the same frame.
  const auto frame = std::make_shared<const std::string>(EncodeFrame(event));
  for (const auto& accid : to) {
    // The link is looked up when the task runs, not now, because the account may have signed out
    // by then and a Peer pointer kept from here could be stale. Without a link the event is
    // dropped. The task holds this object's pointer, so the object has to outlive the queued work.
    after_reply_([this, accid, frame] {
      if (Peer* peer = find_client_(accid)) peer->Send(frame);
    });
  }
}

// Reads the list as it stands now. Callers use it before a removal to reach those being removed,
// and after an addition to reach the newcomers.
std::vector<std::string> TeamOps::MemberIds(const std::string& tid) {
  std::vector<std::string> ids;
  for (const auto& m : teams_->Members(tid)) ids.push_back(m.accid);
  return ids;
}

void TeamOps::AddMember(const std::string& tid, const std::string& accid, int type) {
  const auto account = store_->FindAccount(accid);
  TeamMember member;
  member.tid = tid;
  member.accid = accid;
  member.type = type;
  member.nick = "";
  member.joined_ms = now_ms_();
  (void)account;
  teams_->SaveMember(member);
}

// The team takes the place of the receiving account in "to_account"; the account that really gets
// the message is only the argument |to|. "attach" is JSON in text form, or an empty string when
// there is none. The last argument asks TalkOps to keep the message for an account that is signed
// out.
void TeamOps::SendRequest(const std::string& to, int type, const std::string& tid, const std::string& from,
                          const std::string& msg, const Json::Value& attach) {
  Json::Value content(Json::objectValue);
  content["to_account"] = tid;
  content["from_account"] = from;
  content["msg_type"] = type;
  content["msg"] = msg;
  content["attach"] = attach.isNull() ? "" : ToCompactJson(attach);
  talk_->SendSystemMessage(to, content, true);
}

// Returns the accounts that became members at once. *invited is set to true when an invitation
// went out but is never set to false, so the caller initialises it.
std::vector<std::string> TeamOps::AddOrInvite(const std::string& me, const std::string& tid, const Json::Value& info,
                                              const std::vector<std::string>& ids, const std::string& postscript,
                                              bool* invited) {
  std::vector<std::string> added;
  // In a normal team, or an advanced one with be_invite_mode 1, the accounts join without being
  // asked. Otherwise each gets an invitation and joins only through AnswerInvitation.
  const bool direct = GetInt(info, "type") == kNormalTeam || GetInt(info, "be_invite_mode") == 1;
  size_t count = teams_->Members(tid).size();
  for (const auto& id : ids) {
    if (id == me || teams_->FindMember(tid, id)) continue;
    if (direct) {
      // The count goes up with every account added, so the limit holds within one request as well:
      // with two places left and five new accounts, the first two join and the loop stops. The
      // returned list shows who got in. Invitations are not counted here; AnswerInvitation checks
      // the limit when one is accepted.
      if (count >= kMaxMembers) break;
      AddMember(tid, id, kTeamMember);
      ++count;
      added.push_back(id);
    } else {
      // The inviter is stored with the entry because AnswerInvitation looks it up by the team, the
      // invited account and the inviter together.
      teams_->AddPending(tid, id, "invite", me);
      Json::Value attach(Json::objectValue);
      attach["team_info"] = TeamInfo(tid, id);
      attach["attach"] = postscript;
      SendRequest(id, sysmsg_type::kTeamInvite, tid, me, postscript, attach);
      *invited = true;
    }
  }
  return added;
}

// ---- Operations -------------------------------------------------------------------

Json::Value TeamOps::Create(const std::string& me, const Json::Value& req) {
  const Json::Value& in = req["info"];
  if (!in.isObject()) return Error(code::kBadRequest, "team information");
  // The default of -1 makes a missing type fail the next check; a default of 0 would pass for a
  // normal team.
  const int type = GetInt(in, "type", -1);
  if (type != kNormalTeam && type != kAdvancedTeam) return Error(code::kBadRequest, "team type");
  std::vector<std::string> ids;
  if (!ReadIds(req, &ids)) return Error(code::kBadRequest, "account list");
  if (type == kNormalTeam && ids.empty()) return Error(code::kBadRequest, "a normal team needs members");
  // The one added is the owner, who is not in the list. ReadIds lets through exactly kMaxMembers
  // ids, which together with the owner would be one too many.
  if (ids.size() + 1 > kMaxMembers) return Error(code::kBadRequest, "too many members");
  // All accounts are looked up before anything is stored, so one unknown id leaves no half-filled
  // team behind.
  for (const auto& id : ids) {
    if (!store_->FindAccount(id)) return Error(code::kNotFound, "no such account");
  }
  const std::string postscript = GetString(req, "msg");
  if (postscript.size() > kMaxTextBytes) return Error(code::kBadRequest, "message");

  const std::string tid = teams_->NextTeamId();
  const int64_t now = now_ms_();
  // Every key gets a default first and ApplyInfo then lays the client's values over them, so a
  // stored team has the full set even when the client sent only a name.
  Json::Value info(Json::objectValue);
  info["tid"] = tid;
  info["type"] = type;
  info["creator"] = me;
  info["name"] = "";
  info["intro"] = "";
  info["announcement"] = "";
  info["custom"] = "";
  info["server_custom"] = "";
  info["icon"] = "";
  info["join_mode"] = 0;
  info["be_invite_mode"] = 0;
  info["invite_mode"] = 0;
  info["update_info_mode"] = 0;
  info["update_custom_mode"] = 0;
  info["mute_all"] = 0;
  info["valid"] = 1;
  info["create_timetag"] = Json::Int64(now);
  info["update_timetag"] = Json::Int64(now);
  bool denied = false;
  // The creator may set everything, so both permissions are true and |denied| stays false.
  if (!ApplyInfo(in, true, true, &info, &denied)) return Error(code::kBadRequest, "team information");
  teams_->SaveTeam(tid, info);
  // The team and its owner have to be stored before AddOrInvite runs: it counts the members
  // already there, and its invitations carry the team information read back from the store.
  AddMember(tid, me, kTeamOwner);
  bool invited = false;
  const auto added = AddOrInvite(me, tid, info, ids, postscript, &invited);

  Json::Value data(Json::objectValue);
  data["team_info"] = TeamInfo(tid, me);
  for (const auto& id : added) data["ids"].append(id);
  // Only accounts that joined at once get this notice, with the postscript added to their copy;
  // invited ones got it in their system message. When nobody joined directly, "ids" is missing
  // from the data.
  if (!added.empty()) {
    Json::Value joined = data;
    joined["attach"] = postscript;
    Announce(added, team_notice::kInvited, tid, joined);
  }
  return EventReply(code::kOk, team_notice::kCreated, tid, data);
}

Json::Value TeamOps::Invite(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  const auto info = teams_->FindTeam(tid);
  if (!info) return Error(code::kTeamNotFound, "no such team");
  const auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  // invite_mode 0 keeps inviting to the owner and managers, but only in an advanced team; in a
  // normal team any member may invite.
  if (GetInt(*info, "type") == kAdvancedTeam && GetInt(*info, "invite_mode") == 0 && !IsManagerType(caller->type)) {
    return Error(code::kTeamNoPermission, "only managers invite");
  }
  std::vector<std::string> ids;
  if (!ReadIds(req, &ids) || ids.empty()) return Error(code::kBadRequest, "account list");
  for (const auto& id : ids) {
    if (!store_->FindAccount(id)) return Error(code::kNotFound, "no such account");
  }
  // The request fails only if every account is already in the team. In a mixed list the members
  // are passed over by AddOrInvite and the rest go ahead.
  if (std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return teams_->FindMember(tid, id).has_value(); })) {
    return Error(code::kAlreadyInTeam, "already in the team");
  }
  const std::string postscript = GetString(req, "msg");
  if (postscript.size() > kMaxTextBytes) return Error(code::kBadRequest, "message");
  bool invited = false;
  const auto added = AddOrInvite(me, tid, *info, ids, postscript, &invited);
  Json::Value data(Json::objectValue);
  data["team_info"] = TeamInfo(tid, me);
  data["attach"] = postscript;
  for (const auto& id : added) data["ids"].append(id);
  // Nobody joined, so the members have nothing to hear about, and the different code tells the
  // caller that this request added no one yet.
  if (added.empty()) return EventReply(code::kTeamInvitationSent, team_notice::kInvited, tid, data);
  // Read after the additions, so the newcomers are among those told and learn of their new team
  // from this event.
  std::vector<std::string> others = MemberIds(tid);
  others.erase(std::remove(others.begin(), others.end(), me), others.end());
  Announce(others, team_notice::kInvited, tid, data);
  return EventReply(code::kOk, team_notice::kInvited, tid, data);
}

Json::Value TeamOps::Kick(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  const auto info = teams_->FindTeam(tid);
  if (!info) return Error(code::kTeamNotFound, "no such team");
  const auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  std::vector<std::string> ids;
  if (!ReadIds(req, &ids) || ids.empty()) return Error(code::kBadRequest, "account list");
  // Every target is checked before the first removal. If a manager names a plain member and
  // another manager, the second is refused and the plain member stays too.
  for (const auto& id : ids) {
    const auto target = teams_->FindMember(tid, id);
    if (!target) return Error(code::kNotTeamMember, "not a member of this team");
    // The owner removes anybody else; a manager only plain members.
    const bool allowed = id != me && (caller->type == kTeamOwner ||
                                      (caller->type == kTeamManager && target->type == kTeamMember));
    if (!allowed) return Error(code::kTeamNoPermission, "no permission to remove this member");
  }
  Json::Value data(Json::objectValue);
  for (const auto& id : ids) data["ids"].append(id);
  // Taken before the removals, so the removed accounts also get the notice.
  std::vector<std::string> everyone = MemberIds(tid);
  everyone.erase(std::remove(everyone.begin(), everyone.end(), me), everyone.end());
  for (const auto& id : ids) teams_->RemoveMember(tid, id);
  Announce(everyone, team_notice::kKicked, tid, data);
  return EventReply(code::kOk, team_notice::kKicked, tid, data);
}

Json::Value TeamOps::Leave(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  if (!teams_->FindTeam(tid)) return Error(code::kTeamNotFound, "no such team");
  const auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  // An owner who left would leave the team without one. Transfer with "leave" set is the way out,
  // as it names the successor first.
  if (caller->type == kTeamOwner) return Error(code::kTeamNoPermission, "the owner hands the team over or dismisses it");
  teams_->RemoveMember(tid, me);
  Json::Value data(Json::objectValue);
  data["id"] = me;
  // The caller is already off the list here, so there is no need to take the account out as the
  // other methods do.
  Announce(MemberIds(tid), team_notice::kLeft, tid, data);
  return EventReply(code::kOk, team_notice::kLeft, tid, data);
}

Json::Value TeamOps::Dismiss(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  auto info = teams_->FindTeam(tid);
  if (!info) return Error(code::kTeamNotFound, "no such team");
  const auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  if (caller->type != kTeamOwner) return Error(code::kTeamNoPermission, "only the owner dismisses the team");
  // The list must be taken before RemoveAllMembers; afterwards it would be empty and nobody would
  // hear of the dismissal.
  std::vector<std::string> others = MemberIds(tid);
  others.erase(std::remove(others.begin(), others.end(), me), others.end());
  (*info)["valid"] = 0;
  // The team's record is saved with "valid" 0 and not deleted here; only its member entries are
  // removed.
  teams_->SaveTeam(tid, *info);
  teams_->RemoveAllMembers(tid);
  Announce(others, team_notice::kDismissed, tid, Json::Value(Json::objectValue));
  return EventReply(code::kOk, team_notice::kDismissed, tid, Json::Value(Json::objectValue));
}

Json::Value TeamOps::UpdateInfo(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  auto info = teams_->FindTeam(tid);
  if (!info) return Error(code::kTeamNotFound, "no such team");
  const auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  const Json::Value& in = req["info"];
  if (!in.isObject()) return Error(code::kBadRequest, "team information");
  const bool advanced = GetInt(*info, "type") == kAdvancedTeam;
  const bool manager = IsManagerType(caller->type);
  // update_info_mode 0 leaves editing an advanced team to its managers. In a normal team any
  // member gets past this point, though ApplyInfo still refuses the mode keys to those who are not
  // owner or manager.
  if (advanced && GetInt(*info, "update_info_mode") == 0 && !manager) {
    return Error(code::kTeamNoPermission, "only managers edit the team");
  }
  // The custom field has a switch of its own. In an advanced team with update_info_mode 1 and
  // update_custom_mode 0, a plain member may change the name but not "custom".
  const bool custom_allowed = !advanced || manager || GetInt(*info, "update_custom_mode") == 1;
  bool denied = false;
  // ApplyInfo writes while it checks, so it works on a copy and the stored team stays as it was if
  // the request is refused.
  Json::Value updated = *info;
  if (!ApplyInfo(in, manager, custom_allowed, &updated, &denied)) return Error(code::kBadRequest, "team information");
  // One forbidden key turns down the whole request, including the keys the caller could have
  // changed.
  if (denied) return Error(code::kTeamNoPermission, "only managers change these settings");
  updated["update_timetag"] = Json::Int64(now_ms_());
  teams_->SaveTeam(tid, updated);
  Json::Value data(Json::objectValue);
  data["team_info"] = TeamInfo(tid, me);
  std::vector<std::string> others = MemberIds(tid);
  others.erase(std::remove(others.begin(), others.end(), me), others.end());
  Announce(others, team_notice::kInfoUpdated, tid, data);
  return EventReply(code::kOk, team_notice::kInfoUpdated, tid, data);
}

Json::Value TeamOps::Apply(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  const auto info = teams_->FindTeam(tid);
  if (!info) return Error(code::kTeamNotFound, "no such team");
  if (teams_->FindMember(tid, me)) return Error(code::kAlreadyInTeam, "already in the team");
  const std::string msg = GetString(req, "msg");
  if (msg.size() > kMaxTextBytes) return Error(code::kBadRequest, "message");
  const int join_mode = GetInt(*info, "join_mode");
  if (GetInt(*info, "type") != kAdvancedTeam || join_mode == 2) return Error(code::kTeamNoPermission, "not open to applications");
  Json::Value data(Json::objectValue);
  data["ids"].append(me);
  // Mode 0 lets the applicant in at once. The applicant's reply carries kApplied, while the other
  // members get kApplyPassed, the same notice as when a manager lets somebody in. Mode 2 was
  // refused above, so what is left below is mode 1, where a manager decides.
  if (join_mode == 0) {
    if (teams_->Members(tid).size() >= kMaxMembers) return Error(code::kBadRequest, "the team is full");
    AddMember(tid, me, kTeamMember);
    data["team_info"] = TeamInfo(tid, me);
    Json::Value passed(Json::objectValue);
    passed["id"] = me;
    passed["team_info"] = data["team_info"];
    std::vector<std::string> others = MemberIds(tid);
    others.erase(std::remove(others.begin(), others.end(), me), others.end());
    Announce(others, team_notice::kApplyPassed, tid, passed);
    return EventReply(code::kOk, team_notice::kApplied, tid, data);
  }
  // An application has no inviter, so the last argument is empty; AnswerApply has to ask for it
  // with the same kind and the same empty value.
  teams_->AddPending(tid, me, "apply", "");
  // The owner and all managers are asked, signed in or not, and any one of them may answer.
  for (const auto& m : teams_->Members(tid)) {
    if (IsManagerType(m.type)) SendRequest(m.accid, sysmsg_type::kTeamApply, tid, me, msg, Json::Value());
  }
  data["team_info"] = TeamInfo(tid, me);
  return EventReply(code::kTeamInvitationSent, team_notice::kApplied, tid, data);
}

Json::Value TeamOps::AnswerApply(const std::string& me, const Json::Value& req, bool pass) {
  const std::string tid = GetString(req, "tid");
  const std::string applicant = GetString(req, "accid");
  if (!ValidId(applicant)) return Error(code::kBadRequest, "applicant");
  if (GetString(req, "reason").size() > kMaxTextBytes) return Error(code::kBadRequest, "reason is too long");
  if (!teams_->FindTeam(tid)) return Error(code::kTeamNotFound, "no such team");
  const auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  if (!IsManagerType(caller->type)) return Error(code::kTeamNoPermission, "only managers answer applications");
  // An answer counts only if Apply noted an application from this account; without this check a
  // manager could add an account that never asked.
  if (!teams_->TakePending(tid, applicant, "apply", "")) return Error(code::kNotFound, "no such application");
  Json::Value data(Json::objectValue);
  data["id"] = applicant;
  if (!pass) {
    // A refusal goes to the applicant alone, as a system message because the applicant may be
    // signed out and is no member whom an announcement would reach. The members are not told.
    SendRequest(applicant, sysmsg_type::kTeamApplyRejected, tid, me, GetString(req, "reason"), Json::Value());
    return EventReply(code::kOk, team_notice::kApplyRejected, tid, data);
  }
  // The applicant may have joined by another way, such as an invitation, while the application was
  // waiting.
  if (teams_->FindMember(tid, applicant)) return Error(code::kAlreadyInTeam, "already in the team");
  AddMember(tid, applicant, kTeamMember);
  data["team_info"] = TeamInfo(tid, applicant);
  // Read after AddMember, so the applicant is among those told and learns from this event that the
  // application passed.
  std::vector<std::string> others = MemberIds(tid);
  others.erase(std::remove(others.begin(), others.end(), me), others.end());
  Announce(others, team_notice::kApplyPassed, tid, data);
  return EventReply(code::kOk, team_notice::kApplyPassed, tid, data);
}

Json::Value TeamOps::Managers(const std::string& me, const Json::Value& req, bool add) {
  const std::string tid = GetString(req, "tid");
  const auto info = teams_->FindTeam(tid);
  if (!info) return Error(code::kTeamNotFound, "no such team");
  const auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  if (caller->type != kTeamOwner || GetInt(*info, "type") != kAdvancedTeam) {
    return Error(code::kTeamNoPermission, "only the owner of an advanced team names managers");
  }
  std::vector<std::string> ids;
  if (!ReadIds(req, &ids) || ids.empty()) return Error(code::kBadRequest, "account list");
  // The targets are gathered and checked first and saved in a second loop, so one wrong account
  // leaves all roles as they were.
  std::vector<TeamMember> targets;
  for (const auto& id : ids) {
    auto target = teams_->FindMember(tid, id);
    if (!target) return Error(code::kNotTeamMember, "not a member of this team");
    // Rewriting the owner's entry as manager or plain member would leave the team without an
    // owner; that role moves only through Transfer.
    if (target->type == kTeamOwner) return Error(code::kTeamNoPermission, "the owner stays the owner");
    targets.push_back(*target);
  }
  Json::Value data(Json::objectValue);
  for (auto& target : targets) {
    target.type = add ? kTeamManager : kTeamMember;
    teams_->SaveMember(target);
    data["ids"].append(target.accid);
  }
  std::vector<std::string> others = MemberIds(tid);
  others.erase(std::remove(others.begin(), others.end(), me), others.end());
  const int id = add ? team_notice::kManagersAdded : team_notice::kManagersRemoved;
  Announce(others, id, tid, data);
  return EventReply(code::kOk, id, tid, data);
}

Json::Value TeamOps::Transfer(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  const std::string to = GetString(req, "accid");
  auto info = teams_->FindTeam(tid);
  if (!info) return Error(code::kTeamNotFound, "no such team");
  auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  if (caller->type != kTeamOwner) return Error(code::kTeamNoPermission, "only the owner hands the team over");
  auto target = teams_->FindMember(tid, to);
  if (!target || to == me) return Error(code::kNotTeamMember, "not a member of this team");
  const bool leave = GetBool(req, "leave");
  // The new owner is saved before the old one is removed or made a plain member, so between the
  // writes the team is never without an owner.
  target->type = kTeamOwner;
  teams_->SaveMember(*target);
  if (leave) {
    teams_->RemoveMember(tid, me);
  } else {
    caller->type = kTeamMember;
    teams_->SaveMember(*caller);
  }
  (*info)["creator"] = to;
  // "creator" follows the ownership: after a transfer it names the present owner and no longer the
  // account that created the team.
  teams_->SaveTeam(tid, *info);
  Json::Value data(Json::objectValue);
  data["id"] = to;
  data["leave"] = leave;
  // If the old owner left, the account is already off this list and the erase finds nothing to
  // remove.
  std::vector<std::string> others = MemberIds(tid);
  others.erase(std::remove(others.begin(), others.end(), me), others.end());
  Announce(others, team_notice::kOwnerTransferred, tid, data);
  return EventReply(code::kOk, team_notice::kOwnerTransferred, tid, data);
}

Json::Value TeamOps::UpdateMember(const std::string& me, const Json::Value& req, bool own) {
  const Json::Value& in = req["member"];
  const std::string tid = GetString(in, "tid");
  // For one's own card any "accid" in the request is ignored, so this operation cannot be turned
  // on another member.
  const std::string accid = own ? me : GetString(in, "accid");
  if (!ValidId(tid) || !ValidId(accid)) return Error(code::kBadRequest, "team and account");
  if (!teams_->FindTeam(tid)) return Error(code::kTeamNotFound, "no such team");
  const auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  auto target = teams_->FindMember(tid, accid);
  if (!target) return Error(code::kNotTeamMember, "not a member of this team");
  // The owner may rename anybody and a manager only plain members. A manager who names its own
  // account is refused here, since its type is not plain member, and has to use the operation for
  // its own card.
  if (!own && !(caller->type == kTeamOwner || (caller->type == kTeamManager && target->type == kTeamMember))) {
    return Error(code::kTeamNoPermission, "no permission to change this member's card");
  }
  if (in.isMember("nick")) {
    if (!in["nick"].isString() || in["nick"].asString().size() > kMaxNameBytes) return Error(code::kBadRequest, "nick");
    target->nick = in["nick"].asString();
  }
  // "bits" and "custom" belong to the member itself. When another member's card is being changed
  // they are passed over without an error and only the nick counts.
  if (own && in.isMember("bits")) {
    if (!in["bits"].isIntegral()) return Error(code::kBadRequest, "bits");
    target->bits = in["bits"].asInt64();
  }
  if (own && in.isMember("custom")) {
    if (!in["custom"].isString() || in["custom"].asString().size() > kMaxTextBytes) return Error(code::kBadRequest, "custom");
    target->custom = in["custom"].asString();
  }
  // Until here only the local copy has changed, so a bad value in any field returned earlier
  // without storing the fields before it.
  teams_->SaveMember(*target);
  Json::Value data(Json::objectValue);
  data["team_member"] = MemberJson(*target);
  const int id = own ? team_notice::kMyPropertyUpdated : team_notice::kOtherNickUpdated;
  std::vector<std::string> others = MemberIds(tid);
  others.erase(std::remove(others.begin(), others.end(), me), others.end());
  Announce(others, id, tid, data);
  return EventReply(code::kOk, id, tid, data);
}

Json::Value TeamOps::AnswerInvitation(const std::string& me, const Json::Value& req, bool accept) {
  const std::string tid = GetString(req, "tid");
  const std::string inviter = GetString(req, "inviter");
  if (!ValidId(inviter)) return Error(code::kBadRequest, "inviter");
  if (GetString(req, "reason").size() > kMaxTextBytes) return Error(code::kBadRequest, "reason is too long");
  if (!teams_->FindTeam(tid)) return Error(code::kTeamNotFound, "no such team");
  // The answer has to name the account that sent the invitation, as AddOrInvite stored it. Without
  // such an entry nobody can join by claiming to have been invited.
  if (!teams_->TakePending(tid, me, "invite", inviter)) return Error(code::kNotFound, "no such invitation");
  Json::Value data(Json::objectValue);
  if (!accept) {
    // "id" differs by outcome: a refusal names the inviter, an acceptance the account that joined.
    // A refusal is sent only to the inviter, as a system message that waits if need be.
    data["id"] = inviter;
    SendRequest(inviter, sysmsg_type::kTeamInviteRejected, tid, me, GetString(req, "reason"), Json::Value());
    return EventReply(code::kOk, team_notice::kInvitationRejected, tid, data);
  }
  if (teams_->FindMember(tid, me)) return Error(code::kAlreadyInTeam, "already in the team");
  // Invitations go out without counting towards the limit, so the team may have filled up since
  // this one was sent.
  if (teams_->Members(tid).size() >= kMaxMembers) return Error(code::kBadRequest, "the team is full");
  AddMember(tid, me, kTeamMember);
  data["id"] = me;
  data["team_info"] = TeamInfo(tid, me);
  std::vector<std::string> others = MemberIds(tid);
  others.erase(std::remove(others.begin(), others.end(), me), others.end());
  Announce(others, team_notice::kInvitationAccepted, tid, data);
  return EventReply(code::kOk, team_notice::kInvitationAccepted, tid, data);
}

Json::Value TeamOps::QueryAll(const std::string& me) {
  Json::Value teams(Json::arrayValue);
  for (const auto& tid : teams_->TeamsOf(me)) teams.append(TeamInfo(tid, me));
  Json::Value reply(Json::objectValue);
  reply["code"] = code::kOk;
  reply["count"] = teams.size();
  reply["teams"] = teams;
  return reply;
}

Json::Value TeamOps::QueryMembers(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  if (!teams_->FindTeam(tid)) return Error(code::kTeamNotFound, "no such team");
  // The member list is shown to members only, as is a single member's card in QueryMember.
  if (!teams_->FindMember(tid, me)) return Error(code::kNotTeamMember, "not a member of this team");
  Json::Value members(Json::arrayValue);
  for (const auto& m : teams_->Members(tid)) members.append(MemberJson(m));
  Json::Value reply(Json::objectValue);
  reply["code"] = code::kOk;
  reply["count"] = members.size();
  reply["members"] = members;
  return reply;
}

Json::Value TeamOps::QueryMember(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  const std::string accid = GetString(req, "accid");
  if (!ValidId(accid)) return Error(code::kBadRequest, "account");
  if (!teams_->FindTeam(tid)) return Error(code::kTeamNotFound, "no such team");
  if (!teams_->FindMember(tid, me)) return Error(code::kNotTeamMember, "not a member of this team");
  const auto member = teams_->FindMember(tid, accid);
  if (!member) return Error(code::kNotTeamMember, "not a member of this team");
  Json::Value reply(Json::objectValue);
  reply["code"] = code::kOk;
  reply["member"] = MemberJson(*member);
  return reply;
}

Json::Value TeamOps::QueryInfo(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  // The caller does not have to be a member here, so an account can look at a team before
  // applying; "member_valid" in the answer is 0 for such a caller.
  if (!teams_->FindTeam(tid)) return Error(code::kTeamNotFound, "no such team");
  Json::Value data(Json::objectValue);
  data["team_info"] = TeamInfo(tid, me);
  Json::Value reply = EventReply(code::kOk, team_notice::kInfoQueried, tid, data);
  // The same information stands in the reply twice, in "result.data.team_info" as for other team
  // events and at the top as "info".
  reply["info"] = data["team_info"];
  return reply;
}

Json::Value TeamOps::Mute(const std::string& me, const Json::Value& req) {
  const std::string tid = GetString(req, "tid");
  const std::string accid = GetString(req, "accid");
  if (!ValidId(accid)) return Error(code::kBadRequest, "account");
  if (!teams_->FindTeam(tid)) return Error(code::kTeamNotFound, "no such team");
  const auto caller = teams_->FindMember(tid, me);
  if (!caller) return Error(code::kNotTeamMember, "not a member of this team");
  auto target = teams_->FindMember(tid, accid);
  if (!target) return Error(code::kNotTeamMember, "not a member of this team");
  // The owner may mute anybody but itself and a manager only plain members, which also keeps a
  // manager from muting itself or another manager.
  if (!(caller->type == kTeamOwner && accid != me) && !(caller->type == kTeamManager && target->type == kTeamMember)) {
    return Error(code::kTeamNoPermission, "no permission to mute this member");
  }
  // One operation serves both ways: true mutes the member and false lifts the mute.
  target->mute = GetBool(req, "mute");
  teams_->SaveMember(*target);
  Json::Value data(Json::objectValue);
  data["id"] = accid;
  data["mute"] = target->mute ? 1 : 0;
  data["team_info"] = TeamInfo(tid, me);
  std::vector<std::string> others = MemberIds(tid);
  others.erase(std::remove(others.begin(), others.end(), me), others.end());
  Announce(others, team_notice::kMemberMuted, tid, data);
  return EventReply(code::kOk, team_notice::kMemberMuted, tid, data);
}

}  // namespace localcloud
