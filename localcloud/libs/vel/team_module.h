// The team side of "vel.dll": every team operation goes to the service over
// the signed-in client link and its result comes back as a team event; the
// service's team events for this account reach the registered callback.
// The member block query waits for the service on the calling thread.
#pragma once

#include <mutex>
#include <string>

#include <json/value.h>

#include "localcloud/libs/common/workers.h"
#include "localcloud/libs/include/localcloud/vel_team_api.h"
#include "localcloud/libs/vel/client_module.h"

namespace localcloud {

class TeamModule {
 public:
  static TeamModule& Get();

  void OnEvent(const Json::Value& event);
  void Cleanup();

  void RegEventCb(CallbackSlot<vel_team_event_cb_func> cb);
  // An operation answered with a team event; the team id is reported back
  // as given when the reply lacks one.
  void EventCall(Json::Value request, const std::string& tid, CallbackSlot<vel_team_event_cb_func> cb);
  void QueryAll(CallbackSlot<vel_team_query_all_cb_func> cb);
  void QueryMembers(const std::string& tid, CallbackSlot<vel_team_members_cb_func> cb);
  void QueryMember(const std::string& tid, const std::string& accid, CallbackSlot<vel_team_member_cb_func> cb);
  std::string QueryMemberBlock(const std::string& tid, const std::string& accid);
  void QueryInfo(const std::string& tid, CallbackSlot<vel_team_info_cb_func> cb);

  // An account list text into a JSON array (null when it is not an array).
  static Json::Value Ids(const std::string& text);

 private:
  void Request(Json::Value request, std::function<void(const Json::Value&)> on_reply);

  std::mutex mutex_;
  Workers workers_;
  CallbackSlot<vel_team_event_cb_func> event_cb_;
};

}  // namespace localcloud
