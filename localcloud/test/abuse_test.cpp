// A member who sends oversized texts or floods the room: refused with clear
// codes, nothing oversized kept, and the others' links and history intact.
#include "localcloud/service/field_limits.h"
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;

class AbuseTest : public HubTest {
 protected:
  // A page of room history as a member's library reads it.
  Json::Value History(FakePeer* member, int limit, int64_t start = 0) {
    // With start 0 the page begins at the newest message; a later time in milliseconds moves the
    // beginning back to it, which is how the paging test below walks towards older messages.
    Json::Value req = Req(op::kChatroomHistory);
    req["limit"] = limit;
    req["start"] = Json::Int64(start);
    return Call(member, req);
  }
};

// Sends one oversized member at a time and expects a refusal whose reason names that member.
// Afterwards it looks for side effects in four places: the teacher's link, the room's record, the
// room history and the one-to-one log.
TEST_F(AbuseTest, OversizedTextsAreRefusedAndNeverStored) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto t_room = EnterRoom(teacher.get(), 10001);
  const std::string huge(limits::kPageBytes, 'x');

  // Entering with an oversized nick, avatar or extension.
  for (const char* member : {"nick", "avatar", "ext"}) {
    SCOPED_TRACE(member);
    Json::Value entry_req = Req(op::kChatroomRequestEnter);
    entry_req["room_id"] = 10001;
    // Each attempt gets a fresh link, so a refused entry cannot influence the next one. The entry
    // token is asked for on the student's signed-in link and then presented on this one.
    FakePeer room_link;
    Json::Value enter = Req(op::kChatroomEnter);
    enter["room_id"] = 10001;
    enter["entry"] = Call(student.get(), entry_req)["entry"];
    enter["enter_info"][member] = huge;
    const Json::Value reply = Call(&room_link, enter);
    EXPECT_EQ(reply["code"].asInt(), code::kBadRequest);
    EXPECT_NE(reply["reason"].asString().find(member), std::string::npos);
    EXPECT_FALSE(hub_->IsInRoom(10001, "student01"));
  }
  // The student now enters properly, since the room cases below need a link that is inside the
  // room.
  auto s_room = EnterRoom(student.get(), 10001);
  const size_t teacher_saw = t_room->received.size();  // events after this would have come from the student

  struct Case {
    const char* name;
    FakePeer* link;
    Json::Value req;
    const char* member;
  };
  // Takes the request by value and changes the copy, so one template serves several cases. The
  // path is walked member by member, creating what is missing: {"msg", "ext"} sets
  // req["msg"]["ext"] and leaves the other members of msg alone.
  auto with = [](Json::Value req, std::initializer_list<const char*> path, const Json::Value& value) {
    Json::Value* at = &req;
    for (const char* key : path) at = &(*at)[key];
    *at = value;
    return req;
  };
  // These templates use small values, so that the one huge member added to each case is what the
  // refusal has to be about.
  Json::Value send = Req(op::kChatroomSend);
  send["msg"]["msg_type"] = 0;
  send["msg"]["msg_attach"] = "hi";
  send["msg"]["client_msg_id"] = "abuse-1";
  Json::Value talk = Req(op::kTalkSend);
  talk["msg"]["to_type"] = 0;
  talk["msg"]["to_accid"] = "teacher01";
  talk["msg"]["client_msg_id"] = "abuse-2";
  talk["msg"]["msg_type"] = 0;
  talk["msg"]["msg_body"] = "hi";
  Json::Value sysmsg = Req(op::kSysmsgSend);
  sysmsg["msg"]["to_account"] = "teacher01";
  sysmsg["msg"]["client_msg_id"] = "abuse-3";
  sysmsg["msg"]["msg_type"] = 100;
  sysmsg["msg"]["custom_save_flag"] = 1;
  Json::Value info = Req(op::kChatroomUpdateInfo);
  info["need_notify"] = true;
  // The kick names the student, who must still be in the room at the end: a refused kick may not
  // take effect first and complain about its notice afterwards.
  Json::Value kick = Req(op::kChatroomKick);
  kick["account"] = "student01";
  // Room requests go over a room link, the teacher's for changing the room and kicking. Talk
  // messages and notifications go over the student's signed-in link.
  const Case cases[] = {
      {"room message extension", s_room.get(), with(send, {"msg", "ext"}, huge), "ext"},
      {"room anti-spam content", s_room.get(), with(send, {"msg", "anti_spam_content"}, huge), "anti_spam_content"},
      {"room name", t_room.get(), with(info, {"info", "name"}, huge), "name"},
      {"room announcement", t_room.get(), with(info, {"info", "announcement"}, huge), "announcement"},
      {"room notice extension", t_room.get(), with(info, {"notify_ext"}, huge), "notify_ext"},
      {"kick notice extension", t_room.get(), with(kick, {"notify_ext"}, huge), "notify_ext"},
      {"push content", student.get(), with(talk, {"msg", "push_content"}, huge), "push_content"},
      {"push payload", student.get(), with(talk, {"msg", "push_payload"}, huge), "push_payload"},
      {"a flag sent as text", student.get(), with(talk, {"msg", "resend_flag"}, huge), "resend_flag"},
      {"notification text", student.get(), with(sysmsg, {"msg", "msg"}, huge), "msg"},
      {"notification APNs text", student.get(), with(sysmsg, {"msg", "custom_apns_text"}, huge), "custom_apns_text"},
      {"notification anti-spam", student.get(), with(sysmsg, {"msg", "anti_spam_content"}, huge), "anti_spam_content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json::Value reply = Call(c.link, c.req);
    EXPECT_EQ(reply["code"].asInt(), code::kBadRequest);
    // The code alone would also match a refusal for some other reason, so the reason has to
    // contain the member's name.
    EXPECT_NE(reply["reason"].asString().find(c.member), std::string::npos) << reply["reason"].asString();
  }
  // Nothing reached the teacher, the room keeps its name and only the entry
  // notices are in the history; the student is still in the room.
  for (size_t i = teacher_saw; i < t_room->received.size(); ++i) {
    // Replies to the teacher's own requests carry "re"; anything without it is an event caused by
    // one of the refused requests. The failure text is cut to 200 characters because the event
    // could hold the huge string.
    EXPECT_TRUE(t_room->received[i].isMember("re")) << ToCompactJson(t_room->received[i]).substr(0, 200);
  }
  EXPECT_TRUE(hub_->IsInRoom(10001, "student01"));
  EXPECT_EQ(store_->FindRoom(10001)->name, "数学课");
  EXPECT_LT(t_room->largest_frame, size_t(64 * 1024));
  const Json::Value page = History(t_room.get(), 100);
  // An empty page would let the loop below pass without checking a single message.
  ASSERT_FALSE(page["msgs"].empty());
  for (const auto& msg : page["msgs"]) EXPECT_EQ(msg["msg_type"].asInt(), 5);
  // Asks from the teacher's side for the conversation with the student, where the refused talk
  // messages would show up.
  Json::Value query = Req(op::kMsglogQuery);
  query["id"] = "student01";
  query["to_type"] = 0;
  EXPECT_EQ(Call(teacher.get(), query)["content"].size(), 0u);

  // A lesson report is kept whole, so the whole of it is bounded.
  const int64_t reports = store_->CountLessonReports();
  Json::Value report;
  report["roomid"] = "10001";
  report["uid"] = "student01";
  report["role"] = "STUDENT";
  report["class_lesson_id"] = "1001";
  report["padding"] = huge;
  // This calls WebApi directly, so the limit on body size that WebServer sets plays no part and
  // the 400 has to come from LessonReport itself.
  EXPECT_EQ(api_->LessonReport(app_key_, ToCompactJson(report), Bearer("student01")).status, 400);
  EXPECT_EQ(store_->CountLessonReports(), reports);
}

// Pages of the longest messages allowed still fit in a frame, and paging by
// the last message's time reaches every one of them.
TEST_F(AbuseTest, HistoryPagesOfTheLongestMessagesFitInAFrame) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto s_room = EnterRoom(student.get(), 10001);
  // The attachments of 100 room messages alone come to 100 * 65536 = 6553600 bytes. The loops
  // below therefore accept pages with fewer messages than the limit they ask for.
  constexpr int kCount = 100;
  for (int i = 0; i < kCount; ++i) {
    now_ms_ += 1000;  // within the sender's allowance
    Json::Value send = Req(op::kChatroomSend);
    send["msg"]["msg_type"] = 0;
    send["msg"]["msg_attach"] = std::string(64 * 1024, 'a');
    send["msg"]["ext"] = std::string(limits::kExt, 'e');
    send["msg"]["anti_spam_content"] = std::string(limits::kAntiSpam, 's');
    send["msg"]["client_msg_id"] = "long-" + std::to_string(i);
    ASSERT_EQ(Call(s_room.get(), send)["code"].asInt(), 200);

    // The clock moves 2000 ms per round, 1000 before each send, so no two room messages share a
    // time. Paging by time relies on this, as stepping past one message would also step past
    // another of the same millisecond.
    now_ms_ += 1000;
    Json::Value talk = Req(op::kTalkSend);
    talk["msg"]["to_type"] = 0;
    talk["msg"]["to_accid"] = "teacher01";
    talk["msg"]["client_msg_id"] = "long-" + std::to_string(i);
    talk["msg"]["msg_type"] = 0;
    talk["msg"]["msg_body"] = std::string(16 * 1024, 'b');
    talk["msg"]["msg_attach"] = std::string(64 * 1024, 'a');
    talk["msg"]["push_content"] = std::string(limits::kPushText, 'p');
    talk["msg"]["push_payload"] = std::string(limits::kPushPayload, 'q');
    talk["msg"]["force_push_list"] = std::string(limits::kPushPayload, 'f');
    ASSERT_EQ(Call(student.get(), talk)["code"].asInt(), 200);
  }

  // Sets of client ids count a message once even if two pages return it, so a size of 100 means
  // that every message was seen.
  std::set<std::string> room_ids, talk_ids;
  int64_t start = 0;
  // Even one message per page would finish in kCount rounds. The bound ends the loop if start
  // stops making progress.
  for (int page = 0; page < kCount && room_ids.size() < size_t(kCount); ++page) {
    const Json::Value reply = History(t_room.get(), 100, start);
    ASSERT_EQ(reply["code"].asInt(), 200);
    ASSERT_FALSE(reply["msgs"].empty());
    for (const auto& m : reply["msgs"]) {
      if (m["msg_type"].asInt() == 0) room_ids.insert(m["client_msg_id"].asString());
      // Entry notices move start too, though they are not counted. After the page, start is the
      // last message's time less 1 ms, so a last time of 5000 makes the next page begin at 4999.
      start = m["time"].asInt64() - 1;
    }
  }
  EXPECT_EQ(room_ids.size(), size_t(kCount));

  int64_t end = 0;
  for (int page = 0; page < kCount && talk_ids.size() < size_t(kCount); ++page) {
    Json::Value query = Req(op::kMsglogQuery);
    query["id"] = "student01";
    query["to_type"] = 0;
    query["limit"] = 100;
    query["end_time"] = Json::Int64(end);
    const Json::Value reply = Call(teacher.get(), query);
    ASSERT_EQ(reply["code"].asInt(), 200);
    ASSERT_FALSE(reply["content"].empty());
    for (const auto& m : reply["content"]) {
      talk_ids.insert(m["client_msg_id"].asString());
      // Here the last time is passed on unchanged, without the step of 1 ms used for the room.
      // Should the next page repeat that message, the set absorbs it.
      end = m["time"].asInt64();
    }
  }
  EXPECT_EQ(talk_ids.size(), size_t(kCount));
  // Checked at the end, so the largest frame covers the history pages as well as the events that
  // arrived while sending.
  EXPECT_LE(t_room->largest_frame, size_t(kMaxFrameSize));
  EXPECT_LE(teacher->largest_frame, size_t(kMaxFrameSize));
}

TEST_F(AbuseTest, AFloodingMemberIsSlowedDownAndTheOthersKeepUp) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto s_room = EnterRoom(student.get(), 10001);
  int accepted = 0, slowed = 0;
  // The clock stands still during all 1000 sends, so no allowance comes back with time and the
  // count accepted is what one burst may hold.
  for (int i = 0; i < 1000; ++i) {
    const int code = SendText(s_room.get(), "flood")["code"].asInt();
    accepted += code == 200;
    // The local int named code does not get in the way here: a name before :: is looked up among
    // namespaces, types and templates only.
    slowed += code == code::kTooFrequent;
  }
  // Every send has to end in one of the two codes; any other answer would make the sum fall short
  // of 1000.
  EXPECT_EQ(accepted + slowed, 1000);
  EXPECT_GT(accepted, 0);
  EXPECT_LE(accepted, 200);
  // The teacher gets one event for each accepted text, so refused texts are not passed on and
  // accepted ones are not lost.
  EXPECT_EQ(t_room->Events(ev::kChatroomMsg).size(), size_t(accepted));
  // The teacher is not held back by the student's flood, and the student
  // may talk again a moment later.
  EXPECT_EQ(SendText(t_room.get(), "still here")["code"].asInt(), 200);
  // The clock has still not moved, so the student stays refused although the teacher has just been
  // served. One second later a single text goes through.
  EXPECT_EQ(SendText(s_room.get(), "too soon")["code"].asInt(), code::kTooFrequent);
  now_ms_ += 1000;
  EXPECT_EQ(SendText(s_room.get(), "later")["code"].asInt(), 200);
  EXPECT_FALSE(t_room->closed);
  EXPECT_EQ(History(t_room.get(), 10)["msgs"].size(), 10u);
}

}  // namespace
}  // namespace localcloud::testing
