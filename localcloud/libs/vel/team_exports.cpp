// The exported team C functions of "vel.dll".
#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_team_api.h"
#include "localcloud/libs/vel/team_module.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

using localcloud::HeapText;
using localcloud::Str;
using localcloud::TeamModule;
namespace op = localcloud::protocol::op;
namespace notice = localcloud::protocol::team_notice;

namespace {

// Starts a team request with the parts they share. The notification id travels inside the request
// because EventCall is given no other hint of which notice the call stands for, so each export
// must pair its operation with the matching notice constant.
Json::Value Request(const char* name, int notification_id, const char* tid) {
  Json::Value request(Json::objectValue);
  request["op"] = name;
  request["notification_id"] = notification_id;
  // A null id leaves the key out, which create and the two property updates rely on; a JSON string
  // must not be built from a null pointer. An empty id is still written as "".
  if (tid) request["tid"] = tid;
  return request;
}

// Anything other than a JSON object becomes null, so a request may carry a null "info" or "member"
// and is still sent.
Json::Value Object(const char* text) {
  Json::Value v;
  if (!localcloud::protocol::ParseJson(Str(text), &v) || !v.isObject()) return Json::Value();
  return v;
}

}  // namespace

extern "C" {

// Sets the standing receiver of team events, whereas the callbacks of the other exports belong to
// a single call. The user data is kept as a bare pointer, so it must stay valid for as long as
// events can arrive.
void VEL_CALL vel_team_reg_team_event_cb(const char* json_extension, vel_team_event_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_team_reg_team_event_cb");
  TeamModule::Get().RegEventCb({cb, user_data});
}

// The team has no id before the service creates it, so the request carries none and EventCall gets
// an empty one.
void VEL_CALL vel_team_create_team_async(const char* team_info, const char* ids, const char* invitation_postscript,
                                         const char* json_extension, vel_team_event_cb_func cb,
                                         const void* user_data) {
  Json::Value request = Request(op::kTeamCreate, notice::kCreated, nullptr);
  request["info"] = Object(team_info);
  // The list of accounts comes in as text and is turned into JSON by the same helper wherever an
  // export takes ids.
  request["ids"] = TeamModule::Ids(Str(ids));
  request["msg"] = Str(invitation_postscript);
  TeamModule::Get().EventCall(request, "", {cb, user_data});
}

// Here the team id goes out twice, as in most of the exports below: inside the request for the
// service, and as an argument for EventCall.
void VEL_CALL vel_team_invite_async(const char* tid, const char* ids, const char* invitation_postscript,
                                    const char* json_extension, vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamInvite, notice::kInvited, tid);
  request["ids"] = TeamModule::Ids(Str(ids));
  request["msg"] = Str(invitation_postscript);
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// Has no text for the removed accounts, unlike an invitation, so only the ids are added.
void VEL_CALL vel_team_kick_async(const char* tid, const char* ids, const char* json_extension,
                                  vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamKick, notice::kKicked, tid);
  request["ids"] = TeamModule::Ids(Str(ids));
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// Needs nothing beyond the team id, so the request is built in place.
void VEL_CALL vel_team_leave_async(const char* tid, const char* json_extension, vel_team_event_cb_func cb,
                                   const void* user_data) {
  TeamModule::Get().EventCall(Request(op::kTeamLeave, notice::kLeft, tid), Str(tid), {cb, user_data});
}

// Differs from leaving only in operation and notice: this one ends the team as a whole, so the two
// constants must not be swapped.
void VEL_CALL vel_team_dismiss_async(const char* tid, const char* json_extension, vel_team_event_cb_func cb,
                                     const void* user_data) {
  TeamModule::Get().EventCall(Request(op::kTeamDismiss, notice::kDismissed, tid), Str(tid), {cb, user_data});
}

// Passes on the caller's team record after cutting it down to what may be edited, so a caller can
// change a record it got from a query and hand it back whole.
void VEL_CALL vel_team_update_team_info_async(const char* tid, const char* team_info, const char* json_extension,
                                              vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamUpdateInfo, notice::kInfoUpdated, tid);
  request["info"] = Object(team_info);
  // The team id and the record's own keys that are not editable stay out.
  for (const char* key : {"tid", "type", "creator", "valid", "member_valid", "member_count", "create_timetag",
                          "update_timetag", "list_timetag", "level", "server_custom", "mute_all", "prop"}) {
    // Given {"tid":"5","name":"A","level":200}, only {"name":"A"} is left. Removing a missing key
    // does nothing, and jsoncpp also accepts the call on the null value that unreadable text
    // leaves. A new read-only key of the record has to be added to this list.
    request["info"].removeMember(key);
  }
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// The applicant's reason is sent as "msg", the key that also holds an invitation's text, while the
// rejections below send theirs as "reason".
void VEL_CALL vel_team_apply_join_async(const char* tid, const char* reason, const char* json_extension,
                                        vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamApply, notice::kApplied, tid);
  request["msg"] = Str(reason);
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// Answers an application made through vel_team_apply_join_async; the applicant goes under "accid".
void VEL_CALL vel_team_pass_join_apply_async(const char* tid, const char* applicant_id, const char* json_extension,
                                             vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamPassApply, notice::kApplyPassed, tid);
  request["accid"] = Str(applicant_id);
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// The counterpart of passing an application, with the same "accid" key and a reason in addition.
void VEL_CALL vel_team_reject_join_apply_async(const char* tid, const char* applicant_id, const char* reason,
                                               const char* json_extension, vel_team_event_cb_func cb,
                                               const void* user_data) {
  Json::Value request = Request(op::kTeamRejectApply, notice::kApplyRejected, tid);
  request["accid"] = Str(applicant_id);
  request["reason"] = Str(reason);
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// Takes a list, so several members can be promoted in one request with one callback.
void VEL_CALL vel_team_add_managers_async(const char* tid, const char* ids, const char* json_extension,
                                          vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamAddManagers, notice::kManagersAdded, tid);
  request["ids"] = TeamModule::Ids(Str(ids));
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// Mirrors adding managers, with the same fields; operation and notice alone tell the service which
// of the two is meant.
void VEL_CALL vel_team_remove_managers_async(const char* tid, const char* ids, const char* json_extension,
                                             vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamRemoveManagers, notice::kManagersRemoved, tid);
  request["ids"] = TeamModule::Ids(Str(ids));
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// With is_leave set, the request asks for two things at once: the new owner takes over and the
// present one leaves the team.
void VEL_CALL vel_team_transfer_team_async(const char* tid, const char* new_owner_id, bool is_leave,
                                           const char* json_extension, vel_team_event_cb_func cb,
                                           const void* user_data) {
  Json::Value request = Request(op::kTeamTransfer, notice::kOwnerTransferred, tid);
  request["accid"] = Str(new_owner_id);
  request["leave"] = is_leave;
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// The team is named inside the info text and not by an argument of its own, so the request has no
// top-level tid.
void VEL_CALL vel_team_update_my_property_async(const char* info, const char* json_extension,
                                                vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamUpdateMyProperty, notice::kMyPropertyUpdated, nullptr);
  request["member"] = Object(info);
  // Reads the id back out of the parsed member: {"tid":"77","nick":"B"} makes EventCall work on
  // team "77", while the service finds it under member.
  TeamModule::Get().EventCall(request, localcloud::protocol::GetString(request["member"], "tid"), {cb, user_data});
}

// Built like the update of one's own property; the member to rename must be named in the info
// text, because no argument carries the account.
void VEL_CALL vel_team_update_other_nick_async(const char* info, const char* json_extension,
                                               vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamUpdateOtherNick, notice::kOtherNickUpdated, nullptr);
  request["member"] = Object(info);
  TeamModule::Get().EventCall(request, localcloud::protocol::GetString(request["member"], "tid"), {cb, user_data});
}

// The inviter goes under "inviter", whereas replies to an application use "accid" for the other
// party; the two keys are not interchangeable.
void VEL_CALL vel_team_accept_invitation_async(const char* tid, const char* inviter_id, const char* json_extension,
                                               vel_team_event_cb_func cb, const void* user_data) {
  Json::Value request = Request(op::kTeamAcceptInvitation, notice::kInvitationAccepted, tid);
  request["inviter"] = Str(inviter_id);
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

void VEL_CALL vel_team_reject_invitation_async(const char* tid, const char* inviter_id, const char* reason,
                                               const char* json_extension, vel_team_event_cb_func cb,
                                               const void* user_data) {
  Json::Value request = Request(op::kTeamRejectInvitation, notice::kInvitationRejected, tid);
  request["inviter"] = Str(inviter_id);
  request["reason"] = Str(reason);
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

// The queries from here on have result callbacks of their own types, so they use dedicated
// TeamModule methods instead of EventCall.
void VEL_CALL vel_team_query_all_my_teams_info_async(const char* json_extension, vel_team_query_all_cb_func cb,
                                                     const void* user_data) {
  TeamModule::Get().QueryAll({cb, user_data});
}

void VEL_CALL vel_team_query_team_members_async(const char* tid, bool include_user_info, const char* json_extension,
                                                vel_team_members_cb_func cb, const void* user_data) {
  TeamModule::Get().QueryMembers(Str(tid), {cb, user_data});
}

void VEL_CALL vel_team_query_team_member_async(const char* tid, const char* accid, const char* json_extension,
                                               vel_team_member_cb_func cb, const void* user_data) {
  TeamModule::Get().QueryMember(Str(tid), Str(accid), {cb, user_data});
}

// The result is the return value and no callback is involved. HeapText makes a copy that outlives
// the call; the string's own buffer would be gone on return.
char* VEL_CALL vel_team_query_team_member_block(const char* tid, const char* accid) {
  return HeapText(TeamModule::Get().QueryMemberBlock(Str(tid), Str(accid)));
}

void VEL_CALL vel_team_query_team_info_async(const char* tid, const char* json_extension, vel_team_info_cb_func cb,
                                             const void* user_data) {
  TeamModule::Get().QueryInfo(Str(tid), {cb, user_data});
}

// Unlike vel_team_query_team_info_async, this one goes through EventCall and reports in the form
// of a team event with the info-queried notice, so its callback has the event type.
void VEL_CALL vel_team_query_team_info_online_async(const char* tid, const char* json_extension,
                                                    vel_team_event_cb_func cb, const void* user_data) {
  TeamModule::Get().EventCall(Request(op::kTeamQueryInfo, notice::kInfoQueried, tid), Str(tid), {cb, user_data});
}

// Serves for muting and unmuting alike. Both use the same operation and notice, and only the
// "mute" flag tells them apart.
void VEL_CALL vel_team_mute_member_async(const char* tid, const char* member_id, bool set_mute,
                                         const char* json_extension, vel_team_event_cb_func cb,
                                         const void* user_data) {
  Json::Value request = Request(op::kTeamMuteMember, notice::kMemberMuted, tid);
  request["accid"] = Str(member_id);
  request["mute"] = set_mute;
  TeamModule::Get().EventCall(request, Str(tid), {cb, user_data});
}

}  // extern "C"
