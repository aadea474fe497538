// The team module of vel.dll. Every asynchronous wrapper returns false,
// calling nothing, when a required argument is empty; results reach the
// caller on the UI thread (thread 0).
#ifndef SDK_TEAM_H_
#define SDK_TEAM_H_

#include <functional>
#include <list>
#include <string>

#include "sdk/team_records.h"

namespace vel {

// Static functions only, with no state in the class. A true result means that the required
// arguments were present and the call was made, not that the operation succeeded: that is told
// later by the callback, for team events in res_code.
class Team {
 public:
  // Used for the standing registration and for single operations alike. The notification id
  // decides which further fields of the event are filled, so look at it before reading ids, opt or
  // the records.
  typedef std::function<void(const TeamEvent&)> TeamEventCallback;
  // |team_count| is the SDK's own number and is not derived from the list, which is empty when the
  // answer could not be read.
  typedef std::function<void(int team_count, const std::list<TeamInfo>&)>
      QueryAllMyTeamsInfoCallback;
  // |tid| tells which team the answer belongs to when several queries are under way. The count
  // again comes from the SDK, so loop over the list rather than up to the count.
  typedef std::function<void(const std::string& tid, int member_count,
                             const std::list<TeamMemberProperty>&)>
      QueryTeamMembersCallback;
  // Gets no ids besides those in the record, so a caller with several queries under way should
  // capture what it asked for.
  typedef std::function<void(const TeamMemberProperty&)> QueryTeamMemberCallback;
  // The id is given separately and does not depend on the record having been read.
  typedef std::function<void(const std::string& tid, const TeamInfo&)> QueryTeamInfoCallback;

  // The callback stays in use for event after event, while those given to the asynchronous
  // functions below are used for one answer.
  static void RegTeamEventCb(const TeamEventCallback& callback,
                             const std::string& json_extension = "");
  // False when the team's type is 0 and |ids| is empty.
  static bool CreateTeamAsync(const TeamInfo& team_info, const std::list<std::string>& ids,
                              const std::string& invitation_postscript,
                              const TeamEventCallback& callback,
                              const std::string& json_extension = "");
  // |ids| needs at least one entry, but the entries themselves are not checked. An empty
  // postscript is accepted.
  static bool InviteAsync(const std::string& tid, const std::list<std::string>& ids,
                          const std::string& invitation_postscript,
                          const TeamEventCallback& callback,
                          const std::string& json_extension = "");
  static bool KickAsync(const std::string& tid, const std::list<std::string>& ids,
                        const TeamEventCallback& callback, const std::string& json_extension = "");
  static bool LeaveAsync(const std::string& tid, const TeamEventCallback& callback,
                         const std::string& json_extension = "");
  static bool DismissAsync(const std::string& tid, const TeamEventCallback& callback,
                           const std::string& json_extension = "");
  // False also when the record has no "tid".
  static bool UpdateTeamInfoAsync(const std::string& tid, const TeamInfo& team_info,
                                  const TeamEventCallback& callback,
                                  const std::string& json_extension = "");
  static bool PassJoinApplyAsync(const std::string& tid, const std::string& applicant_id,
                                 const TeamEventCallback& callback,
                                 const std::string& json_extension = "");
  // |reason| may be empty; both ids may not.
  static bool RejectJoinApplyAsync(const std::string& tid, const std::string& applicant_id,
                                   const std::string& reason, const TeamEventCallback& callback,
                                   const std::string& json_extension = "");
  static bool AddManagersAsync(const std::string& tid, const std::list<std::string>& ids,
                               const TeamEventCallback& callback,
                               const std::string& json_extension = "");
  static bool RemoveManagersAsync(const std::string& tid, const std::list<std::string>& ids,
                                  const TeamEventCallback& callback,
                                  const std::string& json_extension = "");
  static bool TransferTeamAsync(const std::string& tid, const std::string& new_owner_id,
                                const TeamEventCallback& callback,
                                const std::string& json_extension = "");
  // Needs a team id in |prop|, which replaces the usual |tid| argument.
  static bool UpdateMyPropertyAsync(const TeamMemberProperty& prop,
                                    const TeamEventCallback& callback,
                                    const std::string& json_extension = "");
  // Needs both the team id and the account id in |prop|, because it changes another member's
  // entry.
  static bool UpdateOtherNickAsync(const TeamMemberProperty& prop,
                                   const TeamEventCallback& callback,
                                   const std::string& json_extension = "");
  static bool AcceptInvitationAsync(const std::string& tid, const std::string& inviter_id,
                                    const TeamEventCallback& callback,
                                    const std::string& json_extension = "");
  // |reason| may be empty, as in RejectJoinApplyAsync.
  static bool RejectInvitationAsync(const std::string& tid, const std::string& inviter_id,
                                    const std::string& reason, const TeamEventCallback& callback,
                                    const std::string& json_extension = "");
  // Returns nothing, as there is no argument that could be refused.
  static void QueryAllMyTeamsInfoAsync(const QueryAllMyTeamsInfoCallback& callback,
                                       const std::string& json_extension = "");
  // User information is always requested along with the members.
  static bool QueryTeamMembersAsync(const std::string& tid,
                                    const QueryTeamMembersCallback& callback,
                                    const std::string& json_extension = "");
  static bool QueryTeamMemberAsync(const std::string& tid, const std::string& id,
                                   const QueryTeamMemberCallback& callback,
                                   const std::string& json_extension = "");
  // Synchronous; a record without keys when the SDK's answer cannot be read.
  static TeamMemberProperty QueryTeamMemberBlock(const std::string& tid, const std::string& id);
  // Answers with the team id and a TeamInfo. QueryTeamInfoOnlineAsync answers with a TeamEvent
  // instead, so the two callbacks are not interchangeable.
  static bool QueryTeamInfoAsync(const std::string& tid, const QueryTeamInfoCallback& callback,
                                 const std::string& json_extension = "");
  static bool QueryTeamInfoOnlineAsync(const std::string& tid, const TeamEventCallback& callback,
                                       const std::string& json_extension = "");
  // True for |set_mute| mutes the member, false lifts the mute.
  static bool MuteMemberAsync(const std::string& tid, const std::string& member_id,
                              bool set_mute, const TeamEventCallback& callback,
                              const std::string& json_extension = "");
};

}  // namespace vel

#endif  // SDK_TEAM_H_
