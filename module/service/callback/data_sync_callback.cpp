/*
 * Filters the SDK's data-sync completions by kind: a team-info sync goes to the team service, and
 * any other kind returns at once.
 */
#include "module/service/callback/data_sync_callback.h"

#include "module/service/team_service.h"

namespace vel_comp {

void OnDataSyncCompleteCallback(vel::VELDataSyncType sync_type, vel::VELDataSyncStatus /*status*/,
                                const std::string& info) {
  if (sync_type != vel::kVELDataSyncTypeTeamInfo)
    return;
  TeamService::GetInstance()->OnTeamDataSync(sync_type, vel::VELDataSyncStatus(0), info);
}

}  // namespace vel_comp
