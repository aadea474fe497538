// Named actions of the team scenario tests, for what the client offers no
// user path to yet: creating a team and applying to join one (no window of
// the client does either), opening the team windows that the chat's header
// and tool bar will open, and answering the contact selection of "invite"
// until that window exists.
//   team_create      {"name", "intro", "type", "members": [...], "join_mode",
//                    "be_invite_mode"}: creates a team as the user
//   team_created     the id of the last team created ({"tid": ""} before)
//   team_apply       {"tid"}: applies to join the team
//   team_open_info   {"tid"}: opens the team's information window
//   team_open_broad  {"tid"}: opens the team's announcement editor
//   team_open_custom {"id", "type", "name"}: opens the custom notification
//                    composer for a one-to-one (type 0) or team (1) session
//   team_open_events opens the system-message list
//   team_invitees    {"accounts": [...]}: what the contact selection picks
//                    from now on when "invite" is clicked
//   team_info        {"tid"}: the team as the client's team service knows it
#include <list>
#include <string>

#include "app/test/driven/actions_support.h"
#include "app/test/driven/client_agent.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/broad/broad_form.h"
#include "gui/main/team_event_form.h"
#include "gui/session/custom_msg_form.h"
#include "gui/team_info/team_info_form.h"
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

std::list<std::string>& Invitees() {
  static std::list<std::string> accounts;
  return accounts;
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

AgentActionRegistration team_open_info("team_open_info", [](const Json::Value& args) {
  const bool sent = vel::Team::QueryTeamInfoAsync(args["tid"].asString(),
                                                  [](const std::string&, const vel::TeamInfo& info) {
                                                    vel_comp::TeamInfoForm::ShowTeamInfoForm(info);
                                                  });
  return sent ? Json::Value(Json::objectValue) : Failure("no team");
});

AgentActionRegistration team_open_broad("team_open_broad", [](const Json::Value& args) {
  return vel_comp::BroadForm::ShowBroadForm(args["tid"].asString()) ? Json::Value(Json::objectValue)
                                                                     : Failure("not opened");
});

AgentActionRegistration team_open_custom("team_open_custom", [](const Json::Value& args) {
  return vel_comp::CustomMsgForm::ShowCustomMsgForm(args["id"].asString(), args["type"].asInt(),
                                                    vbase::UTF8ToUTF16(args["name"].asString()))
             ? Json::Value(Json::objectValue)
             : Failure("not opened");
});

AgentActionRegistration team_open_events("team_open_events", [](const Json::Value&) {
  vel_comp::TeamEventForm* form =
      vel_comp::WindowsManager::ShowOrActivate<vel_comp::TeamEventForm>(vel_comp::TeamEventForm::kClassName);
  return form ? Json::Value(Json::objectValue) : Failure("not opened");
});

AgentActionRegistration team_invitees("team_invitees", [](const Json::Value& args) {
  Invitees() = Strings(args["accounts"]);
  vel_comp::SetInviteeChooser([](const std::string&, const std::list<std::string>&,
                                 const vel_comp::InviteesChosenCallback& done) { done(Invitees(), {}); });
  return Json::Value(Json::objectValue);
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
