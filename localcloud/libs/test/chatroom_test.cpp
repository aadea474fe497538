// vel_chatroom.dll with vel.dll's entry data, two clients in one room.
#include <gtest/gtest.h>

#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

// A record without a kind reads as an empty string and matches nothing.
bool Is(const Json::Value& r, const char* kind) { return r["kind"].asString() == kind; }

// Looks at the records from index |from| on, so by default one that came before the call counts
// too. The result is null when none matches within kEventWaitMs. Only the first target is
// compared.
Json::Value Notice(Inbox& inbox, int id, const std::string& target, size_t from = 0) {
  return inbox.WaitFor([&](const Json::Value& r) {
    return Is(r, "notification") && r["notification"]["id"].asInt() == id &&
           r["notification"]["data"]["target"][0].asString() == target;
  }, kEventWaitMs, from);
}

// Does not wait for the message to arrive: callers look for |client_id| in an inbox, so it has to
// differ between the messages of a case.
void SendText(Standin& who, int64_t room, const std::string& text, const std::string& client_id) {
  Json::Value msg(Json::objectValue);
  msg["msg_type"] = 0;
  msg["msg_attach"] = text;
  msg["client_msg_id"] = client_id;
  msg["resend_flag"] = 0;
  msg["ext"] = "";
  msg["anti_spam_enable"] = 0;
  msg["anti_spam_content"] = "";
  // decltype supplies the signature and the string picks the function, so the two names have to
  // agree; the compiler does not compare them.
  who.Chatroom<decltype(&vel_chatroom_send_msg)>("vel_chatroom_send_msg")(room, protocol::ToCompactJson(msg).c_str(), "");
}

// Each case has a lesson of its own: its teacher and its student enter the
// lesson's room before the case starts.
class ChatroomTest : public ::testing::Test {
 protected:
  explicit ChatroomTest(const char* lesson_id) : lesson(LessonOf(lesson_id)), kRoom(lesson.room_id) {}
  // The teacher enters first, so that the student's entry is announced to somebody already in the
  // room. A failed ASSERT ends SetUp and skips the case's body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    ASSERT_TRUE(teacher.Init(Service().link));
    ASSERT_TRUE(student.Init(Service().link));
    ASSERT_EQ(teacher.SignIn(lesson.teacher, lesson.id), 200);
    ASSERT_EQ(student.SignIn(lesson.student, lesson.id), 200);
    ASSERT_EQ(teacher.EnterRoom(kRoom), 200);
    ASSERT_EQ(student.EnterRoom(kRoom), 200);
  }
  // In the kick and leave cases the student is already out by now; the exit is called all the
  // same.
  void TearDown() override {
    teacher.Chatroom<decltype(&vel_chatroom_exit)>("vel_chatroom_exit")(kRoom, "");
    student.Chatroom<decltype(&vel_chatroom_exit)>("vel_chatroom_exit")(kRoom, "");
  }

  // Has to stay above kRoom: members are initialized in the order they are declared, and kRoom is
  // read from the lesson.
  const TestLesson lesson;
  const int64_t kRoom;
  Standin teacher{"teacher"};
  Standin student{"student"};
};

// TEST_F builds its fixture without arguments, so each case gets a class whose default constructor
// passes on its lesson.
#define CHATROOM_CASE(name, lesson_id)                                   \
  class name : public ChatroomTest {                                     \
   protected:                                                            \
    name() : ChatroomTest(lesson_id) {}                                  \
  };
CHATROOM_CASE(ChatroomEntry, "entry")
CHATROOM_CASE(ChatroomMessage, "message")
CHATROOM_CASE(ChatroomHistory, "history")
CHATROOM_CASE(ChatroomKick, "kickrules")
CHATROOM_CASE(ChatroomLeave, "leave")

TEST_F(ChatroomEntry, ReportsStepsAndTheRoom) {
  std::vector<int> steps;
  Json::Value last;
  // SetUp has already seen EnterRoom return 200. |last| ends as the record of the final step,
  // whose result is checked below.
  for (const auto& r : student.inbox.All("enter")) {
    steps.push_back(r["step"].asInt());
    last = r;
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(last["result"]["room_info"]["id"].asInt64(), kRoom);
  EXPECT_EQ(last["result"]["room_info"]["creator_id"].asString(), lesson.teacher);
  EXPECT_EQ(last["result"]["my_info"]["account_id"].asString(), lesson.student);
  // The callback has to come on a thread other than the one that runs the test.
  EXPECT_NE(last["thread"].asUInt(), GetCurrentThreadId());
  // The teacher hears the student come in, as a notification and as a message of type 5.
  EXPECT_FALSE(Notice(teacher.inbox, 301, lesson.student).isNull());
  EXPECT_FALSE(teacher.inbox.WaitFor([](const Json::Value& r) {
    return Is(r, "msg") && r["msg"]["msg_type"].asInt() == 5;
  }).isNull());
}

TEST_F(ChatroomMessage, ReachesTheOtherWithSenderNickAndTime) {
  SendText(student, kRoom, "老师好", "cid-1");
  const Json::Value got = teacher.inbox.WaitFor([](const Json::Value& r) {
    return Is(r, "msg") && r["msg"]["client_msg_id"].asString() == "cid-1";
  });
  ASSERT_FALSE(got.isNull());
  EXPECT_EQ(got["msg"]["from_id"].asString(), lesson.student);
  EXPECT_EQ(got["msg"]["from_nick"].asString(), lesson.student_nick);
  EXPECT_EQ(got["msg"]["msg_attach"].asString(), "老师好");
  // Only a lower bound: zero, or a count of seconds since 1970, would fall below it.
  EXPECT_GT(got["msg"]["time"].asInt64(), 1600000000000LL);
  // The student sends a single message in this case, so the acknowledgement can only be for that
  // one. Sender and receiver have to be given the same time for it.
  const Json::Value ack = student.inbox.WaitForKind("ack");
  EXPECT_EQ(ack["code"].asInt(), 200);
  EXPECT_EQ(ack["msg"]["time"].asInt64(), got["msg"]["time"].asInt64());
}

TEST_F(ChatroomHistory, ComesBackNewestFirstAndMembersByKind) {
  for (int i = 0; i < 3; ++i) SendText(student, kRoom, "h" + std::to_string(i), "hist-" + std::to_string(i));
  // Waits for the last of the three, so that the history is not asked for while they are still on
  // their way.
  ASSERT_FALSE(teacher.inbox.WaitFor([](const Json::Value& r) {
    return Is(r, "msg") && r["msg"]["client_msg_id"].asString() == "hist-2";
  }).isNull());

  // Captures nothing, so that it converts to a plain function pointer; the inbox travels through
  // |ud| instead. Both requests below use it, and their answers have the same kind.
  auto on_list = [](int64_t room, int code, const char* result, const char*, const void* ud) {
    Json::Value r(Json::objectValue);
    r["kind"] = "list";
    r["code"] = code;
    r["list"] = ParseText(result);
    static_cast<Inbox*>(const_cast<void*>(ud))->Add(r);
  };
  size_t mark = teacher.inbox.Size();
  teacher.Chatroom<decltype(&vel_chatroom_get_msg_history_online_async)>("vel_chatroom_get_msg_history_online_async")(
      kRoom, R"({"start":0,"limit":10,"reverse":false})", "", on_list, &teacher.inbox);
  Json::Value history = teacher.inbox.WaitForKind("list", kEventWaitMs, mark);
  ASSERT_EQ(history["code"].asInt(), 200);
  std::vector<std::string> texts;
  // Starts at the largest value so that the first message passes. After it each time has to be
  // strictly smaller, so two messages with equal times fail the case.
  int64_t previous = INT64_MAX;
  for (const auto& m : history["list"]) {
    EXPECT_LT(m["time"].asInt64(), previous);
    previous = m["time"].asInt64();
    // The history may hold other messages than the three texts, so only those of type 0 that begin
    // with "h" are kept; rfind from position 0 tests just the beginning.
    if (m["msg_type"].asInt() == 0 && m["msg_attach"].asString().rfind("h", 0) == 0) texts.push_back(m["msg_attach"].asString());
  }
  // An ASSERT because begin() + 3 below would run past the end of a shorter list.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3), (std::vector<std::string>{"h2", "h1", "h0"}));

  // A fresh mark, or the wait would find the history's answer again, which is also a "list".
  mark = teacher.inbox.Size();
  teacher.Chatroom<decltype(&vel_chatroom_get_members_online_async)>("vel_chatroom_get_members_online_async")(
      kRoom, R"({"type":1,"offset":0,"limit":0})", "", on_list, &teacher.inbox);
  const Json::Value guests = teacher.inbox.WaitForKind("list", kEventWaitMs, mark);
  ASSERT_EQ(guests["code"].asInt(), 200);
  bool student_online = false;
  // Other members may be listed too; it is enough that the student is among them.
  for (const auto& m : guests["list"]) student_online |= m["account_id"].asString() == lesson.student;
  EXPECT_TRUE(student_online);
}

TEST_F(ChatroomKick, OnlyTheCreatorKicks) {
  auto on_result = [](int64_t room, int code, const char*, const void* ud) {
    Json::Value r(Json::objectValue);
    r["kind"] = "result";
    r["code"] = code;
    static_cast<Inbox*>(const_cast<void*>(ud))->Add(r);
  };
  auto kick = [](Standin& who) { return who.Chatroom<decltype(&vel_chatroom_kick_member_async)>("vel_chatroom_kick_member_async"); };
  // The refused attempt comes first, while both are still in the room; the teacher has to be there
  // for the second half.
  kick(student)(kRoom, lesson.teacher.c_str(), "", "", on_result, &student.inbox);
  EXPECT_EQ(student.inbox.WaitForKind("result")["code"].asInt(), 403);

  // Taken before the kick, so that neither the result nor the notification can be matched by an
  // older record.
  const size_t mark = teacher.inbox.Size();
  kick(teacher)(kRoom, lesson.student.c_str(), "", "", on_result, &teacher.inbox);
  EXPECT_EQ(teacher.inbox.WaitForKind("result", kEventWaitMs, mark)["code"].asInt(), 200);
  const Json::Value exit = student.inbox.WaitForKind("exit");
  // Being kicked gives reason 2, where the student's own exit in the leave case gives 0.
  EXPECT_EQ(exit["reason"].asInt(), 2);
  EXPECT_FALSE(Notice(teacher.inbox, 313, lesson.student, mark).isNull());
}

TEST_F(ChatroomLeave, IsAnnouncedAndRoomInfoUpdatesAreTheCreators) {
  auto on_result = [](int64_t room, int code, const char*, const void* ud) {
    Json::Value r(Json::objectValue);
    r["kind"] = "result";
    r["code"] = code;
    static_cast<Inbox*>(const_cast<void*>(ud))->Add(r);
  };
  auto update = [](Standin& who) {
    return who.Chatroom<decltype(&vel_chatroom_update_room_info_async)>("vel_chatroom_update_room_info_async");
  };
  // The value of ext is itself JSON text, so its quotes are escaped once for the outer object. The
  // next argument passes the same text without that wrapping.
  const char* info = R"({"ext":"{\"fullScreenType\":1}"})";
  update(student)(kRoom, info, true, "{\"fullScreenType\":1}", "", on_result, &student.inbox);
  EXPECT_EQ(student.inbox.WaitForKind("result")["code"].asInt(), 403);
  // Taken once the student's refusal is in, so that the wait looks at what the teacher's update
  // brings.
  size_t mark = student.inbox.Size();
  update(teacher)(kRoom, info, true, "{\"fullScreenType\":1}", "", on_result, &teacher.inbox);
  const Json::Value changed = student.inbox.WaitFor([](const Json::Value& r) {
    return Is(r, "notification") && r["notification"]["id"].asInt() == 312;
  }, kEventWaitMs, mark);
  // Compared as text, so ext has to arrive character for character as it was sent, not merely as
  // equal JSON.
  EXPECT_EQ(changed["notification"]["data"]["ext"].asString(), "{\"fullScreenType\":1}");

  mark = teacher.inbox.Size();
  student.Chatroom<decltype(&vel_chatroom_exit)>("vel_chatroom_exit")(kRoom, "");
  EXPECT_EQ(student.inbox.WaitForKind("exit")["reason"].asInt(), 0);
  // The teacher hears of the exit as 302, where being kicked is announced as 313.
  EXPECT_FALSE(Notice(teacher.inbox, 302, lesson.student, mark).isNull());
}

}  // namespace
}  // namespace localcloud::testing
