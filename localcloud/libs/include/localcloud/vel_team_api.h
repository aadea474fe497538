/* The team C functions of "vel.dll". Account lists are JSON arrays of
 * account ids; team and member records are JSON objects. Callbacks arrive on
 * the library's own threads. */
#ifndef LOCALCLOUD_VEL_TEAM_API_H_
#define LOCALCLOUD_VEL_TEAM_API_H_

#include "localcloud/libs/include/localcloud/vel_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// One signature serves the event registration, every request here that changes a team and the
// online info lookup, so a handler shared between them has to tell them apart by notification_id
// and by the user_data it was registered with. The pointer is untyped and comes back on another
// thread: what it points to must still exist when the callback runs, and state shared with the
// caller's threads needs a lock.
typedef void(VEL_CALL* vel_team_event_cb_func)(int res_code, int notification_id, const char* tid,
                                                 const char* result, const char* json_extension,
                                                 const void* user_data);
// No result code is passed here, only the count and the JSON, so a handler has no separate
// argument to tell a failed query from an empty list.
typedef void(VEL_CALL* vel_team_query_all_cb_func)(int team_count, const char* result, const char* json_extension,
                                                     const void* user_data);
// include_user_info arrives next to the result, so one handler can serve both kinds of member
// query and know which form of records it is parsing.
typedef void(VEL_CALL* vel_team_members_cb_func)(const char* tid, int member_count, bool include_user_info,
                                                   const char* result, const char* json_extension,
                                                   const void* user_data);
// Both ids are passed along with the record, which lets a handler match the answer to its query
// when several are running at once.
typedef void(VEL_CALL* vel_team_member_cb_func)(const char* tid, const char* accid, const char* result,
                                                  const char* json_extension, const void* user_data);
// Differs from the event callback in having neither a result code nor a notification id, so a
// handler for one can't be passed for the other.
typedef void(VEL_CALL* vel_team_info_cb_func)(const char* tid, const char* result, const char* json_extension,
                                                const void* user_data);

// Takes no team id: a single registration covers events of different teams, and the handler reads
// the team from its tid argument.
VEL_CLIENT_API void VEL_CALL vel_team_reg_team_event_cb(const char* json_extension, vel_team_event_cb_func cb,
                                                        const void* user_data);
// There is no tid parameter because the team doesn't exist yet; the callback's tid argument is
// where an id can reach the caller. team_info is one JSON object while ids is a JSON array, and
// swapping the two still compiles.
VEL_CLIENT_API void VEL_CALL vel_team_create_team_async(const char* team_info, const char* ids,
                                                        const char* invitation_postscript,
                                                        const char* json_extension, vel_team_event_cb_func cb,
                                                        const void* user_data);
// A single account still has to be wrapped in an array: inviting alice means passing ["alice"],
// not alice.
VEL_CLIENT_API void VEL_CALL vel_team_invite_async(const char* tid, const char* ids,
                                                   const char* invitation_postscript, const char* json_extension,
                                                   vel_team_event_cb_func cb, const void* user_data);
// Takes an id array, unlike leaving, which names no account because it concerns the caller alone.
VEL_CLIENT_API void VEL_CALL vel_team_kick_async(const char* tid, const char* ids, const char* json_extension,
                                                 vel_team_event_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_team_leave_async(const char* tid, const char* json_extension,
                                                  vel_team_event_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_team_dismiss_async(const char* tid, const char* json_extension,
                                                    vel_team_event_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_team_update_team_info_async(const char* tid, const char* team_info,
                                                             const char* json_extension, vel_team_event_cb_func cb,
                                                             const void* user_data);
// The other side answers with the pass or reject call below, giving this caller's account as
// applicant_id.
VEL_CLIENT_API void VEL_CALL vel_team_apply_join_async(const char* tid, const char* reason,
                                                       const char* json_extension, vel_team_event_cb_func cb,
                                                       const void* user_data);
// applicant_id is one plain account id, not a JSON array as in the calls that take ids.
VEL_CLIENT_API void VEL_CALL vel_team_pass_join_apply_async(const char* tid, const char* applicant_id,
                                                            const char* json_extension, vel_team_event_cb_func cb,
                                                            const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_team_reject_join_apply_async(const char* tid, const char* applicant_id,
                                                              const char* reason, const char* json_extension,
                                                              vel_team_event_cb_func cb, const void* user_data);
// Uses the same argument list as the removal below, so exchanging the two function names compiles
// without a warning.
VEL_CLIENT_API void VEL_CALL vel_team_add_managers_async(const char* tid, const char* ids, const char* json_extension,
                                                         vel_team_event_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_team_remove_managers_async(const char* tid, const char* ids,
                                                            const char* json_extension, vel_team_event_cb_func cb,
                                                            const void* user_data);
// is_leave folds a second step into the transfer: with true the old owner also leaves the team,
// with false they stay in it.
VEL_CLIENT_API void VEL_CALL vel_team_transfer_team_async(const char* tid, const char* new_owner_id, bool is_leave,
                                                          const char* json_extension, vel_team_event_cb_func cb,
                                                          const void* user_data);
// With no tid parameter, the team concerned has to be named inside the JSON.
VEL_CLIENT_API void VEL_CALL vel_team_update_my_property_async(const char* info, const char* json_extension,
                                                               vel_team_event_cb_func cb, const void* user_data);
// As above, the JSON must identify the team, and here also the member whose record changes.
VEL_CLIENT_API void VEL_CALL vel_team_update_other_nick_async(const char* info, const char* json_extension,
                                                              vel_team_event_cb_func cb, const void* user_data);
// inviter_id is needed besides tid, since more than one member may have invited the same account
// to a team.
VEL_CLIENT_API void VEL_CALL vel_team_accept_invitation_async(const char* tid, const char* inviter_id,
                                                              const char* json_extension, vel_team_event_cb_func cb,
                                                              const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_team_reject_invitation_async(const char* tid, const char* inviter_id,
                                                              const char* reason, const char* json_extension,
                                                              vel_team_event_cb_func cb, const void* user_data);
// The answer comes through its own callback type with a team count, so the general event handler
// doesn't fit here.
VEL_CLIENT_API void VEL_CALL vel_team_query_all_my_teams_info_async(const char* json_extension,
                                                                    vel_team_query_all_cb_func cb,
                                                                    const void* user_data);
// The flag chosen here is the one the callback receives as include_user_info.
VEL_CLIENT_API void VEL_CALL vel_team_query_team_members_async(const char* tid, bool include_user_info,
                                                               const char* json_extension,
                                                               vel_team_members_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_team_query_team_member_async(const char* tid, const char* accid,
                                                              const char* json_extension,
                                                              vel_team_member_cb_func cb, const void* user_data);
// Hands the record back as the return value, so it has no callback or user_data; the calling
// thread waits for the result, which matters on a UI thread.
VEL_CLIENT_API char* VEL_CALL vel_team_query_team_member_block(const char* tid, const char* accid);
VEL_CLIENT_API void VEL_CALL vel_team_query_team_info_async(const char* tid, const char* json_extension,
                                                            vel_team_info_cb_func cb, const void* user_data);
// Reports through the event callback rather than the info callback used just above, so its handler
// gets a result code and can detect failure.
VEL_CLIENT_API void VEL_CALL vel_team_query_team_info_online_async(const char* tid, const char* json_extension,
                                                                   vel_team_event_cb_func cb, const void* user_data);
// One call sets and clears the state: true mutes the member, false lifts the mute.
VEL_CLIENT_API void VEL_CALL vel_team_mute_member_async(const char* tid, const char* member_id, bool set_mute,
                                                        const char* json_extension, vel_team_event_cb_func cb,
                                                        const void* user_data);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_TEAM_API_H_
