// A database that stops taking writes (read-only, full) fails the requests
// that write, each with an error code and a log line, and nothing else: the
// links stay, reading goes on, and writing works again once it can.
#include <sqlite3.h>

#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;

class StoreFailureTest : public HubTest {
 protected:
  void SetWritable(bool writable) {
    ASSERT_EQ(sqlite3_exec(store_->handle(), writable ? "PRAGMA query_only=0" : "PRAGMA query_only=1", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
};

TEST_F(StoreFailureTest, AStoreThatCannotBeWrittenFailsOnlyTheRequestsThatWrite) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto leaver = SignIn("student03");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto s_room = EnterRoom(student.get(), 10001);
  auto l_room = EnterRoom(leaver.get(), 10001);
  ASSERT_EQ(SendText(s_room.get(), "before")["code"].asInt(), 200);
  const Json::Value later_login = LessonLogin("student02", "velmora01", "1001");

  SetWritable(false);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SendText(s_room.get(), "while read-only")["code"].asInt(), code::kServerError);
  Json::Value talk;
  talk["op"] = op::kTalkSend;
  talk["msg"]["to_type"] = 0;
  talk["msg"]["to_accid"] = "teacher01";
  talk["msg"]["client_msg_id"] = "ro-1";
  talk["msg"]["msg_type"] = 0;
  talk["msg"]["msg_body"] = "hi";
  EXPECT_EQ(Call(student.get(), talk)["code"].asInt(), code::kServerError);
  Json::Value enter;
  enter["op"] = op::kChatroomRequestEnter;
  enter["room_id"] = 10001;
  EXPECT_EQ(Call(student.get(), enter)["code"].asInt(), code::kServerError);  // entry data are stored
  // Leaving stores a notice: the stay ends all the same, on a closed link
  // and on an asked exit alike.
  EXPECT_NO_THROW(hub_->OnClosed(s_room.get()));
  EXPECT_FALSE(hub_->IsInRoom(10001, "student01"));
  Json::Value exit;
  exit["op"] = op::kChatroomExit;
  EXPECT_EQ(Call(l_room.get(), exit)["code"].asInt(), 200);
  EXPECT_FALSE(hub_->IsInRoom(10001, "student03"));
  // Signing in and reading need no writes; the teacher stays.
  FakePeer other;
  Json::Value login;
  login["op"] = op::kLogin;
  login["app_key"] = app_key_;
  login["accid"] = later_login["ACCID"];
  login["token"] = later_login["TOKEN"];
  EXPECT_EQ(Call(&other, login)["code"].asInt(), 200);
  Json::Value history;
  history["op"] = op::kChatroomHistory;
  history["limit"] = 100;
  EXPECT_EQ(Call(t_room.get(), history)["code"].asInt(), 200);
  EXPECT_TRUE(hub_->IsInRoom(10001, "teacher01"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("error handling chatroom.send"), std::string::npos) << log;
  EXPECT_NE(log.find("error handling talk.send"), std::string::npos) << log;
  EXPECT_NE(log.find("error in closing a room link"), std::string::npos) << log;
  EXPECT_NE(log.find("error in leaving a room"), std::string::npos) << log;

  SetWritable(true);
  s_room = EnterRoom(student.get(), 10001);
  EXPECT_EQ(SendText(s_room.get(), "after")["code"].asInt(), 200);
  std::vector<std::string> texts;
  const Json::Value page = Call(t_room.get(), history);
  for (const auto& m : page["msgs"]) {
    if (m["msg_type"].asInt() == 0) texts.push_back(m["msg_attach"].asString());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"after", "before"}));
}

}  // namespace
}  // namespace localcloud::testing
