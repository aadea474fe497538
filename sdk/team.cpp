/*
 * Turns typed team calls into calls of named functions in the SDK's C interface, and the SDK's C
 * callbacks back into std::function calls. A wrapper checks its required arguments, then passes
 * the texts, one of the static handlers and a pointer that stands for the caller's callback. That
 * pointer comes back as user data; the handler finds the callback through it, parses the JSON with
 * the readers of team_records and delivers through PostCall. Callbacks for single calls are taken
 * from VelPendingCallbacks() when the answer arrives, while the standing event registration has
 * its own slot. QueryTeamMemberBlock uses neither and returns its answer directly.
 */
#include "sdk/team.h"

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// Serves both the standing registration and the single operations, so OnTeamEventKept and
// OnTeamEventOneShot must both have this signature. The typedefs here have to match the DLL's
// functions exactly: those are named by a string, so the compiler cannot compare them, and a wrong
// parameter list or calling convention would garble the arguments or the stack.
typedef void(__cdecl* TeamEventCb)(int res_code, int notification_id, const char* tid,
                                   const char* result, const char* json_extension,
                                   const void* user_data);
typedef void(__cdecl* AllTeamsCb)(int team_count, const char* result, const char* json_extension,
                                  const void* user_data);
// The flag sits between the count and the result. OnMembers ignores it but must still declare it,
// or the arguments after it would shift.
typedef void(__cdecl* MembersCb)(const char* tid, int member_count, bool include_user_info,
                                 const char* result, const char* json_extension,
                                 const void* user_data);
typedef void(__cdecl* MemberCb)(const char* tid, const char* accid, const char* result,
                                const char* json_extension, const void* user_data);
typedef void(__cdecl* TeamInfoCb)(const char* tid, const char* result,
                                  const char* json_extension, const void* user_data);

// Most team functions take one to three texts before the extension.
typedef void(__cdecl* Texts1Fn)(const char*, const char* json_extension, TeamEventCb cb,
                                const void* user_data);
typedef void(__cdecl* Texts2Fn)(const char*, const char*, const char* json_extension,
                                TeamEventCb cb, const void* user_data);
// The extension directly follows the last text and has the same type. Using the typedef with the
// wrong number of texts would therefore let a text pass as the extension without a compile error.
typedef void(__cdecl* Texts3Fn)(const char*, const char*, const char*,
                                const char* json_extension, TeamEventCb cb,
                                const void* user_data);
// Used where two ids and a switch are needed: TransferTeamAsync and MuteMemberAsync. The switch
// comes before the extension.
typedef void(__cdecl* TextsFlagFn)(const char*, const char*, bool flag,
                                   const char* json_extension, TeamEventCb cb,
                                   const void* user_data);
typedef void(__cdecl* RegTeamEventCbFn)(const char* json_extension, TeamEventCb cb,
                                        const void* user_data);
typedef void(__cdecl* QueryAllMyTeamsFn)(const char* json_extension, AllTeamsCb cb,
                                         const void* user_data);
typedef void(__cdecl* QueryMembersFn)(const char* tid, bool include_user_info,
                                      const char* json_extension, MembersCb cb,
                                      const void* user_data);
typedef void(__cdecl* QueryMemberFn)(const char* tid, const char* accid,
                                     const char* json_extension, MemberCb cb,
                                     const void* user_data);
// Answers through its return value, so it takes no callback, user data or extension.
typedef char*(__cdecl* QueryMemberBlockFn)(const char* tid, const char* accid);
typedef void(__cdecl* QueryTeamInfoFn)(const char* tid, const char* json_extension,
                                       TeamInfoCb cb, const void* user_data);

// Every registration passes through this one slot. It has file scope because events arrive long
// after RegTeamEventCb has returned, so their user data must not depend on a local there.
KeptCallbackSlot<Team::TeamEventCallback> g_team_event_slot;

// Common end of both team event handlers. ParseTeamEvent reports nothing back: when |result| is
// not a JSON object, the event is still posted with its code, team id and notification id, so the
// caller learns of a failure too. PostCall gets the finished record, not the SDK's raw pointers.
void DeliverTeamEvent(const Team::TeamEventCallback& callback, int res_code, int notification_id,
                      const char* tid, const char* result) {
  TeamEvent event;
  ParseTeamEvent(res_code, CStringToString(tid), notification_id, CStringToString(result), event);
  PostCall(callback, event);
}

// Peeks at the callback instead of taking it, because the same user data returns with each later
// event. Taking it here would end the registration after the first one.
void __cdecl OnTeamEventKept(int res_code, int notification_id, const char* tid,
                             const char* result, const char* /*json_extension*/,
                             const void* user_data) {
  // Null means there is no callback to run, and the event is dropped.
  const Team::TeamEventCallback* callback = PeekCopy<Team::TeamEventCallback>(user_data);
  if (callback)
    DeliverTeamEvent(*callback, res_code, notification_id, tid, result);
}

// Takes the pending copy, so one call gives one delivery. User data without a pending copy is
// ignored.
void __cdecl OnTeamEventOneShot(int res_code, int notification_id, const char* tid,
                                const char* result, const char* /*json_extension*/,
                                const void* user_data) {
  auto copy = TakeOneShotCopy<Team::TeamEventCallback>(VelPendingCallbacks(), user_data);
  if (copy)
    DeliverTeamEvent(copy->function, res_code, notification_id, tid, result);
}

// The count is passed on as the SDK gave it, while the list is built from |result|. They can
// differ: with a count of 3 and a text that is not a JSON array, the callback gets 3 and an empty
// list.
void __cdecl OnAllTeams(int team_count, const char* result, const char* /*json_extension*/,
                        const void* user_data) {
  auto copy = TakeOneShotCopy<Team::QueryAllMyTeamsInfoCallback>(VelPendingCallbacks(), user_data);
  // Leaves before parsing, since nobody is waiting for the list.
  if (!copy)
    return;
  std::list<TeamInfo> teams;
  ParseTeamInfoList(CStringToString(result), teams);
  PostCall(copy->function, team_count, teams);
}

// Hands the team id along with the list, so a caller can match the answer to its team even when no
// members could be read. As in OnAllTeams, the count is the SDK's and not the list's size.
void __cdecl OnMembers(const char* tid, int member_count, bool /*include_user_info*/,
                       const char* result, const char* /*json_extension*/,
                       const void* user_data) {
  auto copy = TakeOneShotCopy<Team::QueryTeamMembersCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  std::list<TeamMemberProperty> members;
  ParseTeamMemberPropertyList(CStringToString(result), members);
  PostCall(copy->function, CStringToString(tid), member_count, members);
}

// The ids are not passed on; the callback sees just the record. For a member of type 3 or 100 the
// reader fills in the type alone, so such a record names neither team nor account.
void __cdecl OnMember(const char* /*tid*/, const char* /*accid*/, const char* result,
                      const char* /*json_extension*/, const void* user_data) {
  auto copy = TakeOneShotCopy<Team::QueryTeamMemberCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  TeamMemberProperty member;
  // The reader's false is ignored on purpose of delivery: the callback still runs once, with the
  // record as it was constructed.
  ParseTeamMemberPropertyString(CStringToString(result), member);
  PostCall(copy->function, member);
}

// Passes the id beside the record, so the caller knows which team was asked for even if the text
// could not be parsed into |team|.
void __cdecl OnTeamInfo(const char* tid, const char* result, const char* /*json_extension*/,
                        const void* user_data) {
  auto copy = TakeOneShotCopy<Team::QueryTeamInfoCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  TeamInfo team;
  ParseTeamInfoString(CStringToString(result), team);
  PostCall(copy->function, CStringToString(tid), team);
}

// Returns by value. The wrappers call c_str() on the temporary inside the argument list, where it
// lives until the whole call expression ends, so the pointer is valid during the SDK call but not
// after it.
std::string IdsText(const std::list<std::string>& ids) {
  std::string text;
  StringListToJsonText(ids, text);
  return text;
}

// Makes the user data for OnTeamEventOneShot and must be paired with that handler. Wrappers call
// it after their argument checks, so a refused call leaves no pending copy that no answer would
// ever take.
const void* OneShot(const Team::TeamEventCallback& callback) {
  return MakeOneShotCopy(VelPendingCallbacks(), callback);
}

}  // namespace

// Pairs the slot with OnTeamEventKept. Passing a pointer from OneShot() here, or the slot's
// pointer to a one-shot handler, would mix up two ways of keeping a callback.
void Team::RegTeamEventCb(const TeamEventCallback& callback, const std::string& json_extension) {
  CallVelFunction<RegTeamEventCbFn>("vel_team_reg_team_event_cb", json_extension.c_str(),
                                    &OnTeamEventKept, g_team_event_slot.Replace(callback));
}

bool Team::CreateTeamAsync(const TeamInfo& team_info, const std::list<std::string>& ids,
                           const std::string& invitation_postscript,
                           const TeamEventCallback& callback, const std::string& json_extension) {
  // A normal team needs somebody to invite; an advanced one may start alone.
  if (team_info.GetType() == kVELTeamTypeNormal && ids.empty())
    return false;
  // The order of the texts is team record, invited ids, postscript. For type 0 with one id the
  // call goes through; for another type an empty list is sent as it is. The team id is not
  // checked, unlike in UpdateTeamInfoAsync.
  CallVelFunction<Texts3Fn>("vel_team_create_team_async", team_info.ToJsonString().c_str(),
                            IdsText(ids).c_str(), invitation_postscript.c_str(),
                            json_extension.c_str(), &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::InviteAsync(const std::string& tid, const std::list<std::string>& ids,
                       const std::string& invitation_postscript,
                       const TeamEventCallback& callback, const std::string& json_extension) {
  // Tests the list and not its elements: a list holding one empty id has size 1 and passes. The
  // postscript is optional and goes over even when empty.
  if (tid.empty() || ids.empty())
    return false;
  CallVelFunction<Texts3Fn>("vel_team_invite_async", tid.c_str(), IdsText(ids).c_str(),
                            invitation_postscript.c_str(), json_extension.c_str(),
                            &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::KickAsync(const std::string& tid, const std::list<std::string>& ids,
                     const TeamEventCallback& callback, const std::string& json_extension) {
  if (tid.empty() || ids.empty())
    return false;
  // The id list travels as a single JSON text, so two texts are enough however many members are
  // named.
  CallVelFunction<Texts2Fn>("vel_team_kick_async", tid.c_str(), IdsText(ids).c_str(),
                            json_extension.c_str(), &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::LeaveAsync(const std::string& tid, const TeamEventCallback& callback,
                      const std::string& json_extension) {
  if (tid.empty())
    return false;
  CallVelFunction<Texts1Fn>("vel_team_leave_async", tid.c_str(), json_extension.c_str(),
                            &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::DismissAsync(const std::string& tid, const TeamEventCallback& callback,
                        const std::string& json_extension) {
  if (tid.empty())
    return false;
  CallVelFunction<Texts1Fn>("vel_team_dismiss_async", tid.c_str(), json_extension.c_str(),
                            &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::UpdateTeamInfoAsync(const std::string& tid, const TeamInfo& team_info,
                               const TeamEventCallback& callback,
                               const std::string& json_extension) {
  // The team id goes over twice, as its own argument and inside the record's JSON. Neither stands
  // in for the other, so both must be set.
  if (tid.empty() || team_info.GetTeamID().empty())
    return false;
  CallVelFunction<Texts2Fn>("vel_team_update_team_info_async", tid.c_str(),
                            team_info.ToJsonString().c_str(), json_extension.c_str(),
                            &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::PassJoinApplyAsync(const std::string& tid, const std::string& applicant_id,
                              const TeamEventCallback& callback,
                              const std::string& json_extension) {
  if (tid.empty() || applicant_id.empty())
    return false;
  CallVelFunction<Texts2Fn>("vel_team_pass_join_apply_async", tid.c_str(), applicant_id.c_str(),
                            json_extension.c_str(), &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::RejectJoinApplyAsync(const std::string& tid, const std::string& applicant_id,
                                const std::string& reason, const TeamEventCallback& callback,
                                const std::string& json_extension) {
  if (tid.empty() || applicant_id.empty())
    return false;
  // |reason| is not checked, so a rejection without one is sent with an empty text in its place.
  // It must stay ahead of the extension.
  CallVelFunction<Texts3Fn>("vel_team_reject_join_apply_async", tid.c_str(),
                            applicant_id.c_str(), reason.c_str(), json_extension.c_str(),
                            &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::AddManagersAsync(const std::string& tid, const std::list<std::string>& ids,
                            const TeamEventCallback& callback, const std::string& json_extension) {
  if (tid.empty() || ids.empty())
    return false;
  CallVelFunction<Texts2Fn>("vel_team_add_managers_async", tid.c_str(), IdsText(ids).c_str(),
                            json_extension.c_str(), &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::RemoveManagersAsync(const std::string& tid, const std::list<std::string>& ids,
                               const TeamEventCallback& callback,
                               const std::string& json_extension) {
  if (tid.empty() || ids.empty())
    return false;
  CallVelFunction<Texts2Fn>("vel_team_remove_managers_async", tid.c_str(), IdsText(ids).c_str(),
                            json_extension.c_str(), &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::TransferTeamAsync(const std::string& tid, const std::string& new_owner_id,
                             const TeamEventCallback& callback,
                             const std::string& json_extension) {
  if (tid.empty() || new_owner_id.empty())
    return false;
  // The flag is fixed to false here, and the wrapper's signature gives callers no way to change
  // it.
  CallVelFunction<TextsFlagFn>("vel_team_transfer_team_async", tid.c_str(), new_owner_id.c_str(),
                               false, json_extension.c_str(), &OnTeamEventOneShot,
                               OneShot(callback));
  return true;
}

bool Team::UpdateMyPropertyAsync(const TeamMemberProperty& prop, const TeamEventCallback& callback,
                                 const std::string& json_extension) {
  // The team id is taken from the record, since there is no separate argument for it. The account
  // id is left unchecked.
  if (prop.GetTeamID().empty())
    return false;
  CallVelFunction<Texts1Fn>("vel_team_update_my_property_async", prop.ToJsonString().c_str(),
                            json_extension.c_str(), &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::UpdateOtherNickAsync(const TeamMemberProperty& prop, const TeamEventCallback& callback,
                                const std::string& json_extension) {
  // Here the record must also say whose nick is meant, so the account id is required as well. The
  // whole record is sent, not just the nick.
  if (prop.GetTeamID().empty() || prop.GetAccountID().empty())
    return false;
  CallVelFunction<Texts1Fn>("vel_team_update_other_nick_async", prop.ToJsonString().c_str(),
                            json_extension.c_str(), &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::AcceptInvitationAsync(const std::string& tid, const std::string& inviter_id,
                                 const TeamEventCallback& callback,
                                 const std::string& json_extension) {
  if (tid.empty() || inviter_id.empty())
    return false;
  CallVelFunction<Texts2Fn>("vel_team_accept_invitation_async", tid.c_str(), inviter_id.c_str(),
                            json_extension.c_str(), &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::RejectInvitationAsync(const std::string& tid, const std::string& inviter_id,
                                 const std::string& reason, const TeamEventCallback& callback,
                                 const std::string& json_extension) {
  if (tid.empty() || inviter_id.empty())
    return false;
  // Has the same shape as RejectJoinApplyAsync: two required ids, then a reason that may be empty.
  CallVelFunction<Texts3Fn>("vel_team_reject_invitation_async", tid.c_str(), inviter_id.c_str(),
                            reason.c_str(), json_extension.c_str(), &OnTeamEventOneShot,
                            OneShot(callback));
  return true;
}

void Team::QueryAllMyTeamsInfoAsync(const QueryAllMyTeamsInfoCallback& callback,
                                    const std::string& json_extension) {
  // Has no required argument to check, hence no bool result. The copy holds a different callback
  // type from OneShot()'s, and OnAllTeams must take it back as that same type.
  CallVelFunction<QueryAllMyTeamsFn>("vel_team_query_all_my_teams_info_async",
                                     json_extension.c_str(), &OnAllTeams,
                                     MakeOneShotCopy(VelPendingCallbacks(), callback));
}

bool Team::QueryTeamMembersAsync(const std::string& tid, const QueryTeamMembersCallback& callback,
                                 const std::string& json_extension) {
  if (tid.empty())
    return false;
  // Always asks for user information. The SDK's echo of this flag is what OnMembers ignores.
  CallVelFunction<QueryMembersFn>("vel_team_query_team_members_async", tid.c_str(), true,
                                  json_extension.c_str(), &OnMembers,
                                  MakeOneShotCopy(VelPendingCallbacks(), callback));
  return true;
}

bool Team::QueryTeamMemberAsync(const std::string& tid, const std::string& id,
                                const QueryTeamMemberCallback& callback,
                                const std::string& json_extension) {
  if (tid.empty() || id.empty())
    return false;
  // Both ids select the member, but OnMember does not return them to the caller.
  CallVelFunction<QueryMemberFn>("vel_team_query_team_member_async", tid.c_str(), id.c_str(),
                                 json_extension.c_str(), &OnMember,
                                 MakeOneShotCopy(VelPendingCallbacks(), callback));
  return true;
}

// Waits for the answer on the calling thread and registers no callback. There is no check for
// empty ids: they are passed to the SDK as they are.
TeamMemberProperty Team::QueryTeamMemberBlock(const std::string& tid, const std::string& id) {
  const char* result =
      CallVelFunction<QueryMemberBlockFn>("vel_team_query_team_member_block", tid.c_str(),
                                          id.c_str());
  TeamMemberProperty member;
  // The parse result is not reported, so the caller has to judge by the record's contents.
  ParseTeamMemberPropertyString(TakeSdkText(result), member);
  return member;
}

bool Team::QueryTeamInfoAsync(const std::string& tid, const QueryTeamInfoCallback& callback,
                              const std::string& json_extension) {
  if (tid.empty())
    return false;
  CallVelFunction<QueryTeamInfoFn>("vel_team_query_team_info_async", tid.c_str(),
                                   json_extension.c_str(), &OnTeamInfo,
                                   MakeOneShotCopy(VelPendingCallbacks(), callback));
  return true;
}

bool Team::QueryTeamInfoOnlineAsync(const std::string& tid, const TeamEventCallback& callback,
                                    const std::string& json_extension) {
  if (tid.empty())
    return false;
  // The answer arrives as a TeamEvent through the shared one-shot handler, not through OnTeamInfo.
  // The team's details are in its team_info only when the notification id is one for which
  // ParseTeamEvent reads them.
  CallVelFunction<Texts1Fn>("vel_team_query_team_info_online_async", tid.c_str(),
                            json_extension.c_str(), &OnTeamEventOneShot, OneShot(callback));
  return true;
}

bool Team::MuteMemberAsync(const std::string& tid, const std::string& member_id, bool set_mute,
                           const TeamEventCallback& callback, const std::string& json_extension) {
  if (tid.empty() || member_id.empty())
    return false;
  // One function both mutes and unmutes; |set_mute| goes through unchanged.
  CallVelFunction<TextsFlagFn>("vel_team_mute_member_async", tid.c_str(), member_id.c_str(),
                               set_mute, json_extension.c_str(), &OnTeamEventOneShot,
                               OneShot(callback));
  return true;
}

}  // namespace vel
