// The SDK's data-sync completion, registered at start-up: the team list
// goes to the team service, other kinds of data are not kept here.
#ifndef MODULE_SERVICE_CALLBACK_DATA_SYNC_CALLBACK_H_
#define MODULE_SERVICE_CALLBACK_DATA_SYNC_CALLBACK_H_

#include <string>

#include "sdk/data_sync.h"

namespace vel_comp {

void OnDataSyncCompleteCallback(vel::VELDataSyncType sync_type, vel::VELDataSyncStatus status,
                                const std::string& info);

}  // namespace vel_comp

#endif  // MODULE_SERVICE_CALLBACK_DATA_SYNC_CALLBACK_H_
