// A team of four clients through vel.dll: creation, a manager's kick that
// every member hears about, and a plain member's kick that is refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "localcloud/libs/include/localcloud/vel_team_api.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

// Runs as the library's callback: |ud| is the Inbox given at registration, const only because the
// callback type says so, hence the cast. A null |tid| becomes an empty string, since a Json::Value
// cannot be built from a null char pointer.
void VEL_CALL OnTeamEvent(int code, int id, const char* tid, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "team_event";
  v["code"] = code;
  v["id"] = id;
  v["tid"] = tid ? tid : "";
  v["result"] = ParseText(result);
  static_cast<Inbox*>(const_cast<void*>(ud))->Add(v);
}

// The answer to a client's own call, kept under another kind than the events so that a wait for
// one never returns the other. Create, add-managers and kick all share it, so only the position in
// the inbox tells their answers apart.
void VEL_CALL OnResult(int code, int id, const char* tid, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "team_result";
  v["code"] = code;
  v["id"] = id;
  v["tid"] = tid ? tid : "";
  v["result"] = ParseText(result);
  static_cast<Inbox*>(const_cast<void*>(ud))->Add(v);
}

void VEL_CALL OnMembers(const char* tid, int count, bool, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "members";
  v["count"] = count;
  v["result"] = ParseText(result);
  static_cast<Inbox*>(const_cast<void*>(ud))->Add(v);
}

// A failed ASSERT in SetUp makes gtest skip the test body, so no client starts without the
// service.
class VelTeamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }
};

// |from| must be the inbox size taken before the call; with an older mark, an earlier call's
// answer would match first.
Json::Value ResultOf(Standin& s, size_t from) { return s.inbox.WaitForKind("team_result", kEventWaitMs, from); }

TEST_F(VelTeamTest, ManagerKicksAndEveryMemberHearsPlainMemberIsRefused) {
  const TestLesson lesson = LessonOf("imteam");
  const std::vector<std::string> users = {"imteam_t", "imteam_s", "imteam_s2", "imteam_s3"};
  // Held by pointer: the library keeps the address of each inbox, which must not move when the
  // vector grows.
  std::vector<std::unique_ptr<Standin>> c;
  for (const auto& user : users) {
    c.push_back(std::make_unique<Standin>(user));
    ASSERT_TRUE(c.back()->Init(Service().link));
    // Registered before the sign-in, so that no team event can arrive without a callback to record
    // it.
    c.back()->Vel<decltype(&vel_team_reg_team_event_cb)>("vel_team_reg_team_event_cb")("", OnTeamEvent, &c.back()->inbox);
    ASSERT_EQ(c.back()->SignIn(user, lesson.id), 200) << user;
  }
  Standin& owner = *c[0];
  Standin& manager = *c[1];
  Standin& kicked = *c[2];
  Standin& plain = *c[3];

  Json::Value info(Json::objectValue);
  info["type"] = 1;
  info["name"] = "study group";
  info["be_invite_mode"] = 1;
  // The owner is not in the invite list, so the team has four members: the owner and these three.
  owner.Vel<decltype(&vel_team_create_team_async)>("vel_team_create_team_async")(
      protocol::ToCompactJson(info).c_str(), R"(["imteam_s","imteam_s2","imteam_s3"])", "welcome", "", OnResult,
      &owner.inbox);
  const Json::Value created = ResultOf(owner, 0);
  ASSERT_EQ(created["code"].asInt(), 200);
  EXPECT_EQ(created["id"].asInt(), 1000);
  const std::string tid = created["tid"].asString();
  ASSERT_FALSE(tid.empty());
  EXPECT_EQ(created["result"]["data"]["team_info"]["name"].asString(), "study group");
  const Json::Value joined = plain.inbox.WaitForKind("team_event");
  EXPECT_EQ(joined["id"].asInt(), 0);
  EXPECT_EQ(joined["tid"].asString(), tid);

  size_t from = owner.inbox.Size();
  owner.Vel<decltype(&vel_team_add_managers_async)>("vel_team_add_managers_async")(tid.c_str(), R"(["imteam_s"])", "",
                                                                                   OnResult, &owner.inbox);
  ASSERT_EQ(ResultOf(owner, from)["code"].asInt(), 200);

  // Calls from |by|'s own client and waits in that client's inbox, marking it first so that an
  // earlier answer is not taken for this one.
  auto kick = [](Standin& by, const std::string& tid, const char* ids) {
    const size_t at = by.inbox.Size();
    by.Vel<decltype(&vel_team_kick_async)>("vel_team_kick_async")(tid.c_str(), ids, "", OnResult, &by.inbox);
    return ResultOf(by, at);
  };
  // The refused kick comes first, while imteam_s2 is still a member, so the target's absence
  // cannot be the cause.
  EXPECT_EQ(kick(plain, tid, R"(["imteam_s2"])")["code"].asInt(), 802);
  const Json::Value done = kick(manager, tid, R"(["imteam_s2"])");
  ASSERT_EQ(done["code"].asInt(), 200);
  EXPECT_EQ(done["id"].asInt(), 1);
  for (Standin* peer : {&owner, &plain, &kicked}) {
    // Matched by id as well as kind: the plain member's inbox already holds the event with id 0
    // from the team's creation.
    const Json::Value event = peer->inbox.WaitFor([](const Json::Value& r) {
      return r["kind"].asString() == "team_event" && r["id"].asInt() == 1;
    });
    ASSERT_FALSE(event.isNull()) << peer->account;
    EXPECT_EQ(event["result"]["data"]["ids"][0].asString(), "imteam_s2");
  }

  from = owner.inbox.Size();
  owner.Vel<decltype(&vel_team_query_team_members_async)>("vel_team_query_team_members_async")(tid.c_str(), true, "",
                                                                                               OnMembers, &owner.inbox);
  const Json::Value members = owner.inbox.WaitForKind("members", kEventWaitMs, from);
  // Four members less the one kicked; the refused kick took nobody out.
  EXPECT_EQ(members["count"].asInt(), 3);

  auto block = plain.Vel<decltype(&vel_team_query_team_member_block)>("vel_team_query_team_member_block");
  char* text = block(tid.c_str(), "imteam_s");
  const Json::Value member = ParseText(text);
  // The text is the library's buffer and goes back through its own free function, once it has been
  // parsed.
  plain.Vel<decltype(&vel_global_free_buf)>("vel_global_free_buf")(text);
  // The owner made imteam_s a manager, and another member's client sees it as type 2.
  EXPECT_EQ(member["type"].asInt(), 2);
}

}  // namespace
}  // namespace localcloud::testing
