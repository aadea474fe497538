// What the lobby sends and how it reads the replies: the lesson report's
// body, the room-creation body and reply, and the tips of a room left.
#include <gtest/gtest.h>

#include "app/login/login_session.h"
#include "gui/chatroom/chatroom_callback.h"
#include "gui/chatroom/meeting_frontpage.h"

namespace vel_chatroom {
namespace {

TEST(LobbyRequestsTest, TheLessonReportCarriesTheLoginAndTheRoom) {
  LoginSession* session = LoginSession::GetInstance();
  // The uid, role and lesson id can reach the body only through this shared session, because the
  // builder is passed just the room number, so they must be set before the call.
  session->SetLoginInfo("hroom_s1", "token", "30801");
  session->SetRole("STUDENT");
  session->SetClassLessonId("hroom");
  // The comparison is on exact text, so key order and spacing count; roomid is expected as a
  // quoted string although the argument is a number.
  EXPECT_EQ(
      "{\"class_lesson_id\":\"hroom\",\"role\":\"STUDENT\",\"roomid\":\"30801\","
      "\"tag\":true,\"uid\":\"hroom_s1\"}",
      MeetingFrontpage::BuildLessonReportBody(30801));
}

TEST(LobbyRequestsTest, TheCreationBodyAlwaysNamesTheTestBroadcast) {
  // No argument supplies broadcasturl, so "testurl" has to come from the builder itself.
  EXPECT_EQ(
      "{\"announcement\":\"announcement\",\"broadcasturl\":\"testurl\",\"creator\":\"t1\","
      "\"ext\":\"ext\",\"name\":\"maths\"}",
      MeetingFrontpage::BuildCreateRoomBody("t1", "maths", "announcement", "ext"));
}

TEST(LobbyRequestsTest, OnlyAnIntegerRoomIdInASuccessfulReplyOpensARoom) {
  struct Case {
    bool success;
    int status;
    const char* body;
    // Zero means that no room opens. 12345.0 still counts as an integer while 1.5 does not, and a
    // status of 500 yields 0 even though its body alone would give room 1.
    int64_t room_id;
  } cases[] = {
      {true, 200, "{\"res\":200,\"msg\":12345}", 12345},
      {true, 200, "{\"res\":200,\"msg\":12345.0}", 12345},
      {true, 200, "{\"res\":200,\"msg\":\"12345\"}", 0},   // a string is not a room id
      {true, 200, "{\"res\":200,\"msg\":1.5}", 0},
      {true, 200, "{\"res\":414}", 0},
      {true, 200, "[1,2]", 0},
      {true, 200, "not json", 0},
      {true, 500, "{\"res\":200,\"msg\":1}", 0},
      {false, 0, "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.room_id, MeetingFrontpage::ParseCreateRoomReply(c.success, c.status, c.body)) << c.body;
}

TEST(LobbyRequestsTest, EachWayOutOfARoomHasItsTip) {
  EXPECT_EQ(L"老师已经结束了教学", ChatroomCallback::ExitTip(1));
  EXPECT_EQ(L"你已被老师请出教学", ChatroomCallback::ExitTip(2));
  // Reasons without a tip give an empty string, negative ones included.
  for (int reason : {0, 4, 6, -1})
    EXPECT_EQ(L"", ChatroomCallback::ExitTip(reason)) << reason;
}

}  // namespace
}  // namespace vel_chatroom
