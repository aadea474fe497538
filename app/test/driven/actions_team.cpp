// Named actions of the team scenario tests, for what the client offers no
// user path to: creating an advanced team and applying to join one (no
// window of the client does these), opening the system-message list
// (nothing opens it), and reading the team as the client knows it.
//   team_create      {"name", "intro", "type", "members": [...], "join_mode",
//                    "be_invite_mode"}: creates a team as the user
//   team_created     the id of the last team created ({"tid": ""} before)
//   team_apply       {"tid"}: applies to join the team
//   team_open_events opens the system-message list
//   team_info        {"tid"}: the team as the client's team service knows it
#include <list>
#include <string>

#include "app/test/driven/actions_support.h"
#include "app/test/driven/client_agent.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/main/team_event_form.h"
#include "module/service/callback/team_callback.h"
#include "module/service/team_service.h"
#include "sdk/sdk_instance.h"
#include "sdk/team.h"

namespace app_test {
namespace {

std::string& LastCreated() {
  static std::string tid;
  return tid;
}

std::list<std::string> Strings(const Json::Value& list) {
  std::list<std::string> out;
  for (const Json::Value& item : list) out.push_back(item.asString());
  return out;
}

void __cdecl OnApplied(int code, int notification_id, const char* tid, const char* result, const char*,
                       const void*) {
  vel::TeamEvent event;
  vel::ParseTeamEvent(code, tid ? tid : "", notification_id, result ? result : "", event);
  OnTeamEventCallback(event);
}

AgentActionRegistration team_create("team_create", [](const Json::Value& args) {
  vel::TeamInfo info;
  info.SetName(args["name"].asString());
  info.SetIntro(args["intro"].asString());
  info.SetType(vel::VELTeamType(args["type"].asInt()));
  info.SetJoinMode(args["join_mode"].asInt());
  info.SetBeInviteMode(args["be_invite_mode"].asInt());
  LastCreated().clear();
  const bool sent = vel::Team::CreateTeamAsync(info, Strings(args["members"]), "", [](const vel::TeamEvent& event) {
    if (event.res_code == vel::kVELResSuccess) LastCreated() = event.team_id;
    OnTeamEventCallback(event);
  });
  return sent ? Json::Value(Json::objectValue) : Failure("not sent");
});

AgentActionRegistration team_created("team_created", [](const Json::Value&) {
  Json::Value reply;
  reply["tid"] = LastCreated();
  return reply;
});

AgentActionRegistration team_apply("team_apply", [](const Json::Value& args) {
  const std::string tid = args["tid"].asString();
  using ApplyFn = void(__cdecl*)(const char*, const char*, const char*, void(__cdecl*)(int, int, const char*,
                                                                                        const char*, const char*,
                                                                                        const void*),
                                 const void*);
  auto apply = reinterpret_cast<ApplyFn>(vel::VelSdkInstance()->GetFunction("vel_team_apply_join_async"));
  if (!apply || tid.empty()) return Failure("cannot apply");
  apply(tid.c_str(), "", "", &OnApplied, nullptr);
  return Json::Value(Json::objectValue);
});

AgentActionRegistration team_open_events("team_open_events", [](const Json::Value&) {
  vel_comp::TeamEventForm* form =
      vel_comp::WindowsManager::ShowOrActivate<vel_comp::TeamEventForm>(vel_comp::TeamEventForm::kClassName);
  return form ? Json::Value(Json::objectValue) : Failure("not opened");
});

AgentActionRegistration team_info("team_info", [](const Json::Value& args) {
  Json::Value reply;
  const std::string tid = args["tid"].asString();
  reply["cached"] = false;
  for (const vel::TeamInfo& team : vel_comp::TeamService::GetInstance()->GetCachedTeams()) {
    if (team.GetTeamID() != tid) continue;
    reply["cached"] = true;
    reply["team"] = team.json();
  }
  return reply;
});

}  // namespace
}  // namespace app_test
