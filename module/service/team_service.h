// The process-wide keeper of the signed-in user's teams: a cache of team
// records by team id, fed by the team-event and system-message handlers,
// the SDK's team data-sync, the all-teams query after sign-in and online
// queries of teams a window asks for; and nine observer lists through which
// every team change reaches the windows that show teams. Thread 0 only.
#ifndef MODULE_SERVICE_TEAM_SERVICE_H_
#define MODULE_SERVICE_TEAM_SERVICE_H_

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>

#include "base/callback/weak_callback.h"
#include "module/service/service_observers.h"
#include "sdk/data_sync.h"
#include "sdk/sdk_defines.h"
#include "sdk/team_records.h"

namespace vel_comp {

typedef std::function<void(const std::string& tid, const std::string& tname, vel::VELTeamType type)>
    OnTeamAdd;
typedef std::function<void(const std::string& tid)> OnTeamRemove;
typedef std::function<void(const std::string& tid, const vel::TeamMemberProperty& member)> OnTeamMemberAdd;
typedef std::function<void(const std::string& tid, const std::string& uid)> OnTeamMemberRemove;
// |tid_uid| is the team id, "#" and the account id; |team_card| the member's
// name in the team (the user name when the team card is empty).
typedef std::function<void(const std::string& tid_uid, const std::string& team_card)> OnTeamMemberChange;
typedef std::function<void(const vel::TeamInfo& team_info)> OnTeamInfoChange;
typedef std::function<void(const std::string& tid, const std::string& uid, bool admin)> OnTeamAdminSet;
typedef std::function<void(const std::string& tid, const std::string& uid)> OnTeamOwnerChange;
typedef std::function<void(const std::string& tid, const std::string& uid, bool set_mute)> OnMuteMember;

class TeamService : public vbase::SupportWeakCallback {
 public:
  static TeamService* GetInstance();
  ~TeamService() override;

  UnregisterCallback RegAddTeam(const OnTeamAdd& callback);
  UnregisterCallback RegRemoveTeam(const OnTeamRemove& callback);
  UnregisterCallback RegAddTeamMember(const OnTeamMemberAdd& callback);
  UnregisterCallback RegRemoveTeamMember(const OnTeamMemberRemove& callback);
  UnregisterCallback RegChangeTeamMember(const OnTeamMemberChange& callback);
  UnregisterCallback RegChangeTeamInfo(const OnTeamInfoChange& callback);
  UnregisterCallback RegChangeTeamAdmin(const OnTeamAdminSet& callback);
  UnregisterCallback RegSetTeamOwner(const OnTeamOwnerChange& callback);
  UnregisterCallback RegMuteTeamMember(const OnMuteMember& callback);

  // Dispatch: each tells its observers (and keeps the cache) at once.
  // Caches the team; announces it only when it and the membership are valid.
  void InvokeAddTeam(const std::string& tid, const vel::TeamInfo& team_info);
  void InvokeRemoveTeam(const std::string& tid);
  void InvokeChangeTeamInfo(const vel::TeamInfo& team_info);
  void InvokeAddTeamMember(const std::string& tid, const vel::TeamMemberProperty& member);
  // The logged-in account leaving a team also drops the team from the cache.
  void InvokeRemoveTeamMember(const std::string& tid, const std::string& uid);
  void InvokeChangeTeamMember(const std::string& tid, const std::string& uid, const std::string& team_card);
  void InvokeChangeTeamAdmin(const std::string& tid, const std::string& uid, bool admin);
  void InvokeSetTeamOwner(const std::string& tid, const std::string& uid);
  void InvokeMuteTeamMember(const std::string& tid, const std::string& uid, bool set_mute);

  // Queries. An uncached team's name is its id, and its record is fetched.
  std::wstring GetTeamName(const std::string& tid);
  // True with the cached team's icon URL (possibly empty); false, fetching
  // the team, when it is not cached.
  bool GetTeamIcon(const std::string& tid, std::string& icon);
  // -1 when the team is not cached (nothing is fetched).
  int GetTeamType(const std::string& tid);
  // Every cached team, in team-id order.
  std::list<vel::TeamInfo> GetCachedTeams();

  // Loading. Asks for all the user's teams (after each sign-in).
  void QueryAllTeamInfo();
  // Starts one online query of |tid| unless one is under way.
  void QueryTeamInfoOnline(const std::string& tid);
  // Merges one team into the cache, announcing a new or renamed team.
  void UpdateTeamInfo(const std::string& tid, const vel::TeamInfo& team_info);
  // The SDK's data-sync completion; only team information (type 3) counts.
  void OnTeamDataSync(vel::VELDataSyncType sync_type, vel::VELDataSyncStatus status, const std::string& json_text);

 private:
  TeamService() = default;

  void OnQueryAllMyTeams(int team_count, const std::list<vel::TeamInfo>& teams);
  void OnQueryTeamInfoOnline(const std::string& tid, const vel::TeamEvent& event);

  ObserverTable<OnTeamAdd> add_team_observers_;
  ObserverTable<OnTeamRemove> remove_team_observers_;
  ObserverTable<OnTeamMemberAdd> add_member_observers_;
  ObserverTable<OnTeamMemberRemove> remove_member_observers_;
  ObserverTable<OnTeamMemberChange> change_member_observers_;
  ObserverTable<OnTeamInfoChange> change_team_info_observers_;
  ObserverTable<OnTeamAdminSet> admin_observers_;
  ObserverTable<OnTeamOwnerChange> owner_observers_;
  ObserverTable<OnMuteMember> mute_member_observers_;

  std::map<std::string, vel::TeamInfo> teams_;
  std::set<std::string> querying_online_;
};

}  // namespace vel_comp

#endif  // MODULE_SERVICE_TEAM_SERVICE_H_
