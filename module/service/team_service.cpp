/*
 * Holds one merged record per team id in teams_ and passes team changes on to the observer lists.
 * A name or icon lookup of an uncached team starts a two-step query, online first and then the
 * SDK's own record, and the answer ends in UpdateTeamInfo, as do data-sync records. The all-teams
 * answer goes through OnQueryAllMyTeams instead. Records from the asynchronous queries are posted
 * to kThreadUI before they touch teams_. querying_online_ marks ids whose query is under way, so
 * each way such a query can end has to take the id out again.
 */
#include "module/service/team_service.h"

#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "module/service/photo_service.h"
#include "module/service/user_service.h"
#include "sdk/json_util.h"
#include "sdk/team.h"

namespace vel_comp {

namespace {

// Only the number 1 counts as set; 0 or 2 under |key| reads as not set.
bool IsFlagSet(const vel::TeamInfo& team, const char* key) {
  return vel::JsonAsUInt32(vel::JsonMember(team.json(), key)) == 1;
}

}  // namespace

// The static is built on the first call and shared by later callers, so the cache and the observer
// lists last until the process exits.
TeamService* TeamService::GetInstance() {
  static TeamService instance;
  return &instance;
}

TeamService::~TeamService() = default;

// The Reg methods all work this way: one helper puts |callback| in the list for that event, and
// the returned UnregisterCallback is the caller's handle for taking it out again.
UnregisterCallback TeamService::RegAddTeam(const OnTeamAdd& callback) {
  return RegisterObserver(this, &add_team_observers_, callback);
}

UnregisterCallback TeamService::RegRemoveTeam(const OnTeamRemove& callback) {
  return RegisterObserver(this, &remove_team_observers_, callback);
}

UnregisterCallback TeamService::RegAddTeamMember(const OnTeamMemberAdd& callback) {
  return RegisterObserver(this, &add_member_observers_, callback);
}

UnregisterCallback TeamService::RegRemoveTeamMember(const OnTeamMemberRemove& callback) {
  return RegisterObserver(this, &remove_member_observers_, callback);
}

UnregisterCallback TeamService::RegChangeTeamMember(const OnTeamMemberChange& callback) {
  return RegisterObserver(this, &change_member_observers_, callback);
}

UnregisterCallback TeamService::RegChangeTeamInfo(const OnTeamInfoChange& callback) {
  return RegisterObserver(this, &change_team_info_observers_, callback);
}

UnregisterCallback TeamService::RegChangeTeamAdmin(const OnTeamAdminSet& callback) {
  return RegisterObserver(this, &admin_observers_, callback);
}

UnregisterCallback TeamService::RegSetTeamOwner(const OnTeamOwnerChange& callback) {
  return RegisterObserver(this, &owner_observers_, callback);
}

UnregisterCallback TeamService::RegMuteTeamMember(const OnMuteMember& callback) {
  return RegisterObserver(this, &mute_member_observers_, callback);
}

void TeamService::InvokeAddTeam(const std::string& tid, const vel::TeamInfo& team_info) {
  VLOG_APP(L"InvokeAddTeam: tid={0} ") << tid;
  // operator[] creates the record when the id is new, and Update merges into it. This comes before
  // the announcement so that an observer calling GetTeamName finds the team instead of starting a
  // query.
  teams_[tid].Update(team_info);
  // The flags are read from the record passed in, not from the merged one. With valid 1 and
  // member_valid 0 the team is cached but nobody is told.
  if (IsFlagSet(team_info, "valid") && IsFlagSet(team_info, "member_valid"))
    add_team_observers_.Notify(tid, team_info.GetName(), team_info.GetType());
}

void TeamService::InvokeRemoveTeam(const std::string& tid) {
  VLOG_APP(L"InvokeRemoveTeam: tid={0} ") << tid;
  // Erased first, so an observer that calls GetCachedTeams no longer gets the team. An id that is
  // not cached erases nothing, yet the observers are still told.
  teams_.erase(tid);
  remove_team_observers_.Notify(tid);
}

// Leaves teams_ alone: OnQueryAllMyTeams and UpdateTeamInfo, which call this, merge the record
// themselves.
void TeamService::InvokeChangeTeamInfo(const vel::TeamInfo& team_info) {
  change_team_info_observers_.Notify(team_info);
}

void TeamService::InvokeAddTeamMember(const std::string& tid, const vel::TeamMemberProperty& member) {
  VLOG_APP(L"invoke add: tid={0} uid={1}") << tid << member.GetAccountID();
  add_member_observers_.Notify(tid, member);
}

void TeamService::InvokeRemoveTeamMember(const std::string& tid, const std::string& uid) {
  VLOG_APP(L"invoke remove: tid={0} uid={1}") << tid << uid;
  // Another member's removal keeps the record, since the team still belongs to the current
  // account. The observers are told in both cases.
  if (LoginSession::GetInstance()->IsCurrentAccount(uid))
    teams_.erase(tid);
  remove_member_observers_.Notify(tid, uid);
}

void TeamService::InvokeChangeTeamMember(const std::string& tid, const std::string& uid,
                                         const std::string& team_card) {
  VLOG_APP(L"invoke change: tid={0} uid={1} team_card={2}") << tid << uid << team_card;
  std::string name = team_card;
  // The user name is looked up only when someone will receive it; with no observers the lookup
  // would be wasted.
  if (name.empty() && !change_member_observers_.empty())
    name = vbase::UTF16ToUTF8(UserService::GetInstance()->GetUserName(uid, true));
  // Team "t1" and account "u1" arrive as the single key "t1#u1".
  change_member_observers_.Notify(tid + "#" + uid, name);
}

void TeamService::InvokeChangeTeamAdmin(const std::string& tid, const std::string& uid, bool admin) {
  VLOG_APP(L"invoke admin: tid={0} uid={1} admin={2}") << tid << uid << int64_t(admin ? 1 : 0);
  admin_observers_.Notify(tid, uid, admin);
}

void TeamService::InvokeSetTeamOwner(const std::string& tid, const std::string& uid) {
  VLOG_APP(L"invoke set team owner: tid={0} uid={1}") << tid << uid;
  owner_observers_.Notify(tid, uid);
}

void TeamService::InvokeMuteTeamMember(const std::string& tid, const std::string& uid, bool set_mute) {
  VLOG_APP(L"invoke mute member: tid={0} uid={1} set_mute={2}") << tid << uid << int64_t(set_mute ? 1 : 0);
  mute_member_observers_.Notify(tid, uid, set_mute);
}

std::wstring TeamService::GetTeamName(const std::string& tid) {
  // The lookups use find, because operator[] would insert an empty record and the team would then
  // pass for cached and never be queried.
  auto it = teams_.find(tid);
  if (it == teams_.end()) {
    // The caller gets the id at once. The real name comes later, through UpdateTeamInfo and, for a
    // valid team, the add-team observers.
    QueryTeamInfoOnline(tid);
    return vbase::UTF8ToUTF16(tid);
  }
  // A record can be cached without a name; the id stands in for it and no new query is started.
  const std::string name = it->second.GetName();
  return vbase::UTF8ToUTF16(name.empty() ? tid : name);
}

bool TeamService::GetTeamIcon(const std::string& tid, std::string& icon) {
  auto it = teams_.find(tid);
  if (it == teams_.end()) {
    // |icon| keeps whatever the caller had in it when the result is false.
    QueryTeamInfoOnline(tid);
    return false;
  }
  icon = it->second.GetIcon();
  return true;
}

int TeamService::GetTeamType(const std::string& tid) {
  auto it = teams_.find(tid);
  if (it == teams_.end())
    return -1;
  return static_cast<int>(it->second.GetType());
}

std::list<vel::TeamInfo> TeamService::GetCachedTeams() {
  std::list<vel::TeamInfo> teams;
  for (const auto& entry : teams_)
    teams.push_back(entry.second);
  return teams;
}

void TeamService::QueryAllTeamInfo() {
  vel::Team::QueryAllMyTeamsInfoAsync(ToWeakCallback([this](int team_count, const std::list<vel::TeamInfo>& teams) {
    // The list is captured by value because the reference is only good during the SDK's callback,
    // while the task runs later. Both hops are wrapped with ToWeakCallback, as the service could
    // go away before either one runs.
    vbase::ThreadManager::PostTask(
        kThreadUI, ToWeakCallback([this, team_count, teams]() { OnQueryAllMyTeams(team_count, teams); }));
  }));
}

// Merges and never erases: a cached team missing from |teams| stays. Teams new to the cache are
// announced here as changed, not as added.
void TeamService::OnQueryAllMyTeams(int /*team_count*/, const std::list<vel::TeamInfo>& teams) {
  for (const vel::TeamInfo& team : teams) {
    // An empty id would put a record under the empty key.
    if (team.GetTeamID().empty())
      continue;
    teams_[team.GetTeamID()].Update(team);
    if (!team.GetName().empty())
      InvokeChangeTeamInfo(team);
    if (!team.GetIcon().empty())
      PhotoService::GetInstance()->DownloadTeamIcon(team);
  }
}

void TeamService::QueryTeamInfoOnline(const std::string& tid) {
  // Windows may ask for the same name many times before the answer comes; the set turns those
  // calls into one query.
  if (tid.empty() || querying_online_.count(tid) != 0)
    return;
  // Marked before the call. If the mark came after it, a reply that got in first would erase
  // nothing and the id would stay blocked.
  querying_online_.insert(tid);
  const bool started = vel::Team::QueryTeamInfoOnlineAsync(
      tid, ToWeakCallback([this, tid](const vel::TeamEvent& event) { OnQueryTeamInfoOnline(tid, event); }));
  // A query that did not start brings no reply to clear the mark.
  if (!started)
    querying_online_.erase(tid);
}

void TeamService::OnQueryTeamInfoOnline(const std::string& tid, const vel::TeamEvent& event) {
  // A failed query must not block later lookups of the team for good.
  if (event.res_code != vel::kVELResSuccess) {
    querying_online_.erase(tid);
    return;
  }
  // The event's id is used for the second query, but the mark is cleared under |tid|, the id it
  // was set with.
  const std::string team_id = event.team_id.empty() ? tid : event.team_id;
  const bool started = vel::Team::QueryTeamInfoAsync(
      team_id, ToWeakCallback([this, tid](const std::string& /*tid*/, const vel::TeamInfo& team_info) {
        vbase::ThreadManager::PostTask(kThreadUI, ToWeakCallback([this, tid, team_info]() {
                                         // A record the local store could not give holds no team.
                                         if (team_info.GetTeamID().empty())
                                           querying_online_.erase(tid);
                                         else
                                           UpdateTeamInfo(tid, team_info);
                                       }));
      }));
  if (!started)
    querying_online_.erase(tid);
}

// An unknown team goes through InvokeAddTeam. A known one counts as changed only if the record
// carries a name, and its picture is fetched only if it carries an icon URL.
void TeamService::UpdateTeamInfo(const std::string& tid, const vel::TeamInfo& team_info) {
  auto it = teams_.find(tid);
  if (it == teams_.end()) {
    InvokeAddTeam(tid, team_info);
  } else {
    if (!team_info.GetName().empty())
      InvokeChangeTeamInfo(team_info);
    if (!team_info.GetIcon().empty())
      PhotoService::GetInstance()->DownloadTeamIcon(team_info);
  }
  teams_[tid].Update(team_info);
  // Data-sync records come through here too; for an id without a mark this does nothing.
  querying_online_.erase(tid);
}

void TeamService::OnTeamDataSync(vel::VELDataSyncType sync_type, vel::VELDataSyncStatus /*status*/,
                                 const std::string& json_text) {
  // Other sync types carry no team records, so their text is not parsed.
  if (sync_type != vel::kVELDataSyncTypeTeamInfo)
    return;
  std::list<vel::TeamInfo> teams;
  vel::ParseTeamInfoList(json_text, teams);
  for (const vel::TeamInfo& team : teams) {
    if (!team.GetTeamID().empty())
      UpdateTeamInfo(team.GetTeamID(), team);
  }
}

}  // namespace vel_comp
