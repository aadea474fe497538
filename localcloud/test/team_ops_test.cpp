// Teams through the hub: roles checked on every change, events to every
// member, invitations and join applications as system messages, team
// messages for members only.
#include <string>
#include <vector>

#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;

// Drives team operations through the hub as four signed-in fake peers and checks two things: the
// reply to the caller and the events left with the others. Create makes a team as student01, Op
// sends further requests, and TeamEvents and Sysmsgs pick events out of all a peer has received so
// far. Counts therefore add up over a test, so an expected size of 1 after some refused attempts
// also shows that the refusals announced nothing. Steps inside a test build on each other, since
// roles, invitations and applications left by one step decide the code of the next.
class TeamOpsTest : public HubTest {
 protected:
  // The fixture's own SetUp comes first because the sign-ins go through what it prepares. In most
  // tests teacher01 stays out of the team and plays the outsider.
  void SetUp() override {
    HubTest::SetUp();
    owner_ = SignIn("student01");
    second_ = SignIn("student02");
    third_ = SignIn("student03");
    teacher_ = SignIn("teacher01");
  }
  // An advanced team of student01 with the given members added at once.
  std::string Create(const std::vector<std::string>& ids, Json::Value info = Json::Value(Json::objectValue)) {
    // Defaults fill only the keys a test left out, so passing be_invite_mode 0 still gives type 1.
    // The name is overwritten whatever was passed.
    if (!info.isMember("type")) info["type"] = 1;
    if (!info.isMember("be_invite_mode")) info["be_invite_mode"] = 1;
    info["name"] = "team";
    Json::Value req;
    req["info"] = info;
    // An empty list leaves the request without an "ids" key instead of with an empty array.
    for (const auto& id : ids) req["ids"].append(id);
    const Json::Value reply = Op(owner_.get(), op::kTeamCreate, req);
    // EXPECT is used because ASSERT macros work only in functions returning void. After a failure
    // the test goes on with whatever tid the reply held.
    EXPECT_EQ(reply["code"].asInt(), 200);
    EXPECT_EQ(reply["notification_id"].asInt(), 1000);
    return reply["tid"].asString();
  }
  Json::Value Kick(FakePeer* by, const std::string& tid, const std::string& who) {
    Json::Value req;
    req["tid"] = tid;
    req["ids"].append(who);
    return Op(by, op::kTeamKick, req);
  }
  // Filters the whole history of the peer by notification_id, so the result keeps the order of
  // arrival and grows with every further event of that kind.
  static std::vector<Json::Value> TeamEvents(FakePeer* peer, int id) {
    std::vector<Json::Value> out;
    for (const auto& e : peer->Events(ev::kTeamEvent)) {
      if (e["notification_id"].asInt() == id) out.push_back(e);
    }
    return out;
  }
  static std::vector<Json::Value> Sysmsgs(FakePeer* peer, int type) {
    std::vector<Json::Value> out;
    for (const auto& e : peer->Events(ev::kSysmsgMsg)) {
      // The message sits two levels down, and that inner object is what gets returned, so tests
      // read from_account or msg directly.
      if (e["content"]["content"]["msg_type"].asInt() == type) out.push_back(e["content"]["content"]);
    }
    return out;
  }

  // Held by pointer so that a test can drop the links before it closes the hub.
  std::unique_ptr<FakePeer> owner_, second_, third_, teacher_;
};

TEST_F(TeamOpsTest, ManagerKicksAMemberEveryoneHearsAndAPlainMemberIsRefused) {
  const std::string tid = Create({"student02", "student03", "teacher01"});
  EXPECT_EQ(TeamEvents(second_.get(), 0).size(), 1u);  // added at once
  Json::Value members;
  members["tid"] = tid;
  // Three added members and the owner make 4.
  EXPECT_EQ(Op(second_.get(), op::kTeamQueryMembers, members)["count"].asInt(), 4);

  Json::Value managers;
  managers["tid"] = tid;
  managers["ids"].append("student02");
  // The same request is refused from a plain member and accepted from the owner, so the role alone
  // decides.
  EXPECT_EQ(Op(third_.get(), op::kTeamAddManagers, managers)["code"].asInt(), 802);
  ASSERT_EQ(Op(owner_.get(), op::kTeamAddManagers, managers)["code"].asInt(), 200);

  EXPECT_EQ(Kick(third_.get(), tid, "teacher01")["code"].asInt(), 802);     // a plain member
  EXPECT_EQ(Kick(second_.get(), tid, "student01")["code"].asInt(), 802);    // a manager never kicks the owner
  EXPECT_EQ(Kick(second_.get(), tid, "nobody")["code"].asInt(), 804);
  const Json::Value kicked = Kick(second_.get(), tid, "teacher01");
  ASSERT_EQ(kicked["code"].asInt(), 200);
  EXPECT_EQ(kicked["notification_id"].asInt(), 1);
  // teacher01 is in this list although the kick has just removed it: the one kicked hears of it
  // too. The size of 1 also shows that the three refused kicks sent no event.
  for (FakePeer* peer : {owner_.get(), third_.get(), teacher_.get()}) {
    const auto events = TeamEvents(peer, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["result"]["data"]["ids"][0].asString(), "teacher01");
    EXPECT_EQ(events[0]["tid"].asString(), tid);
  }
  EXPECT_EQ(Op(second_.get(), op::kTeamQueryMembers, members)["count"].asInt(), 3);
  EXPECT_EQ(Op(teacher_.get(), op::kTeamQueryMembers, members)["code"].asInt(), 804);
}

TEST_F(TeamOpsTest, InvitationsRoundTrip) {
  Json::Value info;
  // With mode 0 the invited accounts have to answer, where the mode 1 that Create fills in adds
  // them at once.
  info["be_invite_mode"] = 0;
  const std::string tid = Create({}, info);
  Json::Value invite;
  invite["tid"] = tid;
  invite["ids"].append("student02");
  invite["ids"].append("student03");
  invite["msg"] = "join us";
  EXPECT_EQ(Op(second_.get(), op::kTeamInvite, invite)["code"].asInt(), 804);  // not a member
  // 810 is no failure here: the request was taken and now waits for the invited accounts, whose
  // system messages are checked next.
  EXPECT_EQ(Op(owner_.get(), op::kTeamInvite, invite)["code"].asInt(), 810);
  const auto invitation = Sysmsgs(second_.get(), 2);
  ASSERT_EQ(invitation.size(), 1u);
  // to_account carries the team and not the invited account, which is how the client learns what
  // it is invited to.
  EXPECT_EQ(invitation[0]["to_account"].asString(), tid);
  EXPECT_EQ(invitation[0]["from_account"].asString(), "student01");
  EXPECT_EQ(invitation[0]["msg"].asString(), "join us");

  Json::Value answer;
  answer["tid"] = tid;
  // An invitation is looked up by its inviter as well. The wrong name gives 404 and does not use
  // the invitation up, as the acceptance below still succeeds.
  answer["inviter"] = "student03";  // not who invited
  EXPECT_EQ(Op(second_.get(), op::kTeamAcceptInvitation, answer)["code"].asInt(), 404);
  answer["inviter"] = "student01";
  EXPECT_EQ(Op(teacher_.get(), op::kTeamAcceptInvitation, answer)["code"].asInt(), 404);  // never invited
  const Json::Value accepted = Op(second_.get(), op::kTeamAcceptInvitation, answer);
  ASSERT_EQ(accepted["code"].asInt(), 200);
  EXPECT_EQ(accepted["notification_id"].asInt(), 9);
  // The size is asserted before the next line indexes the vector, since reading element 0 of an
  // empty one is undefined.
  ASSERT_EQ(TeamEvents(owner_.get(), 9).size(), 1u);
  EXPECT_EQ(TeamEvents(owner_.get(), 9)[0]["result"]["data"]["id"].asString(), "student02");
  EXPECT_EQ(Op(second_.get(), op::kTeamAcceptInvitation, answer)["code"].asInt(), 404);  // once only

  answer["reason"] = "busy";
  // student03 holds an invitation of its own from the same request, which student02's acceptance
  // left open.
  EXPECT_EQ(Op(third_.get(), op::kTeamRejectInvitation, answer)["code"].asInt(), 200);
  const auto declined = Sysmsgs(owner_.get(), 3);
  ASSERT_EQ(declined.size(), 1u);
  EXPECT_EQ(declined[0]["from_account"].asString(), "student03");
  EXPECT_EQ(declined[0]["msg"].asString(), "busy");
}

TEST_F(TeamOpsTest, JoinRequestsRoundTrip) {
  Json::Value info;
  // Under join_mode 1 an application waits for a manager's decision. be_invite_mode is still 1, so
  // student02 is a member from the start.
  info["join_mode"] = 1;
  const std::string tid = Create({"student02"}, info);
  Json::Value apply;
  apply["tid"] = tid;
  apply["msg"] = "let me in";
  EXPECT_EQ(Op(second_.get(), op::kTeamApply, apply)["code"].asInt(), 809);  // already in
  EXPECT_EQ(Op(third_.get(), op::kTeamApply, apply)["code"].asInt(), 810);
  // Exactly one request arrives, so the application refused with 809 was not passed on to the
  // owner.
  const auto request = Sysmsgs(owner_.get(), 0);
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0]["from_account"].asString(), "student03");
  EXPECT_TRUE(Sysmsgs(second_.get(), 0).empty());  // managers only

  Json::Value pass;
  pass["tid"] = tid;
  pass["accid"] = "student03";
  // A plain member may not approve, and its attempt leaves the application pending for the owner's
  // call on the next line.
  EXPECT_EQ(Op(second_.get(), op::kTeamPassApply, pass)["code"].asInt(), 802);
  ASSERT_EQ(Op(owner_.get(), op::kTeamPassApply, pass)["code"].asInt(), 200);
  EXPECT_EQ(TeamEvents(third_.get(), 5).size(), 1u);
  EXPECT_EQ(TeamEvents(second_.get(), 5).size(), 1u);
  // Approval used the application up, so the same call finds nothing.
  EXPECT_EQ(Op(owner_.get(), op::kTeamPassApply, pass)["code"].asInt(), 404);

  EXPECT_EQ(Op(teacher_.get(), op::kTeamApply, apply)["code"].asInt(), 810);
  pass["accid"] = "teacher01";
  pass["reason"] = "full";
  EXPECT_EQ(Op(owner_.get(), op::kTeamRejectApply, pass)["code"].asInt(), 200);
  ASSERT_EQ(Sysmsgs(teacher_.get(), 1).size(), 1u);

  Json::Value closed;
  closed["tid"] = tid;
  closed["info"]["join_mode"] = 2;
  // student03 was let in above, so this 802 is about its role and not about membership.
  EXPECT_EQ(Op(third_.get(), op::kTeamUpdateInfo, closed)["code"].asInt(), 802);
  ASSERT_EQ(Op(owner_.get(), op::kTeamUpdateInfo, closed)["code"].asInt(), 200);
  EXPECT_EQ(TeamEvents(third_.get(), 3).size(), 1u);
  // The same application got 810 under join_mode 1; with join_mode 2 it is turned down at once.
  EXPECT_EQ(Op(teacher_.get(), op::kTeamApply, apply)["code"].asInt(), 802);
}

TEST_F(TeamOpsTest, TeamMessagesAndNotificationsReachMembersOnly) {
  const std::string tid = Create({"student02", "student03"});
  Json::Value send;
  // to_type 1 makes to_accid a team id.
  send["msg"]["to_type"] = 1;
  send["msg"]["to_accid"] = tid;
  send["msg"]["msg_type"] = 0;
  send["msg"]["msg_body"] = "hello team";
  send["msg"]["client_msg_id"] = "team-1";
  ASSERT_EQ(Op(second_.get(), op::kTalkSend, send)["code"].asInt(), 200);
  for (FakePeer* peer : {owner_.get(), third_.get()}) {
    const auto got = peer->Events(ev::kTalkMsg);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["content"]["content"]["talk_id"].asString(), tid);
    EXPECT_EQ(got[0]["content"]["content"]["from_id"].asString(), "student02");
  }
  EXPECT_TRUE(teacher_->Events(ev::kTalkMsg).empty());
  // The sender has only the reply to its request; its own message does not come back as an event.
  EXPECT_TRUE(second_->Events(ev::kTalkMsg).empty());
  send["msg"]["client_msg_id"] = "team-2";
  EXPECT_EQ(Op(teacher_.get(), op::kTalkSend, send)["code"].asInt(), 804);

  Json::Value mute;
  mute["tid"] = tid;
  mute["accid"] = "student03";
  mute["mute"] = true;
  EXPECT_EQ(Op(second_.get(), op::kTeamMuteMember, mute)["code"].asInt(), 802);
  ASSERT_EQ(Op(owner_.get(), op::kTeamMuteMember, mute)["code"].asInt(), 200);
  EXPECT_EQ(TeamEvents(third_.get(), 10).size(), 1u);
  send["msg"]["client_msg_id"] = "team-3";
  // A muted member gets 403, where an outsider got 804: it still belongs to the team but may not
  // speak.
  EXPECT_EQ(Op(third_.get(), op::kTalkSend, send)["code"].asInt(), 403);

  Json::Value note;
  note["msg"]["to_account"] = tid;
  note["msg"]["msg_type"] = 101;
  note["msg"]["attach"] = "{}";
  note["msg"]["client_msg_id"] = "team-note";
  ASSERT_EQ(Op(owner_.get(), op::kSysmsgSend, note)["code"].asInt(), 200);
  EXPECT_EQ(Sysmsgs(second_.get(), 101).size(), 1u);
  // student03 is still muted, which stops what it sends but not what it receives.
  EXPECT_EQ(Sysmsgs(third_.get(), 101).size(), 1u);
  EXPECT_TRUE(Sysmsgs(teacher_.get(), 101).empty());
  EXPECT_EQ(Op(teacher_.get(), op::kSysmsgSend, note)["code"].asInt(), 804);
}

TEST_F(TeamOpsTest, MalformedRequestsAreRefusedAndChangeNothing) {
  struct Case { const char* name; const char* op; Json::Value req; int code; };
  Json::Value not_array;
  // These requests are built by hand because Create would put in a valid name and expects success.
  not_array["info"]["type"] = 1;
  not_array["ids"] = "student02";
  Json::Value bad_type;
  bad_type["info"]["type"] = 5;
  Json::Value empty_normal;
  // Type 0 without members is refused, while type 1 without members is allowed, as the invitation
  // test relies on.
  empty_normal["info"]["type"] = 0;
  Json::Value bad_name;
  bad_name["info"]["type"] = 1;
  bad_name["info"]["name"] = 12;
  Json::Value unknown_member;
  unknown_member["info"]["type"] = 1;
  unknown_member["ids"].append("nobody");
  Json::Value traversal;
  traversal["tid"] = "../../teams";
  Json::Value no_tid;
  const std::vector<Case> cases = {
      {"ids not an array", op::kTeamCreate, not_array, 414},
      {"unknown team type", op::kTeamCreate, bad_type, 414},
      {"normal team without members", op::kTeamCreate, empty_normal, 414},
      {"name not a text", op::kTeamCreate, bad_name, 414},
      {"unknown account", op::kTeamCreate, unknown_member, 404},
      {"path as team id", op::kTeamDismiss, traversal, 803},
      {"no team id", op::kTeamLeave, no_tid, 414},
      {"unknown operation", "team.explode", traversal, 414},
  };
  for (const auto& c : cases) EXPECT_EQ(Op(owner_.get(), c.op, c.req)["code"].asInt(), c.code) << c.name;
  // The owner would belong to any team it had created, so a count of 0 shows that no refused
  // creation left a team behind.
  EXPECT_EQ(Op(owner_.get(), op::kTeamQueryAll, Json::Value())["count"].asInt(), 0);

  const std::string tid = Create({"student02"});
  Json::Value req;
  req["tid"] = tid;
  EXPECT_EQ(Op(second_.get(), op::kTeamDismiss, req)["code"].asInt(), 802);
  // The owner cannot leave its own team; dismissing it, as below, is what works.
  EXPECT_EQ(Op(owner_.get(), op::kTeamLeave, req)["code"].asInt(), 802);
  FakePeer stranger;
  EXPECT_EQ(Op(&stranger, op::kTeamQueryInfo, req)["code"].asInt(), 1001);
  ASSERT_EQ(Op(owner_.get(), op::kTeamDismiss, req)["code"].asInt(), 200);
  EXPECT_EQ(TeamEvents(second_.get(), 4).size(), 1u);
  // 803 instead of 804: the team itself is gone, so membership no longer comes into it.
  EXPECT_EQ(Op(second_.get(), op::kTeamQueryInfo, req)["code"].asInt(), 803);
}

TEST_F(TeamOpsTest, TeamsSurviveARestart) {
  const std::string tid = Create({"student02", "student03"});
  owner_.reset();
  second_.reset();
  third_.reset();
  teacher_.reset();
  Close();
  Open();
  // Signing in as a member who is not the creator shows that memberships were kept and not only
  // the team. The count of 3 is the owner and the two added students.
  auto again = SignIn("student03");
  const Json::Value all = Op(again.get(), op::kTeamQueryAll, Json::Value());
  ASSERT_EQ(all["count"].asInt(), 1);
  EXPECT_EQ(all["teams"][0]["tid"].asString(), tid);
  EXPECT_EQ(all["teams"][0]["member_count"].asInt(), 3);
  EXPECT_EQ(all["teams"][0]["creator"].asString(), "student01");
}

}  // namespace
}  // namespace localcloud::testing
