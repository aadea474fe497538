// Lost links: the libraries report them and come back by themselves.
#include <gtest/gtest.h>

#include <future>

#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/libs/test/tcp_relay.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

// Puts a TcpRelay between a client and the service, cuts its connections and watches the inbox for
// the reports of loss and recovery. One test sends the client's main link through the relay, the
// other just the student's room link. In both, the inbox size is noted before the cut, so that
// records from the first sign-in or entry cannot pass for the recovery.
bool Is(const Json::Value& r, const char* kind) { return r["kind"].asString() == kind; }

TEST(LinkDropTest, ClientReportsTheLossAndSignsInAgain) {
  ASSERT_TRUE(Service().ok);
  TcpRelay relay(Service().link);
  Standin client("drop_client");
  // The client is given the relay's address instead of the service's, otherwise the cut would not
  // touch it.
  ASSERT_TRUE(client.Init(relay.address()));
  const TestLesson lesson = LessonOf("dropclient");
  ASSERT_EQ(client.SignIn(lesson.student, lesson.id), 200);
  const size_t mark = client.inbox.Size();
  relay.CutAll();
  EXPECT_FALSE(client.inbox.WaitForKind("disconnect", kEventWaitMs, mark).isNull());
  // Both waits start from the same mark, so the relogin is found even if it came in while the test
  // was still waiting for the disconnect.
  const Json::Value relogin = client.inbox.WaitForKind("relogin", kEventWaitMs, mark);
  ASSERT_FALSE(relogin.isNull());
  EXPECT_EQ(relogin["result"]["err_code"].asInt(), 200);
  EXPECT_TRUE(relogin["result"]["relogin"].asBool());
  // Signed in again: the plugin works.
  EXPECT_EQ(client.EnterRoom(lesson.room_id), 200);
}

TEST(LinkDropTest, RoomLinkReportsTheLossAndEntersAgain) {
  ASSERT_TRUE(Service().ok);
  TcpRelay relay(Service().link);
  Standin student("drop_student");
  Standin teacher("drop_teacher");
  ASSERT_TRUE(student.Init(Service().link));
  ASSERT_TRUE(teacher.Init(Service().link));
  const TestLesson lesson = LessonOf("droproom");
  ASSERT_EQ(student.SignIn(lesson.student, lesson.id), 200);
  ASSERT_EQ(teacher.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(teacher.EnterRoom(lesson.room_id), 200);
  // The student signed in directly and just this room link uses the relay, so the cut leaves the
  // sign-in and the teacher's links alone.
  ASSERT_EQ(student.EnterRoom(lesson.room_id, relay.address()), 200);

  const size_t mark = student.inbox.Size();
  relay.CutAll();
  // Condition 1 reports the lost link; the wait further down looks for 0, the link being back.
  const Json::Value lost = student.inbox.WaitFor([](const Json::Value& r) { return Is(r, "link") && r["condition"].asInt() == 1; }, kEventWaitMs, mark);
  ASSERT_FALSE(lost.isNull());
  // The teacher changes the room's extension meanwhile (the student's
  // first attempt to come back waits half a second).
  Json::Value info(Json::objectValue);
  info["ext"] = "changed while away";
  // The callback fills the promise through the user data pointer. It lives on this stack frame, so
  // the test must wait for the result before leaving.
  std::promise<int> updated;
  teacher.Chatroom<decltype(&vel_chatroom_update_room_info_async)>("vel_chatroom_update_room_info_async")(
      lesson.room_id, protocol::ToCompactJson(info).c_str(), true, "", "",
      [](int64_t, int code, const char*, const void* promise) {
        static_cast<std::promise<int>*>(const_cast<void*>(promise))->set_value(code);
      },
      &updated);
  EXPECT_EQ(updated.get_future().get(), 200);
  const Json::Value back = student.inbox.WaitFor([](const Json::Value& r) { return Is(r, "link") && r["condition"].asInt() == 0; }, kEventWaitMs, mark);
  ASSERT_FALSE(back.isNull());
  // Entered again, with the room's information as it is now.
  const Json::Value again = student.inbox.WaitFor([](const Json::Value& r) { return Is(r, "enter") && r["step"].asInt() == 5; }, kEventWaitMs, mark);
  ASSERT_FALSE(again.isNull());
  EXPECT_EQ(again["code"].asInt(), 200);
  // The new text shows that the information was fetched again on re-entry and not repeated from
  // the first entry.
  EXPECT_EQ(again["result"]["room_info"]["ext"].asString(), "changed while away");

  // The room works again both ways.
  Json::Value msg(Json::objectValue);
  msg["msg_type"] = 0;
  msg["msg_attach"] = "back again";
  msg["client_msg_id"] = "after-drop";
  teacher.Chatroom<decltype(&vel_chatroom_send_msg)>("vel_chatroom_send_msg")(lesson.room_id, protocol::ToCompactJson(msg).c_str(), "");
  // Matched by the message's own id, so other messages in the room cannot satisfy the wait.
  EXPECT_FALSE(student.inbox.WaitFor([](const Json::Value& r) {
    return Is(r, "msg") && r["msg"]["client_msg_id"].asString() == "after-drop";
  }, kEventWaitMs, mark).isNull());
  teacher.Chatroom<decltype(&vel_chatroom_exit)>("vel_chatroom_exit")(lesson.room_id, "");
  student.Chatroom<decltype(&vel_chatroom_exit)>("vel_chatroom_exit")(lesson.room_id, "");
}

}  // namespace
}  // namespace localcloud::testing
