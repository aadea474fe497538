// Whiteboard data between library copies: three members of a class's
// conference get each other's data whole and in order, a targeted send
// reaches only its target, and a one-to-one session goes from invitation
// to hang-up.
#include <gtest/gtest.h>

#include <string>

#include "localcloud/libs/include/localcloud/vel_rts_api.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/fields.h"

namespace localcloud::testing {
namespace {

// Building a std::string from a null pointer is undefined, so a null from the library becomes "".
std::string S(const char* text) { return text ? text : ""; }

// The base of each record the callbacks below file: "kind" is what the tests wait by, and
// "session_id" lets them check that both sides speak of the same session.
Json::Value Record(const char* kind, const char* session_id) {
  Json::Value v(Json::objectValue);
  v["kind"] = kind;
  v["session_id"] = S(session_id);
  return v;
}

// Creating a conference reports no session; the id comes with the join, so it stays empty here.
void VEL_CALL OnCreate(int code, const char*, const void* ud) {
  Json::Value v = Record("create", "");
  v["code"] = code;
  InboxOf(ud)->Add(v);
}
// The ext text is parsed so that a test can read single fields of it, such as custom_info.
void VEL_CALL OnJoin(int code, const char* session_id, const char* ext, const void* ud) {
  Json::Value v = Record("join", session_id);
  v["code"] = code;
  v["ext"] = ParseText(ext);
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnConnect(const char* session_id, int channel_type, int code, const char*, const void* ud) {
  Json::Value v = Record("connect", session_id);
  v["code"] = code;
  InboxOf(ud)->Add(v);
}
// Joining and leaving arrive through this one callback and differ only in |change|, so a test that
// waits for a leave must look at it.
void VEL_CALL OnMember(const char* session_id, int, int change, const char* uid, const char*, const void* ud) {
  Json::Value v = Record("member", session_id);
  v["uid"] = S(uid);
  v["change"] = change;
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnData(const char* session_id, int, const char* uid, const char* data, int size, const char*,
                     const void* ud) {
  Json::Value v = Record("data", session_id);
  v["uid"] = S(uid);
  // Kept as hexadecimal text so that zero bytes show.
  std::string hex;
  for (int i = 0; i < size; ++i) {
    char pair[3];
    // The cast matters where char is signed: 0x80 would widen to ffffff80 and be cut to "ff". The
    // buffer holds two digits and the NUL.
    snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned char>(data[i]));
    hex += pair;
  }
  v["hex"] = hex;
  InboxOf(ud)->Add(v);
}
// Answers the caller's own vel_rts_start; |uid| is the member invited.
void VEL_CALL OnStart(int code, const char* session_id, int channel_type, const char* uid, const char*,
                      const void* ud) {
  Json::Value v = Record("start", session_id);
  v["code"] = code;
  v["uid"] = S(uid);
  InboxOf(ud)->Add(v);
}
// The invited side's view of the same start; here |uid| is the member who invites.
void VEL_CALL OnInvited(const char* session_id, int channel_type, const char* uid, const char* ext, const void* ud) {
  Json::Value v = Record("invited", session_id);
  v["uid"] = S(uid);
  v["channel_type"] = channel_type;
  v["ext"] = ParseText(ext);
  InboxOf(ud)->Add(v);
}
// Tells the member who answered an invitation how its own vel_rts_ack went; the inviter learns the
// answer itself through OnAnswer.
void VEL_CALL OnAcked(int code, const char* session_id, int, bool accept, const char*, const void* ud) {
  Json::Value v = Record("acked", session_id);
  v["code"] = code;
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnAnswer(const char* session_id, int, bool accept, const char* uid, const char*, const void* ud) {
  Json::Value v = Record("answer", session_id);
  v["accept"] = accept;
  v["uid"] = S(uid);
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnControl(const char* session_id, const char* info, const char* uid, const char*, const void* ud) {
  Json::Value v = Record("control", session_id);
  v["info"] = S(info);
  v["uid"] = S(uid);
  InboxOf(ud)->Add(v);
}
// For the member who hangs up; the other side of a one-to-one session gets OnPeerHangup.
void VEL_CALL OnHungUp(int code, const char* session_id, const char*, const void* ud) {
  Json::Value v = Record("hungup", session_id);
  v["code"] = code;
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnPeerHangup(const char* session_id, const char* uid, const char*, const void* ud) {
  Json::Value v = Record("peer_hangup", session_id);
  v["uid"] = S(uid);
  InboxOf(ud)->Add(v);
}

// Writes the same form as OnData, so that sent and received data compare as text. For example "8;"
// gives "383b".
std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    char pair[3];
    snprintf(pair, sizeof(pair), "%02x", c);
    hex += pair;
  }
  return hex;
}

// Registers every notification of a library copy with its inbox.
void Listen(Standin& s) {
  // The inbox's address comes back to each callback as |ud|, so the Standin must stay where it is
  // while notifications can arrive. The results of create, join, start, ack and hang-up are not
  // registered here: those callbacks go along with each call.
  s.Vel<decltype(&vel_rts_set_start_notify_cb_func)>("vel_rts_set_start_notify_cb_func")(OnInvited, &s.inbox);
  s.Vel<decltype(&vel_rts_set_ack_notify_cb_func)>("vel_rts_set_ack_notify_cb_func")(OnAnswer, &s.inbox);
  s.Vel<decltype(&vel_rts_set_connect_notify_cb_func)>("vel_rts_set_connect_notify_cb_func")(OnConnect, &s.inbox);
  s.Vel<decltype(&vel_rts_set_member_change_cb_func)>("vel_rts_set_member_change_cb_func")(OnMember, &s.inbox);
  s.Vel<decltype(&vel_rts_set_control_notify_cb_func)>("vel_rts_set_control_notify_cb_func")(OnControl, &s.inbox);
  s.Vel<decltype(&vel_rts_set_hangup_notify_cb_func)>("vel_rts_set_hangup_notify_cb_func")(OnPeerHangup, &s.inbox);
  s.Vel<decltype(&vel_rts_set_rec_data_cb_func)>("vel_rts_set_rec_data_cb_func")(OnData, &s.inbox);
}

void Send(Standin& s, const std::string& session, const std::string& data, const std::string& to = "") {
  // With |to| the ext becomes {"uid":"..."} and the data goes to that member alone; an empty ext
  // sends it to all the others. |to| goes in unescaped, so it must hold no quote or backslash.
  const std::string ext = to.empty() ? "" : "{\"uid\":\"" + to + "\"}";
  // The size goes along, so zero bytes inside the data do not end it.
  s.Vel<decltype(&vel_rts_send_data)>("vel_rts_send_data")(session.c_str(), 1, data.data(),
                                                           static_cast<int>(data.size()), ext.c_str());
}

class VelRtsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }
};

TEST_F(VelRtsTest, BoardDataReachesTheOtherMembersInOrderAndTargetedDataOnlyItsTarget) {
  const TestLesson lesson = LessonOf("rtsboard");
  // The lesson names one student only; the third member is made up by the test.
  const std::string second_student = "rtsboard_s2";
  Standin teacher("rtsboard_t"), s1("rtsboard_s"), s2("rtsboard_s2");
  // The callbacks are set before anyone signs in, so that no early notification is missed.
  for (Standin* s : {&teacher, &s1, &s2}) {
    ASSERT_TRUE(s->Init(Service().link));
    Listen(*s);
  }
  ASSERT_EQ(teacher.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(s1.SignIn(lesson.student, lesson.id), 200);
  ASSERT_EQ(s2.SignIn(second_student, lesson.id), 200);

  // The conference goes by the room's number as text, and all three members join by that name.
  const std::string name = std::to_string(lesson.room_id);
  teacher.Vel<decltype(&vel_rts_create_conf)>("vel_rts_create_conf")(name.c_str(), "rtsboard", "", OnCreate,
                                                                     &teacher.inbox);
  // Waited for, since the joins below need the conference to exist.
  ASSERT_EQ(teacher.inbox.WaitForKind("create")["code"].asInt(), 200);
  std::string session;
  // One member at a time, each join confirmed before the next starts. The teacher comes first, so
  // it is there to hear of both students, and in a known order.
  for (Standin* s : {&teacher, &s1, &s2}) {
    s->Vel<decltype(&vel_rts_join_conf)>("vel_rts_join_conf")(name.c_str(), R"({"data_record":0})", OnJoin,
                                                              &s->inbox);
    const Json::Value joined = s->inbox.WaitForKind("join");
    ASSERT_EQ(joined["code"].asInt(), 200);
    // The text the teacher gave when creating the conference reaches every member that joins.
    EXPECT_EQ(joined["ext"]["custom_info"].asString(), "rtsboard");
    if (session.empty()) session = joined["session_id"].asString();
    EXPECT_EQ(joined["session_id"].asString(), session) << "one session for the whole class";
    // The join's result and the connection are reported separately; data is sent only after both
    // came for all three.
    const Json::Value connected = s->inbox.WaitForKind("connect");
    EXPECT_EQ(connected["code"].asInt(), 200);
    EXPECT_EQ(connected["session_id"].asString(), session);
  }
  // The teacher hears of both students joining.
  const auto members = teacher.inbox.WaitForCount("member", 2);
  // The indexes below need both records; the order is that of the joins above.
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0]["uid"].asString(), lesson.student);
  EXPECT_EQ(members[1]["uid"].asString(), second_student);

  // Strokes as the classroom sends them, one with zero bytes inside.
  std::vector<std::string> strokes;
  // From "2:0.100,0.500,0;" to "2:0.139,0.500,0;": each differs, so a lost, repeated or swapped
  // stroke shows in the comparison.
  for (int i = 0; i < 40; ++i) strokes.push_back("2:0." + std::to_string(100 + i) + ",0.500,0;");
  // The length 14 takes in both zero bytes, the inner one and the last; without it the string
  // would stop after "1:0.5".
  strokes[17] = std::string("1:0.5\0,0.5,0;\0", 14);
  for (const auto& stroke : strokes) Send(teacher, session, stroke);
  Send(teacher, session, "10;", lesson.student);  // the sync start goes to one member only
  // Goes to everyone, as the last thing each student waits for.
  Send(teacher, session, "end;");

  for (Standin* s : {&s1, &s2}) {
    // 40 strokes, "10;" and "end;" make 42 for the first student; the second gets 41. Had "10;"
    // reached the second as well, it would stand 41st in place of "end;" and fail the comparison.
    const auto got = s->inbox.WaitForCount("data", s == &s1 ? strokes.size() + 2 : strokes.size() + 1);
    std::vector<std::string> expected;
    for (const auto& stroke : strokes) expected.push_back(Hex(stroke));
    if (s == &s1) expected.push_back(Hex("10;"));
    expected.push_back(Hex("end;"));
    std::vector<std::string> hex;
    for (const auto& d : got) {
      hex.push_back(d["hex"].asString());
      EXPECT_EQ(d["uid"].asString(), lesson.teacher);
      EXPECT_EQ(d["session_id"].asString(), session);
    }
    EXPECT_EQ(hex, expected) << s->account;
  }
  // Looked at only after both students have everything, when an echo had time to come.
  EXPECT_TRUE(teacher.inbox.All("data").empty()) << "a sender does not get its own data back";

  // A student's query goes to the teacher only.
  Send(s2, session, "8;", lesson.teacher);
  EXPECT_EQ(teacher.inbox.WaitForKind("data")["hex"].asString(), Hex("8;"));
  // Sent to everyone after the targeted "8;". Data comes in order, so once the first student has
  // "end2;", a stray "8;" would be in its inbox already, and its absence can be checked without a
  // fixed delay.
  Send(s2, session, "end2;");
  s1.inbox.WaitFor([](const Json::Value& v) { return v["kind"] == "data" && v["hex"] == Hex("end2;"); });
  for (const auto& d : s1.inbox.All("data")) EXPECT_NE(d["hex"].asString(), Hex("8;"));

  // Leaving is a hang-up; the others hear that the member left.
  s2.Vel<decltype(&vel_rts_hangup)>("vel_rts_hangup")(session.c_str(), "", OnHungUp, &s2.inbox);
  EXPECT_EQ(s2.inbox.WaitForKind("hungup")["code"].asInt(), 200);
  // The teacher's inbox already holds this student's joining record, so the match also asks for a
  // change other than 0.
  const Json::Value left = teacher.inbox.WaitFor([&](const Json::Value& v) {
    return v["kind"] == "member" && v["uid"] == second_student && v["change"].asInt() != 0;
  });
  EXPECT_EQ(left["change"].asInt(), 1);
}

TEST_F(VelRtsTest, OneToOneSessionFromInvitationToHangup) {
  const TestLesson lesson = LessonOf("rtsone");
  Standin a("rtsone_t"), b("rtsone_s");
  for (Standin* s : {&a, &b}) {
    ASSERT_TRUE(s->Init(Service().link));
    // Both sides listen for everything, as each gets a different half of the notifications.
    Listen(*s);
  }
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);

  // Only custom_info is checked on the other side; the remaining fields are a full set of options
  // sent along.
  const std::string info = R"({"custom_video":0,"custom_audio":0,"data_record":0,"audio_record":0,)"
                           R"("apns":"whiteboard","custom_info":"rts custom info","push_enable":1,"need_badge":1,)"
                           R"("need_nick":1,"payload":"","sound":"","keepcalling":1,"webrtc":0})";
  a.Vel<decltype(&vel_rts_start)>("vel_rts_start")(5, lesson.student.c_str(), info.c_str(), OnStart, &a.inbox);
  const Json::Value started = a.inbox.WaitForKind("start");
  ASSERT_EQ(started["code"].asInt(), 200);
  // The id the inviter gets here is the one the invited side must be told, and each later call
  // names the session by it.
  const std::string session = started["session_id"].asString();
  EXPECT_EQ(started["uid"].asString(), lesson.student);
  const Json::Value invited = b.inbox.WaitForKind("invited");
  EXPECT_EQ(invited["session_id"].asString(), session);
  EXPECT_EQ(invited["uid"].asString(), lesson.teacher);
  // The 5 passed to vel_rts_start arrives unchanged, and the answer below gives it back.
  EXPECT_EQ(invited["channel_type"].asInt(), 5);
  EXPECT_EQ(invited["ext"]["custom_info"].asString(), "rts custom info");

  // One answer, two reports: the answering side gets "acked" for its own call, the inviter gets
  // "answer" with the choice and who made it.
  b.Vel<decltype(&vel_rts_ack)>("vel_rts_ack")(session.c_str(), 5, true, R"({"data_record":0,"audio_record":0})",
                                               OnAcked, &b.inbox);
  EXPECT_EQ(b.inbox.WaitForKind("acked")["code"].asInt(), 200);
  const Json::Value answer = a.inbox.WaitForKind("answer");
  EXPECT_TRUE(answer["accept"].asBool());
  EXPECT_EQ(answer["uid"].asString(), lesson.student);
  // Accepting connects both sides; control and data wait until each has reported it.
  EXPECT_EQ(a.inbox.WaitForKind("connect")["code"].asInt(), 200);
  EXPECT_EQ(b.inbox.WaitForKind("connect")["code"].asInt(), 200);

  // No callback for the result: the text arriving at the other side is the proof.
  a.Vel<decltype(&vel_rts_control)>("vel_rts_control")(session.c_str(), "pen blue", "", nullptr, nullptr);
  EXPECT_EQ(b.inbox.WaitForKind("control")["info"].asString(), "pen blue");
  // Sent by the invited side without a target, so this also shows that data flows back to the
  // inviter.
  Send(b, session, "1:0.250,0.750,0;3:0.250,0.750,0;");
  EXPECT_EQ(a.inbox.WaitForKind("data")["hex"].asString(), Hex("1:0.250,0.750,0;3:0.250,0.750,0;"));

  // The side that hangs up gets the result of its call, the other a notice naming who ended the
  // session.
  a.Vel<decltype(&vel_rts_hangup)>("vel_rts_hangup")(session.c_str(), "", OnHungUp, &a.inbox);
  EXPECT_EQ(a.inbox.WaitForKind("hungup")["code"].asInt(), 200);
  const Json::Value hung = b.inbox.WaitForKind("peer_hangup");
  EXPECT_EQ(hung["session_id"].asString(), session);
  EXPECT_EQ(hung["uid"].asString(), lesson.teacher);
}

}  // namespace
}  // namespace localcloud::testing
