// The test facilities of test_admin.h. A cut account: every link of the
// account closes, a sign-in or room entry while cut is closed unanswered,
// other accounts go on, and once restored the account signs in again. A
// failure set for one account and one kind of request: only those are
// answered with its code, until it is ended.
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

TEST_F(HubTest, ACutAccountLosesEveryLinkUntilRestored) {
  auto client = SignIn("student01");
  auto member = EnterRoom(client.get(), 10001);
  auto other = SignIn("student02");
  Json::Value request_enter;
  request_enter["op"] = protocol::op::kChatroomRequestEnter;
  request_enter["room_id"] = Json::Int64(10001);
  const Json::Value entry = Call(client.get(), request_enter);
  ASSERT_EQ(entry["code"].asInt(), 200);
  hub_->SetLinkCut("student01", true);
  EXPECT_TRUE(client->closed);
  EXPECT_TRUE(member->closed);
  EXPECT_FALSE(other->closed);

  // A new sign-in of the cut account is closed before it is answered.
  const Json::Value login = LessonLogin("student01", "velmora01", "1001");
  FakePeer again;
  protocol::Frame frame;
  frame.json["op"] = protocol::op::kLogin;
  frame.json["sn"] = 1;
  frame.json["app_key"] = app_key_;
  frame.json["accid"] = login["ACCID"];
  frame.json["token"] = login["TOKEN"];
  hub_->OnFrame(&again, frame);
  EXPECT_TRUE(again.closed);
  EXPECT_TRUE(again.received.empty());
  // So is a room link entering with the account's entry data.
  FakePeer room_again;
  protocol::Frame enter;
  enter.json["op"] = protocol::op::kChatroomEnter;
  enter.json["sn"] = 2;
  enter.json["room_id"] = Json::Int64(10001);
  enter.json["entry"] = entry["entry"];
  hub_->OnFrame(&room_again, enter);
  EXPECT_TRUE(room_again.closed);
  EXPECT_TRUE(room_again.received.empty());
  EXPECT_EQ(Op(other.get(), protocol::op::kPing)["code"].asInt(), 200);

  hub_->SetLinkCut("student01", false);
  auto back = SignIn("student01");
  EXPECT_FALSE(back->closed);
}

TEST_F(HubTest, AFailureSetForAnAccountAnswersOnlyItsRequestsOfThatKind) {
  auto client = SignIn("student01");
  auto other = SignIn("student02");
  Json::Value create;
  create["room_name"] = "10001";
  ASSERT_EQ(Op(client.get(), protocol::op::kVchatCreateRoom, create)["code"].asInt(), 200);
  hub_->SetFailure("student01", protocol::op::kVchatJoinRoom, 500);
  EXPECT_EQ(Op(client.get(), protocol::op::kVchatJoinRoom, create)["code"].asInt(), 500);
  EXPECT_EQ(Op(client.get(), protocol::op::kPing)["code"].asInt(), 200);
  EXPECT_EQ(Op(other.get(), protocol::op::kVchatJoinRoom, create)["code"].asInt(), 200);
  hub_->SetFailure("student01", protocol::op::kVchatJoinRoom, 0);
  EXPECT_EQ(Op(client.get(), protocol::op::kVchatJoinRoom, create)["code"].asInt(), 200);
}

}  // namespace
}  // namespace localcloud::testing
