// `velcloud [--config FILE] revoke ACCOUNT`: a school ends an account's
// tokens and chat-room entry tickets and closes its live links. The command
// leaves a request in the data folder (`<data>/revoke/<account in hex>`);
// the running service, the database's only writer, looks for requests every
// second, carries them out and answers each (`.result`), which the command
// waits for. A request made while the service is stopped is carried out at
// its next start. The account may sign in again with its password: to shut
// it out, change that in the seed first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "localcloud/service/service_config.h"

namespace localcloud {

// Takes "revoke ACCOUNT" out of a command line when it is there (where a
// switch could stand). True with the account when it was.
bool TakeRevokeCommand(std::vector<std::string>* args, std::string* accid);

// The command against the data folder of |config|; the exit status. Run as
// root, it acts as the owner of the data folder, so that what it leaves
// there stays the service's to remove.
int RunRevokeCommand(const ServiceConfig& config, const std::string& accid, int wait_seconds = 10);

// The service's side: carries out the waiting requests (at most a thousand
// a call) through |revoke|, which answers whether the account exists.
void TakeRevocationRequests(const std::string& data_dir, const std::function<bool(const std::string&)>& revoke);

}  // namespace localcloud
