// A class's audio/video room and board conference outlive a restart of the
// service: members that join again find them with their ids and settings,
// and media and board data flow again. They end with their class, or once
// they have stood empty for the set time, counted over restarts, never with
// the process.
#include <sqlite3.h>

#include <string>

#include "localcloud/protocol/base64.h"
#include "localcloud/protocol/video_packet.h"
#include "localcloud/service/rts_ops.h"
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;
namespace rop = protocol::rts::op;
namespace rev = protocol::rts::ev;

class LiveRoomsTest : public HubTest {
 protected:
  // Stops the service and starts it again on the same data: every link is gone.
  void Restart() {
    Close();
    Open();
  }
  Json::Value Vchat(FakePeer* peer, const char* op, const std::string& name = "10001") {
    Json::Value req;
    req["room_name"] = name;
    req["custom_info"] = "lesson 1001";
    return Op(peer, op, req);
  }
  Json::Value Board(FakePeer* peer, const char* op, const std::string& name = "10001") {
    Json::Value req;
    req["name"] = name;
    req["custom_info"] = "数学课";
    return Op(peer, op, req);
  }
  // Whether a frame of the sender reaches the receiver.
  bool FrameArrives(FakePeer* from, FakePeer* to, int64_t channel) {
    const size_t before = to->Events(ev::kVchatFrame).size();
    Frame frame;
    frame.kind = FrameKind::kJsonWithBlob;
    frame.json["op"] = op::kVchatFrame;
    frame.json["sn"] = ++sn_;
    frame.json["channel_id"] = Json::Int64(channel);
    VideoPacket packet;  // the service relays the packet without looking into its bytes
    packet.width = 16;
    packet.height = 16;
    packet.key = true;
    packet.seq = static_cast<uint32_t>(sn_);
    WriteVideoPacket(packet, &frame.json);
    frame.blob.assign(64, '\x40');
    hub_->OnFrame(from, frame);
    return to->Events(ev::kVchatFrame).size() == before + 1;
  }
  void EndClass() {
    const std::string report =
        R"({"roomid":"10001","uid":"teacher01","role":"TEACHER","class_lesson_id":"1001","tag":true})";
    ASSERT_EQ(api_->LessonReport(app_key_, report, Bearer("teacher01")).status, 200);
  }
};

TEST_F(LiveRoomsTest, MembersWhoJoinAgainAfterARestartFindTheirRoomAndBoard) {
  int64_t channel = 0;
  std::string session;
  {
    auto teacher = SignIn("teacher01");
    auto student = SignIn("student01");
    const Json::Value created = Vchat(student.get(), op::kVchatCreateRoom);
    ASSERT_EQ(created["code"].asInt(), 200);
    channel = created["channel_id"].asInt64();
    ASSERT_EQ(Vchat(teacher.get(), op::kVchatJoinRoom)["code"].asInt(), 200);
    ASSERT_EQ(Vchat(student.get(), op::kVchatJoinRoom)["code"].asInt(), 200);
    ASSERT_EQ(Board(teacher.get(), rop::kCreateConf)["code"].asInt(), 200);
    session = Board(teacher.get(), rop::kJoinConf)["session_id"].asString();
    ASSERT_FALSE(session.empty());
    Restart();  // links drop without leaving, as when the process is killed
  }
  Restart();  // twice in a row, before anybody came back

  auto student = SignIn("student01");
  auto teacher = SignIn("teacher01");
  // The student comes back first; the room is there for it, as it was.
  const Json::Value joined = Vchat(student.get(), op::kVchatJoinRoom);
  ASSERT_EQ(joined["code"].asInt(), 200);
  EXPECT_EQ(joined["channel_id"].asInt64(), channel);
  EXPECT_EQ(joined["custom_info"].asString(), "lesson 1001");
  const Json::Value again = Vchat(student.get(), op::kVchatCreateRoom);
  EXPECT_EQ(again["code"].asInt(), 417);  // a lobby's create finds it made
  EXPECT_EQ(again["channel_id"].asInt64(), channel);
  ASSERT_EQ(Vchat(teacher.get(), op::kVchatJoinRoom)["code"].asInt(), 200);
  EXPECT_TRUE(FrameArrives(teacher.get(), student.get(), channel));
  EXPECT_TRUE(FrameArrives(student.get(), teacher.get(), channel));

  const Json::Value board = Board(student.get(), rop::kJoinConf);
  ASSERT_EQ(board["code"].asInt(), 200);
  EXPECT_EQ(board["session_id"].asString(), session);
  Json::Value ext;
  ParseJson(board["ext"].asString(), &ext);
  EXPECT_EQ(ext["custom_info"].asString(), "数学课");
  EXPECT_EQ(Board(teacher.get(), rop::kCreateConf)["code"].asInt(), 417);  // the teacher's create, then its join
  ASSERT_EQ(Board(teacher.get(), rop::kJoinConf)["session_id"].asString(), session);
  Json::Value data;
  data["session_id"] = session;
  data["data"] = EncodeBase64("1:0.1,0.2,0;");
  ASSERT_EQ(Op(teacher.get(), rop::kSend, data)["code"].asInt(), 200);
  ASSERT_EQ(student->Events(rev::kData).size(), 1u);
  EXPECT_EQ(student->Events(rev::kData)[0]["uid"].asString(), "teacher01");
}

TEST_F(LiveRoomsTest, RoomsEndWithTheirClassOrAfterStandingEmptyCountedOverRestarts) {
  struct Case {
    const char* what;
    bool occupied_at_restart;  // somebody was inside when the service stopped
    int64_t idle_before_restart_ms;
  };
  const Case cases[] = {
      {"made, never joined", false, VchatOps::kRoomIdleMs / 2},
      {"in use when the service stopped", true, VchatOps::kRoomIdleMs / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto teacher = SignIn("teacher01");
      ASSERT_EQ(Vchat(teacher.get(), op::kVchatCreateRoom)["code"].asInt(), 200);
      ASSERT_EQ(Board(teacher.get(), rop::kCreateConf)["code"].asInt(), 200);
      if (c.occupied_at_restart) {
        ASSERT_EQ(Vchat(teacher.get(), op::kVchatJoinRoom)["code"].asInt(), 200);
        ASSERT_EQ(Board(teacher.get(), rop::kJoinConf)["code"].asInt(), 200);
      }
      now_ms_ += c.idle_before_restart_ms;
      Restart();
    }
    // An empty room's time runs from when it was left or made; a room in
    // use at the stop is empty from the restart on. A second restart
    // changes neither.
    const int64_t empty_since = c.occupied_at_restart ? now_ms_ : now_ms_ - c.idle_before_restart_ms;
    now_ms_ = empty_since + VchatOps::kRoomIdleMs / 4;
    Restart();
    auto teacher = SignIn("teacher01");
    now_ms_ = empty_since + VchatOps::kRoomIdleMs - 1;
    EXPECT_EQ(Vchat(teacher.get(), op::kVchatCreateRoom)["code"].asInt(), 417);
    EXPECT_EQ(Board(teacher.get(), rop::kCreateConf)["code"].asInt(), 417);
    now_ms_ = empty_since + VchatOps::kRoomIdleMs;
    EXPECT_EQ(Vchat(teacher.get(), op::kVchatJoinRoom)["code"].asInt(), 404);
    EXPECT_EQ(Board(teacher.get(), rop::kJoinConf)["code"].asInt(), 404);
    Restart();
    auto after = SignIn("teacher01");
    EXPECT_EQ(Vchat(after.get(), op::kVchatJoinRoom)["code"].asInt(), 404);
    EXPECT_EQ(Board(after.get(), rop::kJoinConf)["code"].asInt(), 404);
  }

  // The teacher's lesson report ends the class, and its rooms with it.
  {
    auto teacher = SignIn("teacher01");
    ASSERT_EQ(Vchat(teacher.get(), op::kVchatCreateRoom)["code"].asInt(), 200);
    ASSERT_EQ(Vchat(teacher.get(), op::kVchatJoinRoom)["code"].asInt(), 200);
    ASSERT_EQ(Board(teacher.get(), rop::kCreateConf)["code"].asInt(), 200);
    ASSERT_EQ(Board(teacher.get(), rop::kJoinConf)["code"].asInt(), 200);
    EndClass();
    EXPECT_EQ(Vchat(teacher.get(), op::kVchatJoinRoom)["code"].asInt(), 404);
    EXPECT_EQ(Board(teacher.get(), rop::kJoinConf)["code"].asInt(), 404);
  }
  Restart();
  auto teacher = SignIn("teacher01");  // its sign-in opens the room for the next class
  EXPECT_EQ(Vchat(teacher.get(), op::kVchatJoinRoom)["code"].asInt(), 404);
  EXPECT_EQ(Board(teacher.get(), rop::kJoinConf)["code"].asInt(), 404);
  EXPECT_EQ(Vchat(teacher.get(), op::kVchatCreateRoom)["code"].asInt(), 200);
}

// A board whose last member's link drops stays for the class, as its room
// does: the teacher, told by its create that the board exists, joins it in
// the same session; it ends once it has stood empty for the set time.
TEST_F(LiveRoomsTest, ABoardLeftEmptyByADroppedLinkIsThereToJoinAgain) {
  std::string session;
  {
    auto student = SignIn("student01");
    auto teacher = SignIn("teacher01");
    ASSERT_EQ(Board(teacher.get(), rop::kCreateConf)["code"].asInt(), 200);
    session = Board(student.get(), rop::kJoinConf)["session_id"].asString();
    ASSERT_FALSE(session.empty());
    hub_->OnClosed(student.get());
    EXPECT_EQ(Board(teacher.get(), rop::kCreateConf)["code"].asInt(), 417);
    now_ms_ += RtsOps::kEmptyConferenceMs - 1;
    EXPECT_EQ(Board(teacher.get(), rop::kJoinConf)["session_id"].asString(), session);
    hub_->OnClosed(teacher.get());
  }
  // Counted over a restart.
  now_ms_ += RtsOps::kEmptyConferenceMs / 2;
  Restart();
  auto teacher = SignIn("teacher01");
  EXPECT_EQ(Board(teacher.get(), rop::kJoinConf)["session_id"].asString(), session);
  hub_->OnClosed(teacher.get());
  now_ms_ += RtsOps::kEmptyConferenceMs;
  auto again = SignIn("teacher01");
  EXPECT_EQ(Board(again.get(), rop::kJoinConf)["code"].asInt(), 404);
}

TEST_F(LiveRoomsTest, AStoreThatCannotBeWrittenMakesNoRoomAtAll) {
  auto teacher = SignIn("teacher01");
  ASSERT_EQ(sqlite3_exec(store_->handle(), "PRAGMA query_only=1", nullptr, nullptr, nullptr), SQLITE_OK);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Vchat(teacher.get(), op::kVchatCreateRoom)["code"].asInt(), code::kServerError);
  EXPECT_EQ(Board(teacher.get(), rop::kCreateConf)["code"].asInt(), code::kServerError);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(sqlite3_exec(store_->handle(), "PRAGMA query_only=0", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Vchat(teacher.get(), op::kVchatJoinRoom)["code"].asInt(), 404);
  EXPECT_EQ(Board(teacher.get(), rop::kJoinConf)["code"].asInt(), 404);
  EXPECT_EQ(Vchat(teacher.get(), op::kVchatCreateRoom)["code"].asInt(), 200);
  EXPECT_EQ(Board(teacher.get(), rop::kCreateConf)["code"].asInt(), 200);
}

// Mutes in the class's chat room hold over a restart; a temporary one still
// ends when its time is up.
TEST_F(LiveRoomsTest, MutedMembersStayMutedAfterARestart) {
  ASSERT_EQ(hub_->SetMemberState(10001, "teacher01", "student01", "mute", true, 0)["code"].asInt(), 200);
  ASSERT_EQ(hub_->SetMemberState(10001, "teacher01", "student02", "temp_mute", true, 60)["code"].asInt(), 200);
  Restart();
  auto teacher = SignIn("teacher01");
  auto one = SignIn("student01");
  auto two = SignIn("student02");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto one_room = EnterRoom(one.get(), 10001);
  auto two_room = EnterRoom(two.get(), 10001);
  EXPECT_EQ(SendText(one_room.get(), "still here")["code"].asInt(), code::kMemberMuted);
  EXPECT_EQ(SendText(two_room.get(), "still here")["code"].asInt(), code::kMemberMuted);

  now_ms_ += 61 * 1000;
  EXPECT_EQ(SendText(two_room.get(), "free again")["code"].asInt(), 200);
  EXPECT_EQ(SendText(one_room.get(), "still muted")["code"].asInt(), code::kMemberMuted);
  ASSERT_EQ(hub_->SetMemberState(10001, "teacher01", "student01", "mute", false, 0)["code"].asInt(), 200);
  Restart();
  auto again = SignIn("student01");
  EXPECT_EQ(SendText(EnterRoom(again.get(), 10001).get(), "free at last")["code"].asInt(), 200);
}

}  // namespace
}  // namespace localcloud::testing
