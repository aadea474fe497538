// The real program against a member that speaks the link protocol directly
// and abuses it, against a disk that fills up, and against names meant to
// forge log lines: the others stay linked, history stays readable, the
// service stays up.
#include <sys/resource.h>

#include <httplib.h>

#include "localcloud/protocol/codes.h"
#include "localcloud/test/link_client.h"
#include "localcloud/test/process_fixture.h"

namespace localcloud::testing {
namespace {

namespace fs = std::filesystem;
using namespace protocol;

class HostileClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velcloud-hostile-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    service_ = std::make_unique<Service>(dir_);
    ASSERT_GT(service_->link_port, 0);
  }
  void TearDown() override {
    service_.reset();
    fs::remove_all(dir_);
  }

  Json::Value LessonLogin(const std::string& user) {
    httplib::Client http("127.0.0.1", service_->http_port);
    Json::Value body;
    body["class_lesson_id"] = "1001";
    body["username"] = user;
    body["password"] = "velmora01";
    auto res = http.Post("/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1&QIRA_LANG=enus",
                         httplib::Headers{{"appKey", SeedAppKey()}}, ToCompactJson(body), "application/json");
    Json::Value reply;
    if (res) ParseJson(res->body, &reply);
    return reply;
  }

  // A signed-in client link and a room link of the account in room 10001.
  struct Member {
    std::unique_ptr<LinkClient> client, room;
  };
  Member Join(const std::string& user, const Json::Value& enter_info = Json::Value(Json::objectValue),
              int expected = 200) {
    Member m{std::make_unique<LinkClient>(service_->link_port), std::make_unique<LinkClient>(service_->link_port)};
    const Json::Value login = LessonLogin(user);
    Json::Value req;
    req["app_key"] = SeedAppKey();
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    EXPECT_EQ(m.client->Call(op::kLogin, req)["code"].asInt(), 200) << user;
    EnterRoom(&m, enter_info, expected);
    return m;
  }
  void EnterRoom(Member* m, const Json::Value& enter_info, int expected = 200) {
    Json::Value enter;
    enter["room_id"] = 10001;
    enter["entry"] = m->client->Call(op::kChatroomRequestEnter, enter)["entry"];
    enter["enter_info"] = enter_info;
    EXPECT_EQ(m->room->Call(op::kChatroomEnter, enter)["code"].asInt(), expected);
  }
  static Json::Value Text(const std::string& text, const std::string& id) {
    Json::Value msg;
    msg["msg"]["msg_type"] = 0;
    msg["msg"]["msg_attach"] = text;
    msg["msg"]["client_msg_id"] = id;
    return msg;
  }
  static std::vector<std::string> Texts(const Json::Value& history) {
    std::vector<std::string> out;
    for (const auto& m : history["msgs"]) {
      if (m["msg_type"].asInt() == 0) out.push_back(m["msg_attach"].asString());
    }
    return out;
  }
  Json::Value History(LinkClient* room) {
    Json::Value req;
    req["limit"] = 100;
    return room->Call(op::kChatroomHistory, req);
  }

  fs::path dir_;
  std::unique_ptr<Service> service_;
};

TEST_F(HostileClientTest, AbuseLeavesTheOthersLinkedAndTheHistoryReadable) {
  Member teacher = Join("teacher01");
  Member student = Join("student01");
  const std::string huge(1024 * 1024, 'x');

  // Oversized texts are refused, on entry and in messages.
  // (A room link is read in small frames until it has entered: a nick of
  // 16 KB is refused by the room, a far larger frame ends the link.)
  Json::Value big_nick;
  big_nick["nick"] = std::string(16 * 1024, 'x');
  Member hostile = Join("student02", big_nick, code::kBadRequest);
  EnterRoom(&hostile, Json::Value(Json::objectValue));
  Json::Value bloated = Text("hi", "h-1");
  bloated["msg"]["ext"] = huge;
  EXPECT_EQ(hostile.room->Call(op::kChatroomSend, bloated)["code"].asInt(), code::kBadRequest);

  // Malformed frames are answered with an error and skipped.
  const std::string malformed[] = {
      std::string("\0\0\0\x05\x01{nop", 9),              // not JSON
      std::string("\0\0\0\x03\x09{}", 7),                // unknown kind
      std::string("\0\0\0\x07\x02\x7f\xff\xff\xff{}", 11),  // blob header beyond the frame
      EncodeFrame(Json::Value(Json::objectValue)),       // no operation
      EncodeFrame(Json::Value(Json::arrayValue)),        // not an object
  };
  for (const auto& frame : malformed) hostile.room->SendRaw(frame);
  EXPECT_EQ(hostile.room->Call(op::kPing)["code"].asInt(), 200);

  // A flood of messages, sent without waiting: most are refused.
  constexpr int kFlood = 3000;
  std::string burst;
  for (int i = 0; i < kFlood; ++i) {
    Json::Value req = Text("flood " + std::to_string(i), "f-" + std::to_string(i));
    req["op"] = op::kChatroomSend;
    req["sn"] = 100000 + i;
    burst += EncodeFrame(req);
  }
  hostile.room->SendRaw(burst);
  EXPECT_EQ(hostile.room->Call(op::kPing)["code"].asInt(), 200);
  int accepted = 0, slowed = 0;
  for (const auto& v : hostile.room->events) {
    if (v["re"].asInt() < 100000) continue;
    accepted += v["code"].asInt() == 200;
    slowed += v["code"].asInt() == code::kTooFrequent;
  }
  EXPECT_EQ(accepted + slowed, kFlood);
  EXPECT_LT(accepted, kFlood / 4);

  // A frame of absurd length ends the hostile link only.
  hostile.room->SendRaw(std::string("\x7f\xff\xff\xff", 4));
  for (Json::Value v = hostile.room->Receive(); !v.isNull(); v = hostile.room->Receive()) {
  }

  // The others are still linked and talk; the history reads in one frame.
  EXPECT_EQ(teacher.room->Call(op::kPing)["code"].asInt(), 200);
  Json::Value send = Text("still here", "s-1");
  EXPECT_EQ(student.room->Call(op::kChatroomSend, send)["code"].asInt(), 200);
  const Json::Value history = History(teacher.room.get());
  ASSERT_EQ(history["code"].asInt(), 200);
  const auto texts = Texts(history);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "still here");
  for (const auto& t : texts) EXPECT_LT(t.size(), 100u);
  EXPECT_TRUE(service_->Alive());
  service_->Stop();
  EXPECT_TRUE(service_->exited_cleanly);
}

// A disk that is full (here: a file-size limit set on the running program)
// fails the requests that write; leaving a room, which writes a notice,
// still ends the stay, and the service serves on.
TEST_F(HostileClientTest, AFullDiskFailsRequestsNotTheService) {
  Member teacher = Join("teacher01");
  Member student = Join("student01");
  ASSERT_EQ(student.room->Call(op::kChatroomSend, Text("before", "d-1"))["code"].asInt(), 200);

  rlimit full{1, RLIM_INFINITY};
  ASSERT_EQ(prlimit(service_->pid(), RLIMIT_FSIZE, &full, nullptr), 0);
  EXPECT_EQ(student.room->Call(op::kChatroomSend, Text("lost", "d-2"))["code"].asInt(), code::kServerError);
  student.room.reset();  // leaving stores a notice
  EXPECT_EQ(teacher.room->Call(op::kPing)["code"].asInt(), 200);
  EXPECT_EQ(History(teacher.room.get())["code"].asInt(), 200);
  EXPECT_TRUE(service_->Alive());
  EXPECT_TRUE(service_->WaitForLog("error handling chatroom.send")) << service_->Log();

  rlimit room_again{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(prlimit(service_->pid(), RLIMIT_FSIZE, &room_again, nullptr), 0);
  student.room = std::make_unique<LinkClient>(service_->link_port);
  EnterRoom(&student, Json::Value(Json::objectValue));
  EXPECT_EQ(student.room->Call(op::kChatroomSend, Text("after", "d-3"))["code"].asInt(), 200);
  EXPECT_EQ(Texts(History(teacher.room.get())), (std::vector<std::string>{"after", "before"}));
  service_->Stop();
  EXPECT_TRUE(service_->exited_cleanly);
}

// Names from requests go to the log escaped: a line break cannot start a
// forged line, a NUL cannot cut a name short.
TEST_F(HostileClientTest, NamesInRequestsCannotForgeLogLines) {
  const std::string forged = "[2001-01-01 00:00:00] lesson login: teacher01 as teacher of lesson 1001";
  LessonLogin("ghost\n" + forged);
  LessonLogin(std::string("ghost\0tail", 10));
  LessonLogin("ghost\r\x1b[1A\xff");
  service_->Stop();
  const std::string log = service_->Log();
  std::istringstream lines(log);
  int refused = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("[2001", 0), std::string::npos) << line;
    refused += line.find("lesson login refused") != std::string::npos;
  }
  EXPECT_EQ(refused, 3);
  EXPECT_NE(log.find("ghost\\n[2001-01-01"), std::string::npos) << log;
  EXPECT_NE(log.find("ghost\\x00tail"), std::string::npos) << log;
  EXPECT_NE(log.find("ghost\\r\\x1b[1a\\xff"), std::string::npos) << log;  // names are lower-cased first
}

}  // namespace
}  // namespace localcloud::testing
