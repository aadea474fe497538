// Instant messaging through the hub: sends and acks, offline delivery,
// recall, history pages, receipts, unread counts and custom notifications.
#include <set>
#include <string>
#include <vector>

#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;

// Text and Custom only build a request, so a test can edit it, keep it or send it twice, while
// Query and Unread also send theirs and return the reply. The tests then compare that reply with
// the events recorded by the FakePeer of the other account.
class TalkOpsTest : public HubTest {
 protected:
  Json::Value Text(const std::string& to, const std::string& text) {
    Json::Value req;
    req["op"] = op::kTalkSend;
    req["msg"]["to_type"] = 0;
    req["msg"]["to_accid"] = to;
    req["msg"]["msg_type"] = 0;
    req["msg"]["msg_body"] = text;
    // The counter is raised on each build, so two built messages never share a client id. A test
    // that wants a repeat sends the same Json::Value twice instead of building it again.
    req["msg"]["client_msg_id"] = "im-" + std::to_string(++msg_counter_);
    return req;
  }
  // Reads one page of the peer's conversation with id, newest first. An end_time of 0 starts at
  // the newest entry; any other value gives entries strictly before it, so the time of a page's
  // last entry asks for the next page. With online set, the server's copy of the log is read
  // instead of the account's own.
  Json::Value Query(FakePeer* peer, const std::string& id, int64_t end_time = 0, int limit = 20, bool online = false) {
    Json::Value req;
    req["op"] = op::kMsglogQuery;
    req["online"] = online;
    req["id"] = id;
    req["to_type"] = 0;
    req["limit"] = limit;
    req["end_time"] = Json::Int64(end_time);
    return Call(peer, req);
  }
  Json::Value Unread(FakePeer* peer, const std::string& id) {
    Json::Value req;
    req["op"] = op::kSessionUnread;
    req["id"] = id;
    req["to_type"] = 0;
    return Call(peer, req);
  }
  // A save_flag of -1 leaves custom_save_flag out of the request altogether, so the default case
  // tests a missing field and not one that is set to some value.
  Json::Value Custom(const std::string& to, int type, int save_flag = -1) {
    Json::Value req;
    req["op"] = op::kSysmsgSend;
    req["msg"]["to_account"] = to;
    req["msg"]["msg_type"] = type;
    req["msg"]["attach"] = "{\"type\":10}";
    req["msg"]["client_msg_id"] = "sys-" + std::to_string(++msg_counter_);
    if (save_flag >= 0) req["msg"]["custom_save_flag"] = save_flag;
    return req;
  }
};

// Follows one message from the request through the ack to the event at the receiver. The hub keeps
// the body and the client id, but sets the sender itself and blanks the sender's local path.
TEST_F(TalkOpsTest, TextReachesTheOnlinePeerWithTheSenderSetByTheService) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  Json::Value req = Text("student02", "hello");
  req["msg"]["from_id"] = "teacher01";  // a forged sender is ignored
  req["msg"]["local_res_path"] = "C:\\private\\file.txt";
  const Json::Value ack = Call(a.get(), req);
  ASSERT_EQ(ack["code"].asInt(), 200);
  EXPECT_EQ(ack["talk_id"].asString(), "student02");
  EXPECT_EQ(ack["msg_id"].asString(), req["msg"]["client_msg_id"].asString());
  EXPECT_GT(ack["msg_timetag"].asInt64(), 0);

  const auto got = b->Events(ev::kTalkMsg);
  ASSERT_EQ(got.size(), 1u);
  const Json::Value& msg = got[0]["content"]["content"];
  EXPECT_EQ(got[0]["content"]["rescode"].asInt(), 200);
  EXPECT_EQ(msg["from_id"].asString(), "student01");
  EXPECT_EQ(msg["to_accid"].asString(), "student02");
  // talk_id names the other party as each side sees it: student02 in the sender's ack, student01
  // in the copy the receiver gets.
  EXPECT_EQ(msg["talk_id"].asString(), "student01");
  EXPECT_EQ(msg["msg_body"].asString(), "hello");
  EXPECT_EQ(msg["local_res_path"].asString(), "");
  // Ack and delivered copy must carry the same time, since clients page through history and match
  // receipts by it.
  EXPECT_EQ(msg["time"].asInt64(), ack["msg_timetag"].asInt64());
  EXPECT_TRUE(a->Events(ev::kTalkMsg).empty());

  // Sending the same message again acknowledges it without a second delivery.
  EXPECT_EQ(Call(a.get(), req)["msg_timetag"].asInt64(), ack["msg_timetag"].asInt64());
  // Events returns what the peer has received so far and does not empty the list, so a count that
  // is still 1 proves that the repeat was not delivered.
  EXPECT_EQ(b->Events(ev::kTalkMsg).size(), 1u);
}

// Attachments are compared as strings, so the hub has to pass them on unchanged; parsing and
// writing them again could reorder keys or alter numbers and would fail here.
TEST_F(TalkOpsTest, EveryMessageKindIsCarriedWithItsAttachment) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  struct Case { int type; std::string attach; };
  const std::vector<Case> cases = {
      {1, R"({"md5":"aa","size":10,"url":"http://127.0.0.1/f/1","name":"p.png","ext":"png","w":2,"h":3})"},
      {2, R"({"md5":"bb","size":20,"url":"http://127.0.0.1/f/2","name":"a.aac","ext":"aac","dur":1500})"},
      {4, R"({"title":"here","lat":1.5,"lng":2.5})"},
      {6, R"({"md5":"cc","size":30,"url":"http://127.0.0.1/f/3","name":"f.txt","ext":"txt"})"},
      {100, R"({"type":4,"data":{"flag":0}})"},
  };
  for (const auto& c : cases) {
    Json::Value req = Text("student02", "");
    req["msg"]["msg_type"] = c.type;
    req["msg"]["msg_attach"] = c.attach;
    EXPECT_EQ(Call(a.get(), req)["code"].asInt(), 200) << c.type;
  }
  const auto got = b->Events(ev::kTalkMsg);
  // The size is asserted before the loop because the loop indexes got by the position of the case;
  // a lost message would otherwise read past the end.
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(got[i]["content"]["content"]["msg_type"].asInt(), cases[i].type);
    EXPECT_EQ(got[i]["content"]["content"]["msg_attach"].asString(), cases[i].attach);
  }
}

TEST_F(TalkOpsTest, MalformedSendsAreRefusedAndChangeNothing) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  // Each edit starts from a text that would be accepted and spoils it, so the expected code can
  // come only from that edit. A malformed request gives 414, a well-formed one to an account that
  // does not exist 404, and one to a team that does not exist 803.
  struct Case { const char* name; std::function<void(Json::Value&)> edit; int code; };
  const std::vector<Case> cases = {
      {"no message", [](Json::Value& r) { r.removeMember("msg"); }, 414},
      {"message not an object", [](Json::Value& r) { r["msg"] = "text"; }, 414},
      {"no receiver", [](Json::Value& r) { r["msg"].removeMember("to_accid"); }, 414},
      {"receiver of wrong type", [](Json::Value& r) { r["msg"]["to_accid"] = 12; }, 414},
      {"unknown receiver", [](Json::Value& r) { r["msg"]["to_accid"] = "nobody"; }, 404},
      {"path as receiver", [](Json::Value& r) { r["msg"]["to_accid"] = "../../etc/passwd"; }, 404},
      {"control character in id", [](Json::Value& r) { r["msg"]["client_msg_id"] = std::string("a\nb"); }, 414},
      {"no client id", [](Json::Value& r) { r["msg"]["client_msg_id"] = ""; }, 414},
      {"overlong client id", [](Json::Value& r) { r["msg"]["client_msg_id"] = std::string(300, 'x'); }, 414},
      {"unknown type", [](Json::Value& r) { r["msg"]["msg_type"] = 77; }, 414},
      {"notification type", [](Json::Value& r) { r["msg"]["msg_type"] = 5; }, 414},
      {"image without attachment", [](Json::Value& r) { r["msg"]["msg_type"] = 1; }, 414},
      {"file with broken attachment", [](Json::Value& r) { r["msg"]["msg_type"] = 6; r["msg"]["msg_attach"] = "{"; }, 414},
      {"overlong body", [](Json::Value& r) { r["msg"]["msg_body"] = std::string(20000, 'x'); }, 414},
      {"bad session type", [](Json::Value& r) { r["msg"]["to_type"] = 7; }, 414},
      {"unknown team", [](Json::Value& r) { r["msg"]["to_type"] = 1; r["msg"]["to_accid"] = "999"; }, 803},
  };
  for (const auto& c : cases) {
    // Built anew in each pass: the edits change the request in place, and a fresh client id keeps
    // a case from being taken for a repeat of an earlier one.
    Json::Value req = Text("student02", "x");
    c.edit(req);
    EXPECT_EQ(Call(a.get(), req)["code"].asInt(), c.code) << c.name;
  }
  // A refusal must come before anything is stored or delivered, so the receiver has no event and
  // both logs of the conversation are still empty.
  EXPECT_TRUE(b->Events(ev::kTalkMsg).empty());
  EXPECT_EQ(Query(a.get(), "student02")["count"].asInt(), 0);
  EXPECT_EQ(Query(b.get(), "student01")["count"].asInt(), 0);
}

TEST_F(TalkOpsTest, SignedOutPeerGetsItsMessagesAtTheNextSignIn) {
  auto a = SignIn("student01");
  // student03 has not signed in yet, and the sends are acknowledged with 200 all the same: the ack
  // means that the hub took the message, not that it was delivered.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Call(a.get(), Text("student03", "m" + std::to_string(i)))["code"].asInt(), 200);
  auto c = SignIn("student03");
  const auto batch = c->Events(ev::kTalkMsgs);
  // Waiting messages come as one kTalkMsgs event with a list in sending order, not as three
  // kTalkMsg events like those an online peer gets.
  ASSERT_EQ(batch.size(), 1u);
  ASSERT_EQ(batch[0]["contents"].size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(batch[0]["contents"][i]["content"]["msg_body"].asString(), "m" + std::to_string(i));
  }
  auto again = SignIn("student03");
  EXPECT_TRUE(again->Events(ev::kTalkMsgs).empty());
  // Delivery and reading are counted apart: the messages are not sent again, yet all three stay
  // unread because student03 has neither read the conversation nor sent a receipt.
  EXPECT_EQ(Unread(again.get(), "student01")["unread_count"].asInt(), 3);
}

TEST_F(TalkOpsTest, OnlyTheSenderRecallsAndOnlyWithinTheWindow) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  const Json::Value first = Text("student02", "oops");
  ASSERT_EQ(Call(a.get(), first)["code"].asInt(), 200);

  Json::Value recall;
  recall["op"] = op::kTalkRecall;
  // The recall carries the message as the client built it, without the server's time; the hub
  // finds the stored message by its client id.
  recall["msg"] = first["msg"];
  recall["notify"] = "recalled";
  EXPECT_EQ(Call(b.get(), recall)["code"].asInt(), 403);  // the receiver holds a copy but did not send it

  const Json::Value done = Call(a.get(), recall);
  ASSERT_EQ(done["code"].asInt(), 200);
  EXPECT_EQ(done["notices"][0]["msg_id"].asString(), first["msg"]["client_msg_id"].asString());
  const auto notices = b->Events(ev::kTalkRecall);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["notices"][0]["from_id"].asString(), "student01");
  EXPECT_EQ(notices[0]["notices"][0]["to_id"].asString(), "student02");
  EXPECT_EQ(notices[0]["notices"][0]["notify"].asString(), "recalled");
  // The recall also takes the message out of the receiver's log, so the query finds nothing where
  // one entry was before.
  EXPECT_EQ(Query(b.get(), "student01")["count"].asInt(), 0);
  EXPECT_EQ(Call(a.get(), recall)["code"].asInt(), 404);  // once only

  const Json::Value late = Text("student02", "old");
  ASSERT_EQ(Call(a.get(), late)["code"].asInt(), 200);
  // Moves the test's clock to one second past the window instead of waiting. The message is still
  // in the log, so the answer is 508 for too late and not 404.
  now_ms_ += TalkOps::kRecallWindowMs + 1000;
  recall["msg"] = late["msg"];
  EXPECT_EQ(Call(a.get(), recall)["code"].asInt(), 508);

  // Only the client id differs from the late recall above, and the code turns from 508 to 404: the
  // message is looked up before its age is checked.
  recall["msg"]["client_msg_id"] = "never-sent";
  EXPECT_EQ(Call(a.get(), recall)["code"].asInt(), 404);
}

TEST_F(TalkOpsTest, HistoryComesBackInPagesNewestFirst) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  for (int i = 0; i < 25; ++i) {
    // Even numbers go from student01 to student02 and odd ones back, so a page is right only if it
    // merges both directions of the conversation.
    FakePeer* from = i % 2 ? b.get() : a.get();
    ASSERT_EQ(Call(from, Text(i % 2 ? "student01" : "student02", std::to_string(i)))["code"].asInt(), 200);
  }
  const Json::Value first = Query(a.get(), "student02");
  ASSERT_EQ(first["count"].asInt(), 20);
  // Entry 0 is message 24 and entry 19 is message 5, which leaves messages 4 to 0 for the second
  // page.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(first["content"][i]["msg_body"].asString(), std::to_string(24 - i));
  const int64_t oldest = first["content"][19]["time"].asInt64();
  // The anchor is the time of message 5 and is itself left out; if it were included, the page
  // would hold six entries and message 5 would appear twice. Paging by time also needs every
  // message of the log to have a time of its own.
  const Json::Value second = Query(a.get(), "student02", oldest);
  ASSERT_EQ(second["count"].asInt(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(second["content"][i]["msg_body"].asString(), std::to_string(4 - i));
  // Nothing is older than message 0, so paging past the end gives an empty page and not an error.
  EXPECT_EQ(Query(a.get(), "student02", second["content"][4]["time"].asInt64())["count"].asInt(), 0);
  // Another account's log of the same pair is its own.
  EXPECT_EQ(Query(b.get(), "student01")["count"].asInt(), 20);
}

TEST_F(TalkOpsTest, ReceiptsReachTheSenderAndClearTheUnreadCount) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  const Json::Value m1 = Text("student02", "1");
  const Json::Value m2 = Text("student02", "2");
  ASSERT_EQ(Call(a.get(), m1)["code"].asInt(), 200);
  const int64_t t2 = Call(a.get(), m2)["msg_timetag"].asInt64();
  EXPECT_EQ(Unread(b.get(), "student01")["unread_count"].asInt(), 2);

  Json::Value own;
  own["op"] = op::kMsglogReceipt;
  // The receipt names just the second message, but it stands for the conversation up to there: the
  // unread count falls from 2 to 0, and the sender gets a single event, with the time of the
  // second message.
  own["msg"] = m2["msg"];
  EXPECT_EQ(Call(a.get(), own)["code"].asInt(), 414);  // not for one's own message

  Json::Value receipt = own;
  const Json::Value reply = Call(b.get(), receipt);
  ASSERT_EQ(reply["code"].asInt(), 200);
  const auto items = a->Events(ev::kMsglogStatus);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["items"][0]["status"].asInt(), 7);
  EXPECT_EQ(items[0]["items"][0]["talk_id"].asString(), "student02");
  EXPECT_EQ(items[0]["items"][0]["msg_timetag"].asInt64(), t2);
  EXPECT_EQ(Unread(b.get(), "student01")["unread_count"].asInt(), 0);

  ASSERT_EQ(Call(a.get(), Text("student02", "3"))["code"].asInt(), 200);
  EXPECT_EQ(Unread(b.get(), "student01")["unread_count"].asInt(), 1);
  // The other way to clear the count: this request names the conversation and no message.
  Json::Value read;
  read["op"] = op::kMsglogRead;
  read["id"] = "student01";
  read["to_type"] = 0;
  EXPECT_EQ(Call(b.get(), read)["code"].asInt(), 200);
  EXPECT_EQ(Unread(b.get(), "student01")["unread_count"].asInt(), 0);
}

// Tells the account's own log from the server's copy. After one local entry and one sent message,
// student01's log holds two entries, while student02's log and the server's copy hold one each.
TEST_F(TalkOpsTest, LocalEntriesStayInTheOwnLogAndCanBeDeleted) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  Json::Value insert;
  insert["op"] = op::kMsglogInsert;
  insert["talk_id"] = "student02";
  insert["msg"]["client_msg_id"] = "tip-1";
  insert["msg"]["from_id"] = "student01";
  insert["msg"]["msg_type"] = 10;
  insert["msg"]["msg_body"] = "a tip";
  ASSERT_EQ(Call(a.get(), insert)["code"].asInt(), 200);
  EXPECT_TRUE(b->Events(ev::kTalkMsg).empty());
  ASSERT_EQ(Call(a.get(), Text("student02", "sent"))["code"].asInt(), 200);
  EXPECT_EQ(Query(a.get(), "student02")["count"].asInt(), 2);
  EXPECT_EQ(Query(b.get(), "student01")["count"].asInt(), 1);
  // The server's copy of the log holds what was sent, not the local tip.
  const Json::Value online = Query(a.get(), "student02", 0, 20, true);
  ASSERT_EQ(online["count"].asInt(), 1);
  EXPECT_EQ(online["content"][0]["msg_body"].asString(), "sent");

  Json::Value recall;
  recall["op"] = op::kTalkRecall;
  recall["msg"] = insert["msg"];
  // The entry is in the log under this id, so the answer is 403; an id that is not in the log at
  // all gives 404.
  EXPECT_EQ(Call(a.get(), recall)["code"].asInt(), 403);  // never sent, so nothing to recall

  Json::Value del;
  del["op"] = op::kMsglogDelete;
  del["id"] = "student02";
  del["to_type"] = 0;
  del["client_msg_id"] = "tip-1";
  EXPECT_EQ(Call(b.get(), del)["code"].asInt(), 404);  // not in the other account's log
  EXPECT_EQ(Call(a.get(), del)["code"].asInt(), 200);
  EXPECT_EQ(Query(a.get(), "student02")["count"].asInt(), 1);
}

TEST_F(TalkOpsTest, CustomNotificationsToAnAccount) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  Json::Value req = Custom("student02", 100);
  req["msg"]["from_account"] = "teacher01";  // ignored
  const Json::Value ack = Call(a.get(), req);
  ASSERT_EQ(ack["code"].asInt(), 200);
  EXPECT_EQ(ack["talk_id"].asString(), "student02");
  EXPECT_EQ(ack["msg_id"].asString(), req["msg"]["client_msg_id"].asString());
  const auto got = b->Events(ev::kSysmsgMsg);
  ASSERT_EQ(got.size(), 1u);
  const Json::Value& content = got[0]["content"]["content"];
  EXPECT_EQ(content["from_account"].asString(), "student01");
  EXPECT_EQ(content["msg_type"].asInt(), 100);
  EXPECT_EQ(content["attach"].asString(), "{\"type\":10}");
  EXPECT_EQ(got[0]["content"]["unread_count"].asInt(), 1);

  // Status and deletion only of one's own system messages.
  const int64_t id = content["msg_id"].asInt64();
  Json::Value status;
  status["op"] = op::kSysmsgSetStatus;
  status["msg_id"] = Json::Int64(id);
  status["status"] = 1;
  // The sender has no system message with this id, so it gets 404, the same answer as for an id
  // that does not exist.
  EXPECT_EQ(Call(a.get(), status)["code"].asInt(), 404);
  const Json::Value set = Call(b.get(), status);
  EXPECT_EQ(set["code"].asInt(), 200);
  // Setting the status takes the message out of the unread count, which was 1 on delivery.
  EXPECT_EQ(set["unread_count"].asInt(), 0);
  Json::Value del;
  del["op"] = op::kSysmsgDelete;
  del["msg_id"] = Json::Int64(id);
  EXPECT_EQ(Call(b.get(), del)["code"].asInt(), 200);
  EXPECT_EQ(Call(b.get(), del)["code"].asInt(), 404);

  EXPECT_EQ(Call(a.get(), Custom("nobody", 100))["code"].asInt(), 404);
  // The type decides how the receiver is read: with 100 it is an account, hence 404 above, and
  // with 101 a team, hence 803. Type 5 is refused with 414 although student02 exists.
  EXPECT_EQ(Call(a.get(), Custom("999", 101))["code"].asInt(), 803);
  EXPECT_EQ(Call(a.get(), Custom("student02", 5))["code"].asInt(), 414);
}

TEST_F(TalkOpsTest, CustomNotificationsWaitOnlyWhenAskedTo) {
  auto a = SignIn("student01");
  // Both sends are acknowledged, but the first has no save flag and is dropped because student03
  // is signed out. Only the second, with the flag at 1, is there at the sign-in.
  ASSERT_EQ(Call(a.get(), Custom("student03", 100))["code"].asInt(), 200);
  ASSERT_EQ(Call(a.get(), Custom("student03", 100, 1))["code"].asInt(), 200);
  auto c = SignIn("student03");
  const auto got = c->Events(ev::kSysmsgMsg);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["content"]["content"]["custom_save_flag"].asInt(), 1);
}

TEST_F(TalkOpsTest, NothingWithoutSigningIn) {
  FakePeer stranger;
  EXPECT_EQ(Call(&stranger, Text("student02", "x"))["code"].asInt(), 1001);
  EXPECT_EQ(Call(&stranger, Custom("student02", 100))["code"].asInt(), 1001);
}

TEST_F(TalkOpsTest, TheLogSurvivesARestart) {
  {
    auto a = SignIn("student01");
    ASSERT_EQ(Call(a.get(), Text("student03", "kept"))["code"].asInt(), 200);
  }
  // What student03 gets after this has to come from the store, both the waiting batch and the
  // history page.
  Close();
  Open();
  auto c = SignIn("student03");
  ASSERT_EQ(c->Events(ev::kTalkMsgs).size(), 1u);
  const Json::Value page = Query(c.get(), "student01");
  ASSERT_EQ(page["count"].asInt(), 1);
  EXPECT_EQ(page["content"][0]["msg_body"].asString(), "kept");
}

}  // namespace
}  // namespace localcloud::testing

namespace localcloud::testing {
namespace {

// A burst gives times (and so server ids) ahead of the clock; a restart
// before the clock catches up must not give them again.
TEST_F(TalkOpsTest, ServerIdsStayUniqueAcrossARestart) {
  // Holds the times of both runs. insert().second is false for a time that is already there, so a
  // time given again after the restart fails at once.
  std::set<int64_t> ids;
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {
      Close();
      Open();
    }
    auto a = SignIn("student01");
    for (int i = 0; i < 3; ++i) {
      const Json::Value ack = Call(a.get(), Text("student02", "burst"));
      ASSERT_EQ(ack["code"].asInt(), 200);
      EXPECT_TRUE(ids.insert(ack["msg_timetag"].asInt64()).second) << "run " << run;
    }
    // A local entry of the own log with a far time does not move the clock.
    Json::Value insert;
    insert["op"] = op::kMsglogInsert;
    insert["talk_id"] = "student02";
    insert["msg"]["client_msg_id"] = "local-" + std::to_string(run);
    // About eleven and a half days ahead of the test's clock. If the hub took its next time from
    // the newest log entry of any kind, the second run would start from there.
    insert["msg"]["time"] = Json::Int64(now_ms_ + 1000000000);
    ASSERT_EQ(Call(a.get(), insert)["code"].asInt(), 200);
  }
  // The largest of the six times is still within a second of the clock, so the burst ran ahead
  // only slightly and the far local entry had no effect.
  EXPECT_LT(*ids.rbegin(), now_ms_ + 1000);
}

}  // namespace
}  // namespace localcloud::testing

namespace localcloud::testing {
namespace {

// What waited for a signed-out account comes in bounded batches, each
// acknowledged; a link that drops before acknowledging loses nothing.
TEST_F(TalkOpsTest, OfflineMessagesComeInAcknowledgedBatchesAndADroppedLinkLosesNone) {
  // Enough for two full batches of 100 and a last one of 50, so that both the limit and the
  // remainder are tested.
  constexpr int kCount = 250;
  {
    auto sender = SignIn("student02");
    for (int i = 0; i < kCount; ++i) {
      now_ms_ += 20;  // within the sender's allowance
      ASSERT_EQ(Call(sender.get(), Text("student01", "m" + std::to_string(i)))["code"].asInt(), 200);
    }
    ASSERT_EQ(Call(sender.get(), Custom("student01", 100, 1))["code"].asInt(), 200);
  }
  // One lesson login serves all three links below, so its token has to stay valid for more than
  // one sign-in.
  const Json::Value login = LessonLogin("student01", "velmora01", "1001");
  Json::Value req;
  req["op"] = op::kLogin;
  req["app_key"] = app_key_;
  req["accid"] = login["ACCID"];
  req["token"] = login["TOKEN"];

  // Joins the bodies of all batches in the order of arrival, so batch limits do not matter when
  // the texts are compared.
  auto received = [](const FakePeer& peer) {
    std::vector<std::string> texts;
    for (const auto& ev : peer.Events(ev::kTalkMsgs)) {
      for (const auto& envelope : ev["contents"]) texts.push_back(envelope["content"]["msg_body"].asString());
    }
    return texts;
  };
  {
    // The first batch arrives and the link drops before acknowledging it.
    FakePeer dropped;
    // The peer now leaves the batch unacknowledged. The hub waits for the ack before it sends
    // more, so 100 of the 250 messages arrive and the system message does not come yet.
    dropped.auto_ack = false;
    ASSERT_EQ(Call(&dropped, req)["code"].asInt(), 200);
    const auto batches = dropped.Events(ev::kTalkMsgs);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(batches[0].isMember("ack"));
    EXPECT_EQ(received(dropped).size(), 100u);
    EXPECT_TRUE(dropped.Events(ev::kSysmsgMsg).empty());  // messages first
    hub_->OnClosed(&dropped);
  }
  FakePeer again;
  ASSERT_EQ(Call(&again, req)["code"].asInt(), 200);
  std::vector<std::string> expected;
  for (int i = 0; i < kCount; ++i) expected.push_back("m" + std::to_string(i));
  // Starts again at m0: the 100 messages of the dropped link were never acknowledged and so still
  // count as waiting.
  EXPECT_EQ(received(again), expected);
  // The batches hold 100, 100 and 50 messages; this peer acknowledges by itself, which lets each
  // next one follow.
  EXPECT_EQ(again.Events(ev::kTalkMsgs).size(), 3u);
  EXPECT_EQ(again.Events(ev::kSysmsgMsg).size(), 1u);
  // Delivered once acknowledged: nothing comes a second time.
  hub_->OnClosed(&again);
  FakePeer later;
  ASSERT_EQ(Call(&later, req)["code"].asInt(), 200);
  EXPECT_TRUE(later.Events(ev::kTalkMsgs).empty());
  EXPECT_TRUE(later.Events(ev::kSysmsgMsg).empty());
}

}  // namespace
}  // namespace localcloud::testing
