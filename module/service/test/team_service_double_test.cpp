// The team service against the test double of vel.dll: online queries of
// uncached teams, the all-teams query, the data-sync completion and the
// dispatch operations that team events reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/login/login_session.h"
#include "module/service/callback/data_sync_callback.h"
#include "module/service/team_service.h"
#include "module/service/test/service_test_support.h"
#include "sdk/data_sync.h"
#include "sdk/test/vel_dll_test_base.h"

namespace service_test {
namespace {

using sdk_test::RecordedCall;
using vel_comp::TeamService;

// Plays the server's part in team queries: a test makes a request on the UI thread, takes the
// recorded call from the double, and casts its stored callback back to one of these signatures to
// send a reply with the recorded user data. The fixture turns every notification into a line of
// text in one shared list, so a test checks what observers heard and in which order. Where the
// service posts a further task after a reply, the UI thread has to be flushed once more before the
// list is compared.
typedef void(__cdecl* TeamEventCb)(int, int, const char*, const char*, const char*, const void*);
typedef void(__cdecl* AllTeamsCb)(int, const char*, const char*, const void*);
typedef void(__cdecl* TeamInfoCb)(const char*, const char*, const char*, const void*);
typedef void(__cdecl* SyncCompleteCb)(int, int, const char*, const void*);

// The observers live as long as one test and write to events_ in the order they are called. Each
// test uses team ids of its own, so no test relies on what another has put into the shared
// service.
class TeamServiceDoubleTest : public sdk_test::VelDllTest {
 protected:
  void SetUp() override {
    VelDllTest::SetUp();
    RunOnUi([this] {
      TeamService* service = TeamService::GetInstance();
      unregister_.push_back(service->RegAddTeam([this](const std::string& tid, const std::string& name,
                                                       vel::VELTeamType type) {
        // The type is written as its number: a team of type 1 gives "add dbl_t1 Alpha 1", and one
        // whose type was never set gives a trailing 0.
        events_.push_back("add " + tid + " " + name + " " + std::to_string(type));
      }));
      unregister_.push_back(service->RegRemoveTeam([this](const std::string& tid) { events_.push_back("remove " + tid); }));
      unregister_.push_back(service->RegChangeTeamInfo(
          [this](const vel::TeamInfo& team) { events_.push_back("info " + team.GetTeamID() + " " + team.GetName()); }));
      unregister_.push_back(service->RegRemoveTeamMember([this](const std::string& tid, const std::string& uid) {
        // GetTeamType is negative for a team outside the cache, so the suffix records whether the
        // team was still cached at the moment the observer ran. It suits this check because it
        // starts no online query itself.
        events_.push_back("member gone " + tid + " " + uid + (TeamService::GetInstance()->GetTeamType(tid) < 0 ? " uncached" : " cached"));
      }));
      unregister_.push_back(service->RegChangeTeamMember([this](const std::string& key, const std::string& name) {
        events_.push_back("card " + key + " " + name);
      }));
    });
  }
  // The observers capture the fixture, so they have to be unregistered before it is destroyed; a
  // later notification would otherwise write into a dead list.
  void TearDown() override {
    RunOnUi([this] {
      for (auto& unregister : unregister_)
        unregister();
    });
  }

  // Counts the calls recorded so far, answered or not, so a number that stays the same shows that
  // a lookup started no new query.
  int OnlineQueries() { return static_cast<int>(Double().CallsOf("vel_team_query_team_info_online_async").size()); }

  std::vector<vel_comp::UnregisterCallback> unregister_;
  std::vector<std::string> events_;
};

TEST_F(TeamServiceDoubleTest, UncachedTeamIsQueriedOnceAndAgainAfterAFailure) {
  RunOnUi([] {
    TeamService* service = TeamService::GetInstance();
    // Three lookups of one uncached team run in a single task and lead to one query. Until the
    // reply comes, the name falls back to the id, the icon argument keeps its old value and the
    // type is -1.
    EXPECT_EQ(L"dbl_t1", service->GetTeamName("dbl_t1"));
    std::string icon = "unchanged";
    EXPECT_FALSE(service->GetTeamIcon("dbl_t1", icon));
    EXPECT_EQ("unchanged", icon);
    EXPECT_EQ(-1, service->GetTeamType("dbl_t1"));
  });
  ASSERT_EQ(1, OnlineQueries());
  const RecordedCall failed = Double().LastCall("vel_team_query_team_info_online_async");
  EXPECT_EQ("dbl_t1", failed.args.at(0));
  FireAndDeliver([failed] { reinterpret_cast<TeamEventCb>(failed.callback)(408, 0, "dbl_t1", "", "", failed.user_data); });

  // The failure does not block the team for good: the next lookup asks again.
  RunOnUi([] { EXPECT_EQ(L"dbl_t1", TeamService::GetInstance()->GetTeamName("dbl_t1")); });
  ASSERT_EQ(2, OnlineQueries());
  const RecordedCall online = Double().LastCall("vel_team_query_team_info_online_async");
  // The 200 reply carries no team fields beyond the id. The service follows it with a query of the
  // local store, and the name and type come from that second reply.
  FireAndDeliver([online] { reinterpret_cast<TeamEventCb>(online.callback)(200, 0, "dbl_t1", "", "", online.user_data); });
  const RecordedCall local = Double().LastCall("vel_team_query_team_info_async");
  EXPECT_EQ("dbl_t1", local.args.at(0));
  FireAndDeliver([local] {
    reinterpret_cast<TeamInfoCb>(local.callback)(
        "dbl_t1", R"({"tid":"dbl_t1","name":"Alpha","type":1,"valid":1,"member_valid":1})", "", local.user_data);
  });
  sdk_test::FlushUiThread();  // the merge is posted once more

  // One event in all: neither the 408 nor the bare 200 was announced, and a team that was not
  // cached before counts as added.
  EXPECT_EQ(std::vector<std::string>{"add dbl_t1 Alpha 1"}, events_);
  RunOnUi([] {
    EXPECT_EQ(L"Alpha", TeamService::GetInstance()->GetTeamName("dbl_t1"));
    EXPECT_EQ(1, TeamService::GetInstance()->GetTeamType("dbl_t1"));
  });
  EXPECT_EQ(2, OnlineQueries());
}

TEST_F(TeamServiceDoubleTest, AllTeamsAndDataSyncFillTheCache) {
  RunOnUi([] { TeamService::GetInstance()->QueryAllTeamInfo(); });
  const RecordedCall all = Double().LastCall("vel_team_query_all_my_teams_info_async");
  // The 2 matches the two teams in the list. dbl_b lacks both valid flags and has an empty name:
  // it is cached, as checked further down, but not announced.
  FireAndDeliver([all] {
    reinterpret_cast<AllTeamsCb>(all.callback)(
        2, R"([{"tid":"dbl_a","name":"A","valid":1,"member_valid":1},{"tid":"dbl_b","name":""}])", "", all.user_data);
  });
  sdk_test::FlushUiThread();
  // Known teams are shown as changed, never as new.
  EXPECT_EQ(std::vector<std::string>{"info dbl_a A"}, events_);

  // The start-up registers the data-sync completion; teams (type 3) are
  // merged, other kinds are not team lists.
  vel::DataSync::RegCompleteCb(&vel_comp::OnDataSyncCompleteCallback);
  const RecordedCall sync = Double().LastCall("vel_data_sync_reg_complete_cb");
  // Dropping the earlier event leaves only what the data sync brings.
  events_.clear();
  FireAndDeliver([sync] {
    auto fire = reinterpret_cast<SyncCompleteCb>(sync.callback);
    // The payload is a well-formed, valid team, so the kind 2 alone keeps dbl_x out of the cache
    // and the events.
    fire(2, 1, R"([{"tid":"dbl_x","name":"X","valid":1,"member_valid":1}])", sync.user_data);
    // dbl_c is new and is heard as added; dbl_a is already cached, so even an entry with just an
    // id and a name is merged and heard as a change.
    fire(3, 1, R"([{"tid":"dbl_c","name":"C","type":1,"valid":1,"member_valid":1},{"tid":"dbl_a","name":"A2"}])",
         sync.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"add dbl_c C 1", "info dbl_a A2"}), events_);
  RunOnUi([] {
    std::vector<std::string> cached;
    for (const vel::TeamInfo& team : TeamService::GetInstance()->GetCachedTeams())
      cached.push_back(team.GetTeamID() + "=" + team.GetName());
    // Single entries are searched for, so neither the order of the cache nor other teams in it
    // matter.
    EXPECT_NE(cached.end(), std::find(cached.begin(), cached.end(), "dbl_a=A2"));
    EXPECT_NE(cached.end(), std::find(cached.begin(), cached.end(), "dbl_b="));
    EXPECT_NE(cached.end(), std::find(cached.begin(), cached.end(), "dbl_c=C"));
    EXPECT_EQ(-1, TeamService::GetInstance()->GetTeamType("dbl_x"));
    EXPECT_EQ(L"dbl_b", TeamService::GetInstance()->GetTeamName("dbl_b"));  // no name: its id
  });
  // Showing the id of the nameless dbl_b starts no query, because the team is cached. Asking for
  // the type of the uncached dbl_x starts none either, unlike a name lookup.
  EXPECT_EQ(0, OnlineQueries());
}

TEST_F(TeamServiceDoubleTest, TeamEventsKeepTheCacheCurrent) {
  // The mixed case is deliberate input: the member removed below is "dbl_me", and it still has to
  // be recognised as the logged-in user.
  RunOnUi([] { LoginSession::GetInstance()->SetLoginInfo("Dbl_Me", "token", "1"); });
  RunOnUi([] {
    TeamService* service = TeamService::GetInstance();
    vel::TeamInfo team;
    team.SetTeamID("dbl_e");
    team.SetName("E");
    team.SetValid(true);
    team.SetMemberValid(false);
    service->InvokeAddTeam("dbl_e", team);  // cached, but not announced
    EXPECT_EQ(L"E", service->GetTeamName("dbl_e"));
    service->InvokeRemoveTeamMember("dbl_e", "someone");
    service->InvokeRemoveTeamMember("dbl_e", "dbl_me");  // the user left: gone before observers run
    // The cache has just lost the team, so adding it with a valid membership is announced as new.
    // Its type was never set, hence "add dbl_e E 0".
    team.SetMemberValid(true);
    service->InvokeAddTeam("dbl_e", team);
    // An empty card falls back to the user's own name, here the bare id since no name is known.
    // Observers get team and user joined as "dbl_e#dbl_peer".
    service->InvokeChangeTeamMember("dbl_e", "dbl_peer", "");
    service->InvokeChangeTeamMember("dbl_e", "dbl_peer", "Card");
    service->InvokeRemoveTeam("dbl_e");
    EXPECT_EQ(-1, service->GetTeamType("dbl_e"));
  });
  EXPECT_EQ((std::vector<std::string>{"member gone dbl_e someone cached", "member gone dbl_e dbl_me uncached",
                                      "add dbl_e E 0", "card dbl_e#dbl_peer dbl_peer",
                                      "card dbl_e#dbl_peer Card", "remove dbl_e"}),
            events_);
  EXPECT_EQ(0, OnlineQueries());
}

}  // namespace
}  // namespace service_test
