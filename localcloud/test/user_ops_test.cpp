// Users and friends through the hub: name cards, black and mute lists with
// their effect on messages, and friend requests.
#include <string>
#include <vector>

#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;

// Exercises name cards, black and mute lists and friendships, with no state beyond the fixture's.
// Each test signs in its own peers, sends requests as one of them, and checks the reply code there
// and the events gathered by the other. Friend events share one name and are told apart by "type":
// 1 for a request, 2 for a deletion, 3 for a changed profile and 5 for a list. Events pile up on a
// peer and relations persist between steps, so the order of calls within a test matters.
class UserOpsTest : public HubTest {};

TEST_F(UserOpsTest, CardsAreReadByAnyoneAndChangedByTheirOwnerOnly) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  Json::Value get;
  get["accids"].append("student01");
  // An unknown account and a path-like name do not fail the request. They are left out of the
  // answer, so three names give one card.
  get["accids"].append("nobody");
  get["accids"].append("../../x");
  Json::Value cards = Op(b.get(), op::kUserGetCards, get);
  ASSERT_EQ(cards["code"].asInt(), 200);
  ASSERT_EQ(cards["cards"].size(), 1u);
  EXPECT_EQ(cards["cards"][0]["accid"].asString(), "student01");
  EXPECT_FALSE(cards["cards"][0]["name"].asString().empty());  // the account's nick

  Json::Value update;
  update["card"]["accid"] = "student01";
  update["card"]["name"] = "Amy";
  update["card"]["sign"] = "hi";
  update["card"]["gender"] = 2;
  update["card"]["ex"] = "{\"k\":1}";
  // The same update is sent by both users, so only the identity of the sender separates 403 from
  // 200.
  EXPECT_EQ(Op(b.get(), op::kUserUpdateCard, update)["code"].asInt(), 403);  // somebody else's card
  ASSERT_EQ(Op(a.get(), op::kUserUpdateCard, update)["code"].asInt(), 200);
  const auto changed = b->Events(ev::kUserCardsChanged);
  // One event and not two: the refused update was not announced.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["cards"][0]["name"].asString(), "Amy");
  cards = Op(b.get(), op::kUserGetCards, get);
  EXPECT_EQ(cards["cards"][0]["sign"].asString(), "hi");
  EXPECT_EQ(cards["cards"][0]["gender"].asInt(), 2);

  // One field at a time is swapped for an array in a copy of the accepted update, so each 414
  // comes from that field alone.
  for (const char* key : {"name", "gender", "ex"}) {
    Json::Value bad = update;
    bad["card"][key] = Json::Value(Json::arrayValue);
    EXPECT_EQ(Op(a.get(), op::kUserUpdateCard, bad)["code"].asInt(), 414) << key;
  }
  // Replaces the whole array with a plain text, which is refused even though it names a real
  // account.
  get["accids"] = "student01";
  EXPECT_EQ(Op(b.get(), op::kUserGetCards, get)["code"].asInt(), 414);
}

TEST_F(UserOpsTest, BlackAndMuteListsAndTheBlackListStopsMessages) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  // Sets or clears one relation and returns just the code; "on" false takes an entry off again.
  auto set = [&](FakePeer* by, const std::string& who, const char* kind, bool on) {
    Json::Value req;
    req["accid"] = who;
    req["kind"] = kind;
    req["set"] = on;
    return Op(by, op::kUserSetRelation, req)["code"].asInt();
  };
  EXPECT_EQ(set(a.get(), "student02", "black", true), 200);
  EXPECT_EQ(set(a.get(), "student03", "mute", true), 200);
  EXPECT_EQ(set(a.get(), "nobody", "mute", true), 404);
  EXPECT_EQ(set(a.get(), "student01", "black", true), 414);
  EXPECT_EQ(set(a.get(), "student02", "ban", true), 414);
  const Json::Value lists = Op(a.get(), op::kUserGetLists, Json::Value());
  // Five calls were made and three refused, leaving two entries. The first is the blacklisted
  // student02, the second student03, who is muted only.
  ASSERT_EQ(lists["lists"].size(), 2u);
  EXPECT_EQ(lists["lists"][0]["accid"].asString(), "student02");
  EXPECT_TRUE(lists["lists"][0]["is_black"].asBool());
  EXPECT_FALSE(lists["lists"][1]["is_black"].asBool());
  EXPECT_EQ(Op(b.get(), op::kUserGetLists, Json::Value())["lists"].size(), 0u);  // lists are one's own

  Json::Value msg;
  msg["msg"]["to_type"] = 0;
  msg["msg"]["to_accid"] = "student01";
  msg["msg"]["msg_type"] = 0;
  msg["msg"]["msg_body"] = "hey";
  msg["msg"]["client_msg_id"] = "blocked-1";
  // student01 listed student02, so it is messages from student02 to student01 that stop. The
  // sender learns this from code 7101.
  EXPECT_EQ(Op(b.get(), op::kTalkSend, msg)["code"].asInt(), 7101);
  EXPECT_TRUE(a->Events(ev::kTalkMsg).empty());
  EXPECT_EQ(set(a.get(), "student02", "black", false), 200);
  // The very same message, client_msg_id included, is accepted once the entry is cleared, so the
  // refusal did not use up the id.
  EXPECT_EQ(Op(b.get(), op::kTalkSend, msg)["code"].asInt(), 200);
}

TEST_F(UserOpsTest, FriendRequestsRoundTrip) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  Json::Value ask;
  ask["accid"] = "student02";
  // verify_type 2 asks and 3 agrees; the last test uses 1, which adds the friend without waiting
  // for an answer.
  ask["verify_type"] = 2;
  ask["msg"] = "be my friend";
  ASSERT_EQ(Op(a.get(), op::kFriendRequest, ask)["code"].asInt(), 200);
  const auto asked = b->Events(ev::kFriendChanged);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["type"].asInt(), 1);
  EXPECT_EQ(asked[0]["content"]["accid"].asString(), "student01");
  // The inner type repeats the verify_type that was sent, while the outer one tells what kind of
  // event this is.
  EXPECT_EQ(asked[0]["content"]["type"].asInt(), 2);
  EXPECT_EQ(asked[0]["content"]["msg"].asString(), "be my friend");

  Json::Value agree;
  // The one who agrees names the account that asked, so the pair is the request's seen from the
  // other side.
  agree["accid"] = "student01";
  agree["verify_type"] = 3;
  Json::Value wrong = agree;
  wrong["accid"] = "student03";
  EXPECT_EQ(Op(b.get(), op::kFriendRequest, wrong)["code"].asInt(), 404);  // nobody asked
  ASSERT_EQ(Op(b.get(), op::kFriendRequest, agree)["code"].asInt(), 200);
  Json::Value profile;
  profile["accid"] = "student02";
  const Json::Value p = Op(a.get(), op::kFriendGetProfile, profile)["profile"];
  EXPECT_EQ(p["flag"].asInt(), 1);
  EXPECT_EQ(p["beflag"].asInt(), 1);

  Json::Value update;
  update["profile"]["accid"] = "student02";
  update["profile"]["alias"] = "Bee";
  ASSERT_EQ(Op(a.get(), op::kFriendUpdate, update)["code"].asInt(), 200);
  EXPECT_EQ(Op(a.get(), op::kFriendGetProfile, profile)["profile"]["alias"].asString(), "Bee");
  update["profile"]["accid"] = "student03";
  // An alias can be set only for a friend; student03 is an existing account but not one.
  EXPECT_EQ(Op(a.get(), op::kFriendUpdate, update)["code"].asInt(), 404);

  Json::Value del;
  del["accid"] = "student02";
  ASSERT_EQ(Op(a.get(), op::kFriendDelete, del)["code"].asInt(), 200);
  bool deleted = false;
  // Searches all friend events, because b also holds the earlier ones, such as the request of type
  // 1.
  for (const auto& e : b->Events(ev::kFriendChanged)) deleted |= e["type"].asInt() == 2;
  EXPECT_TRUE(deleted);
  EXPECT_EQ(Op(a.get(), op::kFriendDelete, del)["code"].asInt(), 404);
  // The profile can still be read after the deletion, with flag back at 0 instead of an error.
  EXPECT_EQ(Op(a.get(), op::kFriendGetProfile, profile)["profile"]["flag"].asInt(), 0);
}

// A user's own changes to its friend list come back to its client as the
// profiles they leave, as they would to its other devices; a client that
// signs in later gets the whole list.
TEST_F(UserOpsTest, OwnFriendChangesComeBackAndSignInBringsTheList) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  // Walks back from the newest event to the latest list. A null value means no list ever came,
  // which a test can tell from an empty list.
  auto last_list = [](FakePeer* peer) {
    const auto events = peer->Events(ev::kFriendChanged);
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if ((*it)["type"].asInt() == 5) return (*it)["content"]["list"];
    }
    return Json::Value();
  };
  Json::Value add;
  add["accid"] = "student02";
  add["verify_type"] = 1;
  ASSERT_EQ(Op(a.get(), op::kFriendRequest, add)["code"].asInt(), 200);
  Json::Value list = last_list(a.get());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["accid"].asString(), "student02");
  EXPECT_EQ(list[0]["flag"].asInt(), 1);

  Json::Value update;
  update["profile"]["accid"] = "student02";
  update["profile"]["alias"] = "Bee";
  ASSERT_EQ(Op(a.get(), op::kFriendUpdate, update)["code"].asInt(), 200);
  const auto updates = a->Events(ev::kFriendChanged);
  ASSERT_FALSE(updates.empty());
  // A changed alias comes back as a single profile of type 3, not as another list.
  EXPECT_EQ(updates.back()["type"].asInt(), 3);
  EXPECT_EQ(updates.back()["content"]["info"]["alias"].asString(), "Bee");
  EXPECT_TRUE(last_list(b.get()).isNull());  // nobody else hears of the alias

  // A new peer starts with no events, so the list found on it was brought by this sign-in.
  auto again = SignIn("student01");
  list = last_list(again.get());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["alias"].asString(), "Bee");

  Json::Value del;
  del["accid"] = "student02";
  ASSERT_EQ(Op(again.get(), op::kFriendDelete, del)["code"].asInt(), 200);
  list = last_list(again.get());
  ASSERT_EQ(list.size(), 1u);
  // A deleted friend stays in the list event as an entry with flag 0, so a reader has to look at
  // the flag and not just at who is listed.
  EXPECT_EQ(list[0]["flag"].asInt(), 0);
  EXPECT_TRUE(SignIn("student03")->Events(ev::kFriendChanged).empty());  // no friends, no list
}

}  // namespace
}  // namespace localcloud::testing
