// Instant messaging across an account's devices and across sign-ins: copies
// of one's own messages on the other signed-in clients, recall notices that
// wait for a signed-out account, history read forward, and receipts that
// only one-to-one messages take.
#include <string>
#include <vector>

#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;

constexpr int kPhone = 1;  // a second kind of client beside the Windows one

// Adds to the fixture a sign-in with a chosen client type, so that one account can hold several
// links at once, and builders for sends, recalls and history pages in either direction.
class TalkSyncTest : public HubTest {
 protected:
  // Lesson login and sign-in of a client link of the given client type.
  std::unique_ptr<FakePeer> SignInAs(const std::string& user, int client_type, Json::Value* reply = nullptr) {
    const Json::Value login = LessonLogin(user, "velmora01", "1001");
    auto peer = std::make_unique<FakePeer>();
    Json::Value req;
    req["op"] = op::kLogin;
    req["app_key"] = app_key_;
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    req["client_type"] = client_type;
    const Json::Value answer = Call(peer.get(), req);
    // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that returns
    // void. After a refused login the peer is still returned, and the test goes on with a link
    // that is not signed in.
    EXPECT_EQ(answer["code"].asInt(), 200);
    if (reply) *reply = answer;
    return peer;
  }
  Json::Value Text(const std::string& to, const std::string& text) {
    Json::Value req;
    req["op"] = op::kTalkSend;
    req["msg"]["to_type"] = 0;
    req["msg"]["to_accid"] = to;
    req["msg"]["msg_type"] = 0;
    req["msg"]["msg_body"] = text;
    req["msg"]["client_msg_id"] = "sync-" + std::to_string(++msg_counter_);
    return req;
  }
  // Takes the request as it was sent, not the ack: its msg holds the client id by which the hub
  // finds the message.
  Json::Value Recall(const Json::Value& sent) {
    Json::Value req;
    req["op"] = op::kTalkRecall;
    req["msg"] = sent["msg"];
    req["notify"] = "gone";
    return req;
  }
  // Without reverse the page runs from end back to older entries, with reverse from from on to
  // newer ones. The bound where the page starts is left out and the bound where it stops is
  // included; 0 leaves a side open.
  Json::Value Page(FakePeer* peer, const std::string& id, int64_t from, int64_t end, bool reverse) {
    Json::Value req;
    req["op"] = op::kMsglogQuery;
    req["id"] = id;
    req["to_type"] = 0;
    req["limit"] = 20;
    req["from_time"] = Json::Int64(from);
    req["end_time"] = Json::Int64(end);
    req["reverse"] = reverse ? 1 : 0;
    return Call(peer, req);
  }
  static std::vector<std::string> Bodies(const Json::Value& page) {
    std::vector<std::string> out;
    for (const auto& m : page["content"]) out.push_back(m["msg_body"].asString());
    return out;
  }
};

TEST_F(TalkSyncTest, OwnMessagesReachTheSendersOtherDevicesAsSyncedCopies) {
  // The pc signs in first, so the phone's login reply lists the pc, and the pc learns of the phone
  // by an event.
  auto pc = SignInAs("student01", kClientTypeWindows);
  Json::Value phone_login;
  auto phone = SignInAs("student01", kPhone, &phone_login);
  auto peer = SignIn("student02");

  // Both devices stay signed in and know of each other.
  EXPECT_FALSE(pc->closed);
  ASSERT_EQ(phone_login["other_clients_pres"].size(), 1u);
  EXPECT_EQ(phone_login["other_clients_pres"][0]["client_type"].asInt(), kClientTypeWindows);
  const auto came = pc->Events(ev::kMultispot);
  ASSERT_EQ(came.size(), 1u);
  EXPECT_EQ(came[0]["multi_spot_notiy_type"].asInt(), 2);
  EXPECT_EQ(came[0]["other_clients_pres"][0]["client_type"].asInt(), kPhone);

  const Json::Value sent = Text("student02", "from the pc");
  const Json::Value ack = Call(pc.get(), sent);
  ASSERT_EQ(ack["code"].asInt(), 200);
  const auto at_peer = peer->Events(ev::kTalkMsg);
  ASSERT_EQ(at_peer.size(), 1u);
  EXPECT_EQ(at_peer[0]["content"]["feature"].asInt(), 0);
  const auto copies = phone->Events(ev::kTalkMsg);
  ASSERT_EQ(copies.size(), 1u);
  // feature tells the copies apart: 0 on the live message to the receiver, 3 on the copy synced to
  // the sender's other device.
  EXPECT_EQ(copies[0]["content"]["feature"].asInt(), 3);
  const Json::Value& copy = copies[0]["content"]["content"];
  EXPECT_EQ(copy["from_id"].asString(), "student01");
  EXPECT_EQ(copy["to_accid"].asString(), "student02");
  // On the sender's other device the conversation is the one with the receiver, so talk_id is
  // student02; the receiver's own copy is filed under the sender.
  EXPECT_EQ(copy["talk_id"].asString(), "student02");
  EXPECT_EQ(copy["msg_body"].asString(), "from the pc");
  EXPECT_EQ(copy["time"].asInt64(), ack["msg_timetag"].asInt64());
  EXPECT_TRUE(pc->Events(ev::kTalkMsg).empty());  // the sending client has its ack

  // The other way round, and a message its sender keeps off the other devices.
  ASSERT_EQ(Call(phone.get(), Text("student02", "from the phone"))["code"].asInt(), 200);
  ASSERT_EQ(pc->Events(ev::kTalkMsg).size(), 1u);
  EXPECT_EQ(pc->Events(ev::kTalkMsg)[0]["content"]["feature"].asInt(), 3);
  Json::Value unsynced = Text("student02", "this device only");
  // With sync_msg at 0 the phone stays at one copy, while the peer reaches three: the pc's first
  // message, the phone's and this one.
  unsynced["msg"]["sync_msg"] = 0;
  ASSERT_EQ(Call(pc.get(), unsynced)["code"].asInt(), 200);
  EXPECT_EQ(phone->Events(ev::kTalkMsg).size(), 1u);
  EXPECT_EQ(peer->Events(ev::kTalkMsg).size(), 3u);

  // A recall reaches the peer and the sender's other device.
  ASSERT_EQ(Call(pc.get(), Recall(sent))["code"].asInt(), 200);
  ASSERT_EQ(phone->Events(ev::kTalkRecall).size(), 1u);
  EXPECT_EQ(phone->Events(ev::kTalkRecall)[0]["notices"][0]["msg_id"].asString(),
            sent["msg"]["client_msg_id"].asString());
  EXPECT_EQ(peer->Events(ev::kTalkRecall).size(), 1u);
  EXPECT_TRUE(pc->Events(ev::kTalkRecall).empty());

  // The phone goes: the pc hears of it and stays the account's client.
  hub_->OnClosed(phone.get());
  const auto gone = pc->Events(ev::kMultispot);
  // Events keeps earlier entries, so index 0 is still the phone's arrival with type 2 and index 1
  // is its departure with type 3.
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[1]["multi_spot_notiy_type"].asInt(), 3);
  ASSERT_EQ(Call(peer.get(), Text("student01", "still there?"))["code"].asInt(), 200);
  // The first of the two is the synced copy of the phone's message, the second this new one from
  // the peer.
  EXPECT_EQ(pc->Events(ev::kTalkMsg).size(), 2u);
}

// An account has one link for each client type: the second Windows client ends the first, and the
// phone is left alone.
TEST_F(TalkSyncTest, ASecondClientOfTheSameKindStillEndsTheFirst) {
  auto phone = SignInAs("student01", kPhone);
  auto pc = SignInAs("student01", kClientTypeWindows);
  auto pc_again = SignInAs("student01", kClientTypeWindows);
  EXPECT_TRUE(pc->closed);
  ASSERT_EQ(pc->Events(ev::kKickout).size(), 1u);
  EXPECT_FALSE(phone->closed);
  hub_->OnClosed(pc.get());  // the ended link closing late changes nothing
  auto peer = SignIn("student02");
  ASSERT_EQ(Call(peer.get(), Text("student01", "hi"))["code"].asInt(), 200);
  // Both links that remain get the message. Had the late close of the old pc link removed the
  // entry of its successor, pc_again would get nothing.
  EXPECT_EQ(pc_again->Events(ev::kTalkMsg).size(), 1u);
  EXPECT_EQ(phone->Events(ev::kTalkMsg).size(), 1u);
}

TEST_F(TalkSyncTest, RecallNoticesWaitForASignedOutReceiver) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  const Json::Value seen = Text("student02", "seen, then recalled");
  ASSERT_EQ(Call(a.get(), seen)["code"].asInt(), 200);
  ASSERT_EQ(b->Events(ev::kTalkMsg).size(), 1u);
  // From here student02 is signed out. It has already received the first message, and the next one
  // will be recalled before it ever gets there.
  hub_->OnClosed(b.get());

  const Json::Value unseen = Text("student02", "never seen");
  ASSERT_EQ(Call(a.get(), unseen)["code"].asInt(), 200);
  ASSERT_EQ(Call(a.get(), Recall(seen))["code"].asInt(), 200);
  ASSERT_EQ(Call(a.get(), Recall(unseen))["code"].asInt(), 200);
  ASSERT_EQ(Call(a.get(), Text("student02", "kept"))["code"].asInt(), 200);

  // The notices survive a restart of the service and come after the
  // messages that waited, once.
  a.reset();
  Close();
  Open();
  auto back = SignIn("student02");
  const auto batch = back->Events(ev::kTalkMsgs);
  ASSERT_EQ(batch.size(), 1u);
  // Three messages were sent in all, but the batch holds one: the first was delivered live, and
  // the recalled one is taken out of what waits.
  ASSERT_EQ(batch[0]["contents"].size(), 1u);
  EXPECT_EQ(batch[0]["contents"][0]["content"]["msg_body"].asString(), "kept");
  const auto recalls = back->Events(ev::kTalkRecall);
  ASSERT_EQ(recalls.size(), 2u);
  EXPECT_EQ(recalls[0]["notices"][0]["msg_id"].asString(), seen["msg"]["client_msg_id"].asString());
  // msg_exist tells the client whether it has a copy to remove: true for the message it had
  // received, false for the one recalled before delivery. The notices come in the order of the
  // recalls.
  EXPECT_TRUE(recalls[0]["notices"][0]["msg_exist"].asBool());
  EXPECT_EQ(recalls[0]["notices"][0]["from_id"].asString(), "student01");
  EXPECT_EQ(recalls[0]["notices"][0]["notify"].asString(), "gone");
  EXPECT_EQ(recalls[1]["notices"][0]["msg_id"].asString(), unseen["msg"]["client_msg_id"].asString());
  EXPECT_FALSE(recalls[1]["notices"][0]["msg_exist"].asBool());
  EXPECT_GT(recalls[0]["notices"][0]["msg_time"].asInt64(), 0);

  hub_->OnClosed(back.get());
  auto again = SignIn("student02");
  EXPECT_TRUE(again->Events(ev::kTalkRecall).empty());
}

TEST_F(TalkSyncTest, HistoryPagesGoBackOrForwardInOrder) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  std::vector<int64_t> times;
  for (int i = 0; i < 25; ++i) {
    times.push_back(Call(a.get(), Text("student02", std::to_string(i)))["msg_timetag"].asInt64());
  }
  // Message i has the body i, so a page is described by its first number, its count and a step of
  // -1 or 1. For example 24, 20, -1 means 24 down to 5.
  auto expect_bodies = [](const Json::Value& page, int first, int count, int step) {
    ASSERT_EQ(page["code"].asInt(), 200);
    ASSERT_EQ(page["count"].asInt(), count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(page["content"][i]["msg_body"].asString(), std::to_string(first + i * step));
  };
  struct Case { const char* name; int64_t from, end; bool reverse; int first, count, step; };
  const std::vector<Case> cases = {
      {"back from the newest", 0, 0, false, 24, 20, -1},
      {"back from an anchor", 0, times[5], false, 4, 5, -1},
      {"back, down to a start", times[10], times[15], false, 14, 5, -1},
      {"forward from the oldest", 0, 0, true, 0, 20, 1},
      {"forward after an anchor", times[19], 0, true, 20, 5, 1},
      {"forward, up to an end", times[2], times[6], true, 3, 4, 1},
  };
  // The bounded cases show which ends count. Back from times[15] to times[10] gives 14 to 10, and
  // forward from times[2] to times[6] gives 3 to 6: the starting bound is left out, the far one is
  // included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_bodies(Page(a.get(), "student02", c.from, c.end, c.reverse), c.first, c.count, c.step);
  }
  // Paging forward walks the whole log once, in order.
  std::vector<std::string> walked;
  int64_t from = 0;
  for (;;) {
    const Json::Value page = Page(b.get(), "student01", from, 0, true);
    for (const auto& body : Bodies(page)) walked.push_back(body);
    // A short page is the last one. Here the first page gives 0 to 19, and the second, from the
    // time of 19, gives 20 to 24 and ends the loop. A log of exactly 40 would take a third, empty
    // page.
    if (page["count"].asInt() < 20) break;
    from = page["content"][19]["time"].asInt64();
  }
  ASSERT_EQ(walked.size(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(walked[i], std::to_string(i));
  // A start later than the end is refused as a bad request and not answered with an empty page.
  EXPECT_EQ(Page(a.get(), "student02", times[6], times[2], false)["code"].asInt(), 414);
}

TEST_F(TalkSyncTest, ReadReceiptsAreForOneToOneMessagesOnly) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  Json::Value create;
  create["op"] = op::kTeamCreate;
  create["info"]["name"] = "receipts";
  create["info"]["type"] = 1;
  // With this setting student02 belongs to the team at once; nothing in the test accepts an
  // invitation, yet the team message reaches it.
  create["info"]["be_invite_mode"] = 1;
  create["ids"].append("student02");
  const std::string tid = Call(a.get(), create)["tid"].asString();
  ASSERT_FALSE(tid.empty());
  Json::Value team_msg = Text(tid, "to the team");
  // Text builds a one-to-one message, so the type is changed here to make the hub read the
  // receiver as a team id.
  team_msg["msg"]["to_type"] = 1;
  ASSERT_EQ(Call(a.get(), team_msg)["code"].asInt(), 200);
  // student02 did receive the message, so the refusal below is due to its being a team message and
  // not to a missing one.
  ASSERT_FALSE(b->Events(ev::kTalkMsg).empty());

  Json::Value receipt;
  receipt["op"] = op::kMsglogReceipt;
  receipt["msg"] = team_msg["msg"];
  EXPECT_EQ(Call(b.get(), receipt)["code"].asInt(), 414);
  EXPECT_TRUE(a->Events(ev::kMsglogStatus).empty());
}

}  // namespace
}  // namespace localcloud::testing
