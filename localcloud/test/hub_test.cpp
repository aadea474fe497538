/*
 * Checks the hub's rules by acting as its clients: requests go in from fake links, and the tests
 * compare the replies, the events pushed to other links and what the store holds. An account has
 * two kinds of link here, a signed-in client link that asks for a room's entry data and a separate
 * room link that presents it. The usual order is therefore lesson login, sign-in, entry request,
 * room entry, then room operations. The steps of a test share one hub, one store and one clock,
 * which stands still until the test moves now_ms_.
 */
#include "localcloud/test/hub_fixture.h"

#include <fstream>

namespace localcloud::testing {
namespace {

using namespace protocol;

// Each refused case differs from the accepted first one in a single field, so its code can be put
// down to that field.
TEST_F(HubTest, SignInNeedsATokenIssuedForTheAccount) {
  const Json::Value login = LessonLogin("student01", "velmora01", "1001");
  ASSERT_TRUE(login["RST"].asBool());
  struct Case {
    const char* name;
    std::string accid, token, app_key;
    int code;
  } cases[] = {
      {"issued token", "student01", login["TOKEN"].asString(), app_key_, 200},
      {"unknown token", "student01", "0123456789abcdef", app_key_, code::kWrongCredentials},
      {"token of another account", "student02", login["TOKEN"].asString(), app_key_, code::kWrongCredentials},
      {"unknown account", "nobody", login["TOKEN"].asString(), app_key_, code::kWrongCredentials},
      {"empty token", "student01", "", app_key_, code::kBadRequest},
      {"wrong application key", "student01", login["TOKEN"].asString(), "ffff", code::kForbidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new link per case keeps an earlier sign-in from counting for the next. Its destructor
    // tells the hub that it closed, so the accepted link is gone before the second case starts.
    FakePeer peer;
    Json::Value req = Req(op::kLogin);
    req["accid"] = c.accid;
    req["token"] = c.token;
    req["app_key"] = c.app_key;
    EXPECT_EQ(Call(&peer, req)["code"].asInt(), c.code);
    // Without a sign-in nothing else is allowed.
    if (c.code != 200) {
      // A signed-in student01 may ask for this room, so kNotLoggedIn here comes from the missing
      // sign-in and not from the room.
      Json::Value enter = Req(op::kChatroomRequestEnter);
      enter["room_id"] = 10001;
      EXPECT_EQ(Call(&peer, enter)["code"].asInt(), code::kNotLoggedIn);
    }
  }
}

TEST_F(HubTest, TokenExpiresAfterAWeek) {
  const Json::Value login = LessonLogin("student01", "velmora01", "1001");
  // The hub reads its time through a callback that returns now_ms_, so the jump works at once
  // without waiting. It is 691,200,000 ms, eight days, one more than the token's week.
  now_ms_ += 8LL * 24 * 3600 * 1000;
  FakePeer peer;
  Json::Value req = Req(op::kLogin);
  req["accid"] = login["ACCID"];
  req["token"] = login["TOKEN"];
  req["app_key"] = app_key_;
  EXPECT_EQ(Call(&peer, req)["code"].asInt(), code::kWrongCredentials);
}

TEST_F(HubTest, SecondSignInKicksTheFirst) {
  // Both links stay alive to the end of the test, so the first is ended by the second sign-in and
  // not by its own destructor.
  auto first = SignIn("student01");
  auto second = SignIn("student01");
  const auto kicks = first->Events(ev::kKickout);
  ASSERT_EQ(kicks.size(), 1u);
  EXPECT_EQ(kicks[0]["reason_code"].asInt(), 1);
  EXPECT_TRUE(first->closed);
  EXPECT_TRUE(second->Events(ev::kKickout).empty());
  // The kicked link is gone from the hub: closing it later changes nothing.
  hub_->OnClosed(first.get());
  // Asking for entry data needs a signed-in link, so a 200 shows that the late close of the old
  // link did not sign out the account's new one.
  Json::Value enter = Req(op::kChatroomRequestEnter);
  enter["room_id"] = 10001;
  EXPECT_EQ(Call(second.get(), enter)["code"].asInt(), 200);
}

TEST_F(HubTest, TwoMembersExchangeAMessage) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto s_room = EnterRoom(student.get(), 10001);

  // Each sees the entry notices of those who came after it, itself included.
  EXPECT_EQ(t_room->NoticeIds(), (std::vector<int>{301, 301}));
  EXPECT_EQ(s_room->NoticeIds(), (std::vector<int>{301}));
  const auto entered = s_room->Events(ev::kChatroomNotification)[0];
  // The notice is JSON text inside the msg_attach string of an event that is itself JSON, so it
  // needs a second parse before its lists can be read.
  Json::Value notice;
  ParseJson(entered["msg"]["msg_attach"].asString(), &notice);
  EXPECT_EQ(notice["data"]["target"][0].asString(), "student01");
  EXPECT_EQ(notice["data"]["tarNick"][0].asString(), "李同学");

  // Times in a room rise even while the clock stands still, so the two entry notices may already
  // have used up the first milliseconds. Five more put the clock past them, and the message can
  // carry exactly 1700000000005.
  now_ms_ += 5;
  const Json::Value ack = SendText(s_room.get(), "你好");
  EXPECT_EQ(ack["code"].asInt(), 200);
  EXPECT_EQ(ack["msg"]["time"].asInt64(), now_ms_);
  const auto got = t_room->Events(ev::kChatroomMsg);
  ASSERT_EQ(got.size(), 1u);
  const Json::Value& msg = got[0]["msg"];
  // SendText sends just a type, a text and a message id, so the sender's account and nickname are
  // filled in by the hub from the room link.
  EXPECT_EQ(msg["from_id"].asString(), "student01");
  EXPECT_EQ(msg["from_nick"].asString(), "李同学");
  EXPECT_EQ(msg["msg_attach"].asString(), "你好");
  EXPECT_EQ(msg["msg_type"].asInt(), 0);
  EXPECT_EQ(msg["time"].asInt64(), now_ms_);
  EXPECT_EQ(msg["room_id"].asInt64(), 10001);
  EXPECT_TRUE(s_room->Events(ev::kChatroomMsg).empty());  // the sender has its ack instead
}

TEST_F(HubTest, EntryReplyDescribesRoomAndMember) {
  auto teacher = SignIn("teacher01");
  Json::Value req = Req(op::kChatroomRequestEnter);
  req["room_id"] = 10001;
  const Json::Value entry = Call(teacher.get(), req);
  // The entry is done by hand because EnterRoom checks the code of the enter reply and then drops
  // it, while this test needs its contents.
  FakePeer room;
  Json::Value enter = Req(op::kChatroomEnter);
  enter["room_id"] = 10001;
  enter["entry"] = entry["entry"];
  const Json::Value reply = Call(&room, enter);
  EXPECT_EQ(reply["room_info"]["id"].asInt64(), 10001);
  EXPECT_EQ(reply["room_info"]["creator_id"].asString(), "teacher01");
  // The count already includes the member who is entering.
  EXPECT_EQ(reply["room_info"]["online_count"].asInt(), 1);
  // The room's teacher is of type 1 and no guest. A plain student is of type 0 with the guest flag
  // set, as the member list tests show.
  EXPECT_EQ(reply["my_info"]["type"].asInt(), 1);
  EXPECT_EQ(reply["my_info"]["guest_flag"].asInt(), 0);
  EXPECT_EQ(reply["my_info"]["nick"].asString(), "王老师");
}

TEST_F(HubTest, EntryIsRefusedWhereItShouldBe) {
  auto outsider = SignIn("student02", "1001");  // student02 is not in lesson 1002
  struct Case {
    const char* name;
    int64_t room_id;
    int code;
  } cases[] = {{"no such room", 999, code::kNotFound}, {"lesson of others", 10002, code::kForbidden}, {"zero", 0, code::kBadRequest}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value req = Req(op::kChatroomRequestEnter);
    req["room_id"] = Json::Int64(c.room_id);
    EXPECT_EQ(Call(outsider.get(), req)["code"].asInt(), c.code);
  }
  // Made-up or malformed entry data never gets in.
  for (const char* entry : {"{\"ticket\":\"abc\"}", "not json", "{}", "[]"}) {
    SCOPED_TRACE(entry);
    FakePeer room;
    Json::Value enter = Req(op::kChatroomEnter);
    enter["room_id"] = 10001;
    enter["entry"] = entry;
    // The four texts are broken in different ways: an unknown ticket, no JSON at all, an object
    // without a ticket and an array. Any refusal code will do, as long as nobody is counted as
    // online.
    EXPECT_NE(Call(&room, enter)["code"].asInt(), 200);
    EXPECT_EQ(hub_->OnlineCount(10001), 0u);
  }
  // Entry data of one room does not open another.
  Json::Value req = Req(op::kChatroomRequestEnter);
  req["room_id"] = 10001;
  const Json::Value entry = Call(outsider.get(), req);
  FakePeer room;
  Json::Value enter = Req(op::kChatroomEnter);
  // The entry data is genuine but was issued for 10001. The answer is kEntryRetry, not the
  // kForbidden that student02 got when asking for 10002 directly.
  enter["room_id"] = 10002;
  enter["entry"] = entry["entry"];
  EXPECT_EQ(Call(&room, enter)["code"].asInt(), code::kEntryRetry);
}

TEST_F(HubTest, RoomOperationsNeedAnEnteredLink) {
  auto student = SignIn("student01");
  for (const char* op : {op::kChatroomSend, op::kChatroomMembers, op::kChatroomHistory, op::kChatroomKick,
                         op::kChatroomUpdateInfo, op::kChatroomExit}) {
    SCOPED_TRACE(op);
    FakePeer stranger;
    // The requests carry no fields beyond op and sn, yet the answer is kNotLoggedIn and not a
    // complaint about missing fields: the link's stay in a room is checked first. Being signed in,
    // as student is, does not replace that stay.
    EXPECT_EQ(Call(&stranger, Req(op))["code"].asInt(), code::kNotLoggedIn);
    EXPECT_EQ(Call(student.get(), Req(op))["code"].asInt(), code::kNotLoggedIn);
  }
}

TEST_F(HubTest, KickIsForTheCreatorOnly) {
  auto teacher = SignIn("teacher01");
  auto s1 = SignIn("student01");
  auto s2 = SignIn("student02");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto r1 = EnterRoom(s1.get(), 10001);
  auto r2 = EnterRoom(s2.get(), 10001);

  Json::Value kick = Req(op::kChatroomKick);
  kick["account"] = "student02";
  EXPECT_EQ(Call(r1.get(), kick)["code"].asInt(), code::kForbidden);
  kick["account"] = "teacher01";
  EXPECT_EQ(Call(r1.get(), kick)["code"].asInt(), code::kForbidden);
  // Still three members, so neither refused kick, of a fellow student or of the teacher, removed
  // anyone.
  EXPECT_EQ(hub_->OnlineCount(10001), 3u);

  kick["account"] = "student02";
  kick["notify_ext"] = "bye";
  EXPECT_EQ(Call(t_room.get(), kick)["code"].asInt(), 200);
  // The kicked member is told why by an exit event, besides having its link closed.
  const auto exits = r2->Events(ev::kChatroomExit);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["reason"].asInt(), exit_reason::kKicked);
  EXPECT_TRUE(r2->closed);
  EXPECT_EQ(r1->NoticeIds().back(), notice::kMemberKicked);
  EXPECT_FALSE(hub_->IsInRoom(10001, "student02"));
  // The kicked link closing afterwards announces nothing more.
  const size_t before = r1->received.size();
  // Close on a fake link just sets a flag, so the hub hears of the closing when the test reports
  // it here, as the link server would later. By then the stay has ended, and a second leave notice
  // would be wrong.
  hub_->OnClosed(r2.get());
  EXPECT_EQ(r1->received.size(), before);
  kick["account"] = "student02";
  // The creator may kick, but student02 is no longer in the room, hence kNotFound and not
  // kForbidden.
  EXPECT_EQ(Call(t_room.get(), kick)["code"].asInt(), code::kNotFound);
}

TEST_F(HubTest, ExitAndDroppedLinksAreAnnounced) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto s_room = EnterRoom(student.get(), 10001);
  EXPECT_EQ(Call(s_room.get(), Req(op::kChatroomExit))["code"].asInt(), 200);
  EXPECT_EQ(t_room->NoticeIds().back(), notice::kMemberLeft);
  auto again = EnterRoom(student.get(), 10001);
  // No exit request this time: the link simply goes away, and the others must get the same notice
  // as for a proper exit.
  hub_->OnClosed(again.get());
  // In order: the teacher's own entry, the student's entry, the exit, the second entry, the
  // dropped link.
  EXPECT_EQ(t_room->NoticeIds(), (std::vector<int>{301, 301, 302, 301, 302}));
  EXPECT_EQ(hub_->OnlineCount(10001), 1u);
}

TEST_F(HubTest, SameAccountEnteringTwiceEndsTheFirstStay) {
  auto student = SignIn("student01");
  auto first = EnterRoom(student.get(), 10001);
  auto second = EnterRoom(student.get(), 10001);
  ASSERT_EQ(first->Events(ev::kChatroomExit).size(), 1u);
  EXPECT_EQ(first->Events(ev::kChatroomExit)[0]["reason"].asInt(), exit_reason::kEnteredElsewhere);
  // The two entries count as one member, because the second replaced the first.
  EXPECT_EQ(hub_->OnlineCount(10001), 1u);
  hub_->OnClosed(first.get());  // the old link closing does not remove the new stay
  EXPECT_TRUE(hub_->IsInRoom(10001, "student01"));
}

TEST_F(HubTest, HistoryPagesComeBackInOrder) {
  auto student = SignIn("student01");
  auto room = EnterRoom(student.get(), 10001);
  for (int i = 0; i < 25; ++i) SendText(room.get(), "m" + std::to_string(i));  // same clock: times still rise

  // Newest first, page by page, as the classroom asks.
  std::vector<std::string> seen;
  // With reverse false, a start of 0 means from the newest message. Later pages start 1 ms before
  // the oldest message seen, which neither skips nor repeats one because no two share a time.
  int64_t start = 0;
  // There are 26 messages, 25 texts and the entry notice, so the pages hold 10, 10 and 6. The
  // fourth comes back empty and leaves start as it was.
  for (int page = 0; page < 4; ++page) {
    Json::Value req = Req(op::kChatroomHistory);
    req["start"] = Json::Int64(start);
    req["limit"] = 10;
    req["reverse"] = false;
    const Json::Value reply = Call(room.get(), req);
    for (const auto& m : reply["msgs"]) {
      // The entry notice is left out of seen, but its time still moves start on, or the next page
      // would return it again.
      if (m["msg_type"].asInt() == 0) seen.push_back(m["msg_attach"].asString());
      start = m["time"].asInt64() - 1;
    }
  }
  ASSERT_EQ(seen.size(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(seen[i], "m" + std::to_string(24 - i));

  Json::Value req = Req(op::kChatroomHistory);
  req["start"] = 0;
  req["limit"] = 3;
  // With reverse true the same start of 0 means from the oldest message.
  req["reverse"] = true;
  const Json::Value oldest = Call(room.get(), req);
  ASSERT_EQ(oldest["msgs"].size(), 3u);
  EXPECT_EQ(oldest["msgs"][0]["msg_type"].asInt(), 5);  // the entry notice came first
  EXPECT_EQ(oldest["msgs"][1]["msg_attach"].asString(), "m0");
}

TEST_F(HubTest, MemberListsByKind) {
  // The teacher signs in but does not enter the room, so the online_state of 0 below is about
  // presence in the room, not about being signed in.
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto s_room = EnterRoom(student.get(), 10001);

  Json::Value req = Req(op::kChatroomMembers);
  req["type"] = 0;
  Json::Value fixed = Call(s_room.get(), req)["members"];
  ASSERT_EQ(fixed.size(), 1u);  // the creator, even while away
  EXPECT_EQ(fixed[0]["account_id"].asString(), "teacher01");
  EXPECT_EQ(fixed[0]["online_state"].asInt(), 0);
  req["type"] = 1;
  Json::Value guests = Call(s_room.get(), req)["members"];
  ASSERT_EQ(guests.size(), 1u);
  EXPECT_EQ(guests[0]["account_id"].asString(), "student01");
  EXPECT_EQ(guests[0]["guest_flag"].asInt(), 1);
  EXPECT_EQ(guests[0]["online_state"].asInt(), 1);
}

// A lesson of the seed may name managers of its room: they are fixed
// members of type 2 (listed while away), the others stay guests; a name
// that is not text, or the teacher's, changes nothing, and a second start
// keeps them.
TEST_F(HubTest, SeededManagersAreFixedMembersOfTheRoom) {
  const std::filesystem::path seed = dir_ / "managers-seed.json";
  {
    // The block ends the stream's life, which flushes and closes the file before ApplySeedFile
    // reads it.
    std::ofstream out(seed, std::ios::binary);
    // The seed repeats the application key the hub was opened with, and its accounts have the
    // password that SignIn sends, so the fixture's shortcuts work for them too.
    out << R"({"app_key":")" << app_key_ << R"(","accounts":[)"
        << R"({"accid":"mgr_t","password":"velmora01"},{"accid":"mgr_s1","password":"velmora01"},)"
        << R"({"accid":"mgr_s2","password":"velmora01"}],)"
        << R"("lessons":[{"lesson_id":"mgr","room_id":19901,"name":"mgr","teacher":"mgr_t",)"
        << R"("students":["mgr_s1","mgr_s2"],"managers":["MGR_S2",7,"mgr_t"]}]})";
  }
  ApplySeedFile(seed.string(), store_.get());
  ApplySeedFile(seed.string(), store_.get());
  auto s1 = SignIn("mgr_s1", "mgr");
  auto s1_room = EnterRoom(s1.get(), 19901);

  Json::Value req = Req(op::kChatroomMembers);
  req["type"] = 0;
  const Json::Value fixed = Call(s1_room.get(), req)["members"];
  // Of the three managers named, 7 is not text and mgr_t is the teacher, which leaves MGR_S2,
  // matched to mgr_s2 despite its case. With the teacher that makes two, and applying the seed
  // twice has added no duplicates.
  ASSERT_EQ(fixed.size(), 2u);
  EXPECT_EQ(fixed[0]["account_id"].asString(), "mgr_t");
  EXPECT_EQ(fixed[0]["type"].asInt(), 1);
  EXPECT_EQ(fixed[1]["account_id"].asString(), "mgr_s2");
  EXPECT_EQ(fixed[1]["type"].asInt(), 2);
  EXPECT_EQ(fixed[1]["guest_flag"].asInt(), 0);
  EXPECT_EQ(fixed[1]["online_state"].asInt(), 0);  // away, still listed
  // The type of a request picks the list, 0 for fixed members and 1 for guests. It is not the type
  // of a member, which is 0 for the guest found here.
  req["type"] = 1;
  const Json::Value guests = Call(s1_room.get(), req)["members"];
  ASSERT_EQ(guests.size(), 1u);
  EXPECT_EQ(guests[0]["account_id"].asString(), "mgr_s1");
  EXPECT_EQ(guests[0]["type"].asInt(), 0);
}

TEST_F(HubTest, RoomInformationIsTheCreatorsToChange) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto s_room = EnterRoom(student.get(), 10001);

  Json::Value update = Req(op::kChatroomUpdateInfo);
  update["info"]["ext"] = "{\"fullScreenType\":1}";
  update["need_notify"] = true;
  update["notify_ext"] = "{\"fullScreenType\":1}";
  EXPECT_EQ(Call(s_room.get(), update)["code"].asInt(), code::kForbidden);
  // The store is read directly, since a refusal code alone would not show that nothing was
  // written. The same request then succeeds from the teacher's link.
  EXPECT_EQ(store_->FindRoom(10001)->ext, "");

  EXPECT_EQ(Call(t_room.get(), update)["code"].asInt(), 200);
  EXPECT_EQ(store_->FindRoom(10001)->ext, "{\"fullScreenType\":1}");
  EXPECT_EQ(s_room->NoticeIds().back(), notice::kRoomInfoUpdated);

  // This update does not set need_notify, yet the members are told of the mute.
  Json::Value mute = Req(op::kChatroomUpdateInfo);
  mute["info"]["mute_all"] = 1;
  EXPECT_EQ(Call(t_room.get(), mute)["code"].asInt(), 200);
  EXPECT_EQ(s_room->NoticeIds().back(), notice::kRoomMuted);
  EXPECT_EQ(SendText(s_room.get(), "hi")["code"].asInt(), code::kRoomMuted);
  // The creator may still speak in a muted room.
  EXPECT_EQ(SendText(t_room.get(), "quiet please")["code"].asInt(), 200);
}

TEST_F(HubTest, MalformedRequestsGetErrorsAndChangeNothing) {
  auto student = SignIn("student01");
  auto room = EnterRoom(student.get(), 10001);
  const int64_t messages_before = store_->History(10001, 0, 100, false).size();
  const char* bad[] = {
      R"({"op":"chatroom.send"})",
      R"({"op":"chatroom.send","sn":"x"})",
      R"({"op":"chatroom.send","sn":1,"msg":"text"})",
      R"({"op":"chatroom.send","sn":1,"msg":{"msg_type":"0","client_msg_id":"a"}})",
      R"({"op":"chatroom.send","sn":1,"msg":{"msg_type":0,"client_msg_id":7}})",
      R"({"op":"chatroom.history","sn":1,"start":"soon","limit":[1],"reverse":{}})",
      R"({"op":"chatroom.members","sn":1,"type":1e300,"offset":-5})",
      R"({"op":"chatroom.kick","sn":1,"account":{}})",
      R"({"op":"chatroom.update_info","sn":1,"info":[]})",
      R"({"op":42,"sn":1})",
      R"({"op":"login","sn":1,"accid":1,"token":null})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    Frame frame;
    // Each text is valid JSON, so what is wrong lies in the fields and it is the hub that has to
    // cope with it.
    ASSERT_TRUE(ParseJson(text, &frame.json));
    const size_t before = room->received.size();
    // The frame goes straight to the hub because Call would overwrite the missing or odd sn under
    // test and then look for a reply to its own number. It is enough that something came back.
    hub_->OnFrame(room.get(), frame);
    ASSERT_GT(room->received.size(), before);
  }
  // Text that never became a frame has no sn to answer, so the error arrives as an event and not
  // as a reply.
  hub_->OnInvalidFrame(room.get(), "garbage");
  EXPECT_EQ(room->received.back()["ev"].asString(), ev::kError);
  // Only the history and member queries succeed; nothing was stored.
  EXPECT_EQ(static_cast<int64_t>(store_->History(10001, 0, 100, false).size()), messages_before);
  EXPECT_TRUE(hub_->IsInRoom(10001, "student01"));
}

TEST_F(HubTest, RestartKeepsRoomsHistoryAndTokens) {
  const Json::Value login = LessonLogin("student01", "velmora01", "1001");
  {
    // Both links end with this block, while the hub still runs, so none of them reaches across the
    // restart.
    FakePeer client;
    Json::Value req = Req(op::kLogin);
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    req["app_key"] = app_key_;
    ASSERT_EQ(Call(&client, req)["code"].asInt(), 200);
    auto room = EnterRoom(&client, 10001);
    SendText(room.get(), "before restart");
    hub_->OnClosed(room.get());
  }
  Close();
  // The new hub and store open the same database file, and the seed is applied over it again,
  // which must not wipe what was there.
  Open();
  FakePeer client;
  Json::Value req = Req(op::kLogin);
  req["accid"] = login["ACCID"];
  // This is the token from before the restart, with no new lesson login, so it has to come from
  // the store.
  req["token"] = login["TOKEN"];
  req["app_key"] = app_key_;
  ASSERT_EQ(Call(&client, req)["code"].asInt(), 200);
  auto room = EnterRoom(&client, 10001);
  Json::Value history = Req(op::kChatroomHistory);
  history["limit"] = 10;
  const Json::Value msgs = Call(room.get(), history)["msgs"];
  bool found = false;
  // Without start and reverse the history comes newest first, so times must fall from one message
  // to the next, and the largest value lets the first one pass. The clock has not moved, so a hub
  // that forgot the stored times could give one out twice.
  int64_t last_time = INT64_MAX;
  for (const auto& m : msgs) {
    found = found || m["msg_attach"].asString() == "before restart";
    EXPECT_LT(m["time"].asInt64(), last_time);  // times stay unique after the restart
    last_time = m["time"].asInt64();
  }
  EXPECT_TRUE(found);
}

TEST_F(HubTest, TeachersReportEndsTheClass) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto s_room = EnterRoom(student.get(), 10001);
  // A student's report leaves the class going.
  const std::string student_report =
      R"({"class_lesson_id":"1001","role":"STUDENT","roomid":"10001","tag":true,"uid":"student01"})";
  // Bearer finds the token that SignIn left in tokens_ and makes no lesson login of its own.
  EXPECT_EQ(api_->LessonReport(app_key_, student_report, Bearer("student01")).status, 200);
  EXPECT_EQ(hub_->OnlineCount(10001), 2u);

  // The teacher leaves, and the teacher's report ends the class.
  Call(t_room.get(), Req(op::kChatroomExit));
  // The teacher's link has already left, so it is the report, not the exit, that removes the
  // student.
  const std::string report =
      R"({"class_lesson_id":"1001","role":"TEACHER","roomid":"10001","tag":true,"uid":"teacher01"})";
  EXPECT_EQ(api_->LessonReport(app_key_, report, Bearer("teacher01")).status, 200);
  const auto exits = s_room->Events(ev::kChatroomExit);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["reason"].asInt(), exit_reason::kRoomClosed);
  Json::Value req = Req(op::kChatroomRequestEnter);
  req["room_id"] = 10001;
  EXPECT_EQ(Call(student.get(), req)["code"].asInt(), code::kRoomClosed);
  // The teacher's next lesson login opens the room again.
  EXPECT_TRUE(LessonLogin("teacher01", "velmora01", "1001")["RST"].asBool());
  // The same client link and request now succeed: closing the room ended the stay in it but not
  // the student's sign-in.
  EXPECT_EQ(Call(student.get(), req)["code"].asInt(), 200);
  // Both reports are kept, the student's too, although it changed nothing in the room.
  EXPECT_EQ(store_->CountLessonReports("1001"), 2);
}

}  // namespace
}  // namespace localcloud::testing
