/*
 * Drives the static vel::Team wrappers against a recording double of the SDK's C functions and
 * checks the traffic in both directions. Going out, a wrapper call must show up in Double() with
 * the right function name and its arguments as text. Coming back, a test casts the recorded
 * callback to its real signature, fires it with the recorded user data inside FireAndDeliver and
 * compares what the C++ closures noted. The recorded calls must therefore be copied out after the
 * wrappers ran and before anything is fired. The double keeps its calls until Reset, so a test
 * that uses it for a second step resets it first.
 */
#include "sdk/team.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::Team;
using vel::TeamEvent;
using vel::TeamInfo;
using vel::TeamMemberProperty;

// The recorded callbacks carry no type, and reinterpret_cast checks nothing, so these signatures
// must match the C side in parameter order, types and __cdecl. The trailing const void* is the
// user data through which a trampoline finds its closure again.
typedef void(__cdecl* TeamEventCb)(int, int, const char*, const char*, const char*, const void*);
typedef void(__cdecl* AllTeamsCb)(int, const char*, const char*, const void*);
typedef void(__cdecl* MembersCb)(const char*, int, bool, const char*, const char*, const void*);
typedef void(__cdecl* MemberCb)(const char*, const char*, const char*, const char*, const void*);
typedef void(__cdecl* TeamInfoCb)(const char*, const char*, const char*, const void*);

class TeamTest : public VelDllTest {};

// One table row: call runs the wrapper and returns its verdict, and args holds the expected
// arguments as text in C order. The callback and the user data are left out of args because the
// loop checks them separately.
struct WrapperCase {
  const char* function;
  std::function<bool()> call;
  std::vector<std::string> args;
};

TEST_F(TeamTest, WrappersPassTheirArgumentsInOrder) {
  TeamInfo advanced;
  advanced.SetType(vel::kVELTeamTypeAdvanced);
  advanced.SetName("adv");
  TeamInfo with_tid;
  with_tid.SetTeamID("t1");
  // Both properties are also serialised for the expected rows below, so those rows prove that the
  // wrapper sends ToJsonString() of its argument, not what that JSON looks like. An empty account
  // is enough for the own property, while the row for another member's nick needs "acc".
  const TeamMemberProperty mine("t1", "", 0);
  const TeamMemberProperty other("t1", "acc", 0);
  const std::list<std::string> ids = {"a", "b"};
  // Numbers and flags are compared as decimal text: muting with true is expected as "1", and
  // TransferTeamAsync, called without a flag, as "0". JSON arguments that hold nothing go out as
  // "null", as both create rows show: the first has no ids, the second an unset TeamInfo. Rows
  // that omit the last argument expect "" in its place.
  const WrapperCase cases[] = {
      {"vel_team_create_team_async", [&] { return Team::CreateTeamAsync(advanced, {}, "hi", nullptr, "x"); },
       {"{\"name\":\"adv\",\"type\":1}", "null", "hi", "x"}},
      {"vel_team_create_team_async", [&] { return Team::CreateTeamAsync(TeamInfo(), ids, "", nullptr); },
       {"null", "[\"a\",\"b\"]", "", ""}},
      {"vel_team_invite_async", [&] { return Team::InviteAsync("t1", ids, "ps", nullptr, "x"); },
       {"t1", "[\"a\",\"b\"]", "ps", "x"}},
      {"vel_team_kick_async", [&] { return Team::KickAsync("t1", ids, nullptr, "x"); },
       {"t1", "[\"a\",\"b\"]", "x"}},
      {"vel_team_leave_async", [&] { return Team::LeaveAsync("t1", nullptr, "x"); }, {"t1", "x"}},
      {"vel_team_dismiss_async", [&] { return Team::DismissAsync("t1", nullptr, "x"); }, {"t1", "x"}},
      {"vel_team_update_team_info_async", [&] { return Team::UpdateTeamInfoAsync("t1", with_tid, nullptr, "x"); },
       {"t1", "{\"tid\":\"t1\"}", "x"}},
      {"vel_team_pass_join_apply_async", [&] { return Team::PassJoinApplyAsync("t1", "ap", nullptr, "x"); },
       {"t1", "ap", "x"}},
      {"vel_team_reject_join_apply_async",
       [&] { return Team::RejectJoinApplyAsync("t1", "ap", "no", nullptr, "x"); }, {"t1", "ap", "no", "x"}},
      {"vel_team_add_managers_async", [&] { return Team::AddManagersAsync("t1", ids, nullptr, "x"); },
       {"t1", "[\"a\",\"b\"]", "x"}},
      {"vel_team_remove_managers_async", [&] { return Team::RemoveManagersAsync("t1", ids, nullptr, "x"); },
       {"t1", "[\"a\",\"b\"]", "x"}},
      {"vel_team_transfer_team_async", [&] { return Team::TransferTeamAsync("t1", "owner", nullptr, "x"); },
       {"t1", "owner", "0", "x"}},
      {"vel_team_update_my_property_async", [&] { return Team::UpdateMyPropertyAsync(mine, nullptr, "x"); },
       {mine.ToJsonString(), "x"}},
      {"vel_team_update_other_nick_async", [&] { return Team::UpdateOtherNickAsync(other, nullptr, "x"); },
       {other.ToJsonString(), "x"}},
      {"vel_team_accept_invitation_async", [&] { return Team::AcceptInvitationAsync("t1", "inv", nullptr, "x"); },
       {"t1", "inv", "x"}},
      {"vel_team_reject_invitation_async",
       [&] { return Team::RejectInvitationAsync("t1", "inv", "why", nullptr, "x"); }, {"t1", "inv", "why", "x"}},
      {"vel_team_query_all_my_teams_info_async", [&] { Team::QueryAllMyTeamsInfoAsync(nullptr, "x"); return true; },
       {"x"}},
      {"vel_team_query_team_members_async", [&] { return Team::QueryTeamMembersAsync("t1", nullptr, "x"); },
       {"t1", "1", "x"}},
      {"vel_team_query_team_member_async", [&] { return Team::QueryTeamMemberAsync("t1", "acc", nullptr, "x"); },
       {"t1", "acc", "x"}},
      {"vel_team_query_team_info_async", [&] { return Team::QueryTeamInfoAsync("t1", nullptr, "x"); },
       {"t1", "x"}},
      {"vel_team_query_team_info_online_async", [&] { return Team::QueryTeamInfoOnlineAsync("t1", nullptr, "x"); },
       {"t1", "x"}},
      {"vel_team_mute_member_async", [&] { return Team::MuteMemberAsync("t1", "m", true, nullptr, "x"); },
       {"t1", "m", "1", "x"}},
  };
  for (const WrapperCase& c : cases) {
    SCOPED_TRACE(c.function);
    // Without the reset the calls of earlier rows would pile up and the count of one below would
    // fail from the second row on.
    Double().Reset();
    EXPECT_TRUE(c.call());
    const std::vector<RecordedCall> calls = Double().Calls();
    // This has to be an ASSERT, since calls[0] is read next and would be out of range if the
    // wrapper had sent nothing.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(c.function, calls[0].name);
    EXPECT_EQ(c.args, calls[0].args);
    // The C function gets a real function pointer even when the caller passed nullptr; the missing
    // closure shows only in the null user data.
    EXPECT_NE(nullptr, calls[0].callback);
    EXPECT_EQ(nullptr, calls[0].user_data);  // empty callback: no copy
  }
}

// A wrapper that lacks a required argument must return false, send nothing to the SDK and leave
// the closure uncalled, so the return value is the caller's only sign of the failure.
TEST_F(TeamTest, EmptyRequiredArgumentsCallNothing) {
  // Has a name but no team id, so the update is refused even when the separate id argument is "t".
  // The table in the test above shows the opposite case: an info holding only a tid is accepted.
  TeamInfo without_tid;
  without_tid.SetName("n");
  const std::list<std::string> ids = {"a"};
  bool called = false;
  auto callback = [&](const TeamEvent&) { called = true; };
  // Creating a team fails here because both the info and the id list are empty; with ids {"a","b"}
  // and the same empty info it succeeds in the test above. Empty free texts, such as the one after
  // the ids in InviteAsync, are not what makes a row fail.
  const std::function<bool()> calls[] = {
      [&] { return Team::CreateTeamAsync(TeamInfo(), {}, "", callback); },
      [&] { return Team::InviteAsync("", ids, "", callback); },
      [&] { return Team::InviteAsync("t", {}, "", callback); },
      [&] { return Team::KickAsync("t", {}, callback); },
      [&] { return Team::LeaveAsync("", callback); },
      [&] { return Team::DismissAsync("", callback); },
      [&] { return Team::UpdateTeamInfoAsync("t", without_tid, callback); },
      [&] { return Team::UpdateTeamInfoAsync("", without_tid, callback); },
      [&] { return Team::PassJoinApplyAsync("t", "", callback); },
      [&] { return Team::RejectJoinApplyAsync("", "a", "", callback); },
      [&] { return Team::AddManagersAsync("t", {}, callback); },
      [&] { return Team::RemoveManagersAsync("", ids, callback); },
      [&] { return Team::TransferTeamAsync("t", "", callback); },
      [&] { return Team::UpdateMyPropertyAsync(TeamMemberProperty(), callback); },
      [&] { return Team::UpdateOtherNickAsync(TeamMemberProperty("t", "", 0), callback); },
      [&] { return Team::AcceptInvitationAsync("t", "", callback); },
      [&] { return Team::RejectInvitationAsync("", "i", "", callback); },
      [&] { return Team::QueryTeamMembersAsync("", nullptr); },
      [&] { return Team::QueryTeamMemberAsync("t", "", nullptr); },
      [&] { return Team::QueryTeamInfoAsync("", nullptr); },
      [&] { return Team::QueryTeamInfoOnlineAsync("", callback); },
      [&] { return Team::MuteMemberAsync("t", "", true, callback); },
  };
  for (const auto& call : calls)
    EXPECT_FALSE(call());
  EXPECT_TRUE(Double().Calls().empty());
  // A result posted to the UI thread would run late, so pending work is drained before the flag is
  // read; otherwise the check could pass too early.
  FlushUiThread();
  EXPECT_FALSE(called);
}

// Seven callbacks are fired and six events are expected, in firing order, because the closure of a
// single request is used up by its first result.
TEST_F(TeamTest, ResultsArriveOnTheUiThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  // Adds to both vectors together, so events and threads stay the same length. The closures hold
  // these locals by reference, and the vectors are read without a lock, so the test relies on all
  // deliveries being finished when FireAndDeliver returns.
  auto note = [&](const std::string& event) {
    events.push_back(event);
    threads.push_back(::GetCurrentThreadId());
  };
  Team::RegTeamEventCb([&](const TeamEvent& e) {
    // ids.front() needs a non-empty list; the fired JSON supplies one by carrying "x" under
    // data.id.
    note("reg " + std::to_string(e.notification_id) + " " + e.team_id + " " + e.ids.front());
  });
  ASSERT_TRUE(Team::LeaveAsync("t1", [&](const TeamEvent& e) {
    note("leave " + std::to_string(e.res_code) + " " + e.team_id);
  }));
  Team::QueryAllMyTeamsInfoAsync([&](int count, const std::list<TeamInfo>& teams) {
    note("all " + std::to_string(count) + " " + std::to_string(teams.size()));
  });
  ASSERT_TRUE(Team::QueryTeamMembersAsync("t1", [&](const std::string& tid, int count,
                                                   const std::list<TeamMemberProperty>& members) {
    note("members " + tid + " " + std::to_string(count) + " " + std::to_string(members.size()));
  }));
  ASSERT_TRUE(Team::QueryTeamMemberAsync("t1", "a", [&](const TeamMemberProperty& member) {
    note("member " + member.GetAccountID());
  }));
  ASSERT_TRUE(Team::QueryTeamInfoAsync("t1", [&](const std::string& tid, const TeamInfo& team) {
    note("info " + tid + " " + team.GetName());
  }));
  // The records are copied here, after all wrappers ran, and the [=] lambda copies them again, so
  // firing does not depend on the double's own list.
  const RecordedCall reg = Double().LastCall("vel_team_reg_team_event_cb");
  const RecordedCall leave = Double().LastCall("vel_team_leave_async");
  const RecordedCall all = Double().LastCall("vel_team_query_all_my_teams_info_async");
  const RecordedCall members = Double().LastCall("vel_team_query_team_members_async");
  const RecordedCall member = Double().LastCall("vel_team_query_team_member_async");
  const RecordedCall info = Double().LastCall("vel_team_query_team_info_async");
  FireAndDeliver([=] {
    reinterpret_cast<TeamEventCb>(reg.callback)(200, 2, "t2", "{\"data\":{\"id\":\"x\"}}", "", reg.user_data);
    // Null texts must reach the closure as empty strings, which is why the expected event is
    // "leave 200 " with nothing after the blank.
    reinterpret_cast<TeamEventCb>(leave.callback)(200, 5, nullptr, nullptr, nullptr, leave.user_data);
    // Second result for the same request: the closure is already spent, so this must add no event
    // and "again" must not appear.
    reinterpret_cast<TeamEventCb>(leave.callback)(200, 5, "again", nullptr, nullptr, leave.user_data);
    reinterpret_cast<AllTeamsCb>(all.callback)(2, "[{\"tid\":\"a\"},{\"tid\":\"b\"}]", "", all.user_data);
    // The count is handed on as the SDK gave it, while the list comes from the JSON. Here 3 meets
    // "{}", which is not an array, so the event reads "members t1 3 0".
    reinterpret_cast<MembersCb>(members.callback)("t1", 3, true, "{}", "", members.user_data);
    reinterpret_cast<MemberCb>(member.callback)("t1", "a", "{\"type\":0,\"accid\":\"a\"}", "", member.user_data);
    reinterpret_cast<TeamInfoCb>(info.callback)("t1", "{\"name\":\"nm\"}", "", info.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"reg 2 t2 x", "leave 200 ", "all 2 2", "members t1 3 0",
                                      "member a", "info t1 nm"}),
            events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
}

// The use counts show who still owns a closure. After the second registration first is back to 1,
// so its stored copy was destroyed, while second stands at 2: the local pointer and one stored
// copy.
TEST_F(TeamTest, RegisteringTwiceKeepsTheSecondCopyOnly) {
  auto first = std::make_shared<int>(0);
  auto second = std::make_shared<int>(0);
  Team::RegTeamEventCb([first](const TeamEvent&) {});
  Team::RegTeamEventCb([second](const TeamEvent&) {});
  EXPECT_EQ(1, first.use_count());
  EXPECT_EQ(2, second.use_count());
}

// The SDK hands out a buffer for a blocking query. The wrapper has to read it into the result and
// then return it through vel_global_free_buf, which the double records with the buffer's text.
TEST_F(TeamTest, BlockingMemberQueryGivesTheBufferBack) {
  Double().SetReturn("vel_team_query_team_member_block", "{\"type\":1,\"accid\":\"a\",\"nick\":\"n\"}");
  const TeamMemberProperty member = Team::QueryTeamMemberBlock("t1", "a");
  EXPECT_EQ("n", member.GetNick());
  EXPECT_EQ((std::vector<std::string>{"t1", "a"}), Double().LastCall("vel_team_query_team_member_block").args);
  EXPECT_EQ(std::vector<std::string>{"{\"type\":1,\"accid\":\"a\",\"nick\":\"n\"}"},
            Double().LastCall("vel_global_free_buf").args);

  // Reset also drops the configured return value, so the same query now yields no buffer. The
  // result is then an unset property, written as "null", and nothing may be freed.
  Double().Reset();
  const TeamMemberProperty none = Team::QueryTeamMemberBlock("t1", "a");  // the SDK returns null
  EXPECT_EQ("null", none.ToJsonString());
  EXPECT_TRUE(Double().CallsOf("vel_global_free_buf").empty());
}

}  // namespace
}  // namespace sdk_test
