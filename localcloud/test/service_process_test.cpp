// Runs the real velcloud program on free loopback ports and talks to it over
// sockets, as the libraries do: broken input must never take it down, and a
// restart must keep what it stored.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "localcloud/protocol/frame.h"
#include "localcloud/test/link_client.h"
#include "localcloud/test/process_fixture.h"

namespace localcloud::testing {
namespace {

namespace fs = std::filesystem;

// Starts the program through Service, which gives the ports it listens on, and talks to it with
// LinkClient for framed JSON and with httplib for the web API. Each test has a directory of its
// own, and the services a test starts one after another share it, which is how state gets from one
// run to the next. A client link signs in with the account and token from a lesson login over
// HTTP, so that login has to come first. Both ways of ending are covered: an orderly stop and a
// kill in the middle of work.
class ServiceProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the process id and emptied first, since an earlier run that
    // broke off may have left files under the same name.
    dir_ = fs::temp_directory_path() / ("velcloud-process-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ServiceProcessTest, BrokenInputNeverTakesTheServiceDown) {
  Service service(dir_);
  ASSERT_GT(service.link_port, 0);
  // A frame starts with a 4-byte length, most significant byte first, which counts what follows
  // it: in the third entry 5 stands for the \x01 and "{nop". Text of another protocol is read the
  // same way, so "GET " announces 0x47455420 bytes, over a thousand million. The explicit lengths
  // keep the NULs in the strings.
  const std::string garbage[] = {
      std::string("\x7f\xff\xff\xff", 4),      // absurd length
      std::string("\0\0\0\0", 4),               // empty frame
      std::string("\0\0\0\x05\x01{nop", 9),     // not JSON
      std::string("GET / HTTP/1.1\r\n\r\n"),    // the wrong protocol
      std::string(100000, '\xff'),
  };
  for (const auto& bytes : garbage) {
    // Each sample gets a new link, as the service may close the one that sent garbage.
    LinkClient link(service.link_port);
    ASSERT_TRUE(link.connected);
    link.SendRaw(bytes);
    link.Receive();  // an error event or a close
  }
  {
    // The header is octal \0\0\1\0, which announces 256 bytes, but only 2 follow before the block
    // ends and the link with it.
    LinkClient half(service.link_port);
    half.SendRaw(std::string("\0\0\1\0\x01{", 6));  // a frame that never completes; then the link drops
  }

  httplib::Client http("127.0.0.1", service.http_port);
  const char* lesson = "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1";
  // The last body is valid JSON with an object where a string belongs, so the types of the fields
  // are checked too. Each one must get a 400; a dropped connection would fail at the check of res.
  for (const char* body : {"", "{", "[[[[[[[[", "\xff\xfe", "{\"username\":{\"a\":1}}"}) {
    httplib::Headers headers{{"appKey", SeedAppKey()}};
    auto res = http.Post(lesson, headers, body, "application/json; charset=utf-8");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
  }
  auto res = http.Post("/api/createDemoUser", httplib::Headers{{"appkey", SeedAppKey()}}, "%%%&&&==", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  // Unlike the lesson login, this form request is answered with status 200 even when its body
  // makes no sense.
  EXPECT_EQ(res->status, 200);

  // Still serving.
  ASSERT_TRUE(service.Alive());
  LinkClient link(service.link_port);
  // A ping is answered without signing in, so it tests the link alone.
  EXPECT_EQ(link.Call("ping")["code"].asInt(), 200);
  Json::Value login;
  login["accid"] = "student01";
  login["token"] = "made-up";
  login["app_key"] = SeedAppKey();
  EXPECT_EQ(link.Call("login", login)["code"].asInt(), 302);
  // Guessing tokens through the link is slowed down like guessing passwords.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(link.Call("login", login)["code"].asInt(), 302);
  // The sixth attempt in a row: one before the loop and four in it were refused as a wrong token
  // with 302, and from here the answer is 416.
  EXPECT_EQ(link.Call("login", login)["code"].asInt(), 416);
  service.Stop();
  // Ending in an orderly way after all that input is part of the test, not only still running.
  EXPECT_TRUE(service.exited_cleanly);
}

TEST_F(ServiceProcessTest, RestartKeepsTheRoomAndItsHistory) {
  httplib::Headers headers{{"appKey", SeedAppKey()}};
  const char* lesson = "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1&QIRA_LANG=enus";
  const std::string body = R"({"class_lesson_id":"1001","creator":"","password":"velmora01","username":"student01"})";
  // Declared outside the block because the account and token from before the restart are used
  // again after it.
  Json::Value login;
  {
    // The block's end destroys the links and then this Service, so the first run is over before
    // the second starts on the same directory.
    Service service(dir_);
    httplib::Client http("127.0.0.1", service.http_port);
    auto res = http.Post(lesson, headers, body, "application/json; charset=utf-8");
    ASSERT_TRUE(res);
    ASSERT_TRUE(protocol::ParseJson(res->body, &login));
    ASSERT_TRUE(login["RST"].asBool());

    LinkClient client(service.link_port);
    Json::Value req;
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    req["app_key"] = SeedAppKey();
    ASSERT_EQ(client.Call("login", req)["code"].asInt(), 200);
    Json::Value enter_req;
    enter_req["room_id"] = 10001;
    // Entering a room takes two links: the signed-in one asks for an entry, and a second one
    // presents it in chatroom.enter.
    const Json::Value entry = client.Call("chatroom.request_enter", enter_req);
    LinkClient room(service.link_port);
    enter_req["entry"] = entry["entry"];
    ASSERT_EQ(room.Call("chatroom.enter", enter_req)["code"].asInt(), 200);
    Json::Value msg;
    msg["msg"]["msg_type"] = 0;
    msg["msg"]["msg_attach"] = "kept";
    msg["msg"]["client_msg_id"] = "c1";
    ASSERT_EQ(room.Call("chatroom.send", msg)["code"].asInt(), 200);
  }
  Service service(dir_);
  LinkClient client(service.link_port);
  Json::Value req;
  req["accid"] = login["ACCID"];
  req["token"] = login["TOKEN"];
  req["app_key"] = SeedAppKey();
  // No new lesson login here: the token given out before the restart must still be valid.
  ASSERT_EQ(client.Call("login", req)["code"].asInt(), 200);
  Json::Value enter_req;
  enter_req["room_id"] = 10001;
  // The entry is asked for anew; only the token is carried over from the first run.
  const Json::Value entry = client.Call("chatroom.request_enter", enter_req);
  LinkClient room(service.link_port);
  enter_req["entry"] = entry["entry"];
  ASSERT_EQ(room.Call("chatroom.enter", enter_req)["code"].asInt(), 200);
  Json::Value history;
  history["limit"] = 20;
  const Json::Value msgs = room.Call("chatroom.history", history)["msgs"];
  bool found = false;
  // Searches the whole list, since the message need not be the only one in the room's history.
  for (const auto& m : msgs) found = found || m["msg_attach"].asString() == "kept";
  EXPECT_TRUE(found);
}

// A lesson login over HTTP, then the sign-in of a client link with its token.
Json::Value SignInOver(const Service& service, LinkClient* client, const std::string& user) {
  httplib::Client http("127.0.0.1", service.http_port);
  // The user name is pasted into the JSON as it is, so it must not contain quotes or backslashes.
  const std::string body = R"({"class_lesson_id":"1001","creator":"","password":"velmora01","username":")" + user + R"("})";
  auto res = http.Post("/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1",
                       httplib::Headers{{"appKey", SeedAppKey()}}, body, "application/json; charset=utf-8");
  Json::Value login;
  // On failure the result is a null value, whose "code" reads as 0, so a caller that expects 200
  // fails there.
  if (!res || !protocol::ParseJson(res->body, &login)) return Json::Value();
  Json::Value req;
  req["accid"] = login["ACCID"];
  req["token"] = login["TOKEN"];
  req["app_key"] = SeedAppKey();
  return client->Call("login", req);
}

TEST_F(ServiceProcessTest, AKilledServiceKeepsTheClassRoomsAlsoWhenKilledWhileAMemberJoins) {
  Json::Value room;
  room["room_name"] = "10001";
  Json::Value board;
  board["name"] = "10001";
  // The ids from before the kill are kept to show that the same room and conference come back, not
  // new ones with the same names.
  int64_t channel = 0;
  std::string session;
  {
    Service service(dir_);
    LinkClient teacher(service.link_port);
    LinkClient student(service.link_port);
    ASSERT_EQ(SignInOver(service, &teacher, "teacher01")["code"].asInt(), 200);
    ASSERT_EQ(SignInOver(service, &student, "student01")["code"].asInt(), 200);
    const Json::Value created = student.Call("vchat.create_room", room);
    ASSERT_EQ(created["code"].asInt(), 200);
    channel = created["channel_id"].asInt64();
    ASSERT_EQ(teacher.Call("vchat.join_room", room)["code"].asInt(), 200);
    ASSERT_EQ(teacher.Call("rts.create_conf", board)["code"].asInt(), 200);
    session = teacher.Call("rts.join_conf", board)["session_id"].asString();
    // The student's join is on its way when the service dies.
    Json::Value join = room;
    // The frame is put together by hand because Call would wait for the reply. Sent raw, the join
    // may or may not have been handled when the kill comes, and what follows has to hold either
    // way.
    join["op"] = "vchat.join_room";
    join["sn"] = 1000;
    student.SendRaw(protocol::EncodeFrame(join));
    service.Kill();
  }
  {
    Service service(dir_);  // killed again at once: twice in a row
    // A port above 0 shows that the service came up on what the first kill left behind.
    ASSERT_GT(service.link_port, 0);
    service.Kill();
  }
  Service service(dir_);
  LinkClient teacher(service.link_port);
  LinkClient student(service.link_port);
  ASSERT_EQ(SignInOver(service, &student, "student01")["code"].asInt(), 200);
  ASSERT_EQ(SignInOver(service, &teacher, "teacher01")["code"].asInt(), 200);
  // 417 means that the name is taken, so the room outlived both kills. Joining it must then work
  // and give the same channel.
  EXPECT_EQ(student.Call("vchat.create_room", room)["code"].asInt(), 417);
  const Json::Value joined = student.Call("vchat.join_room", room);
  ASSERT_EQ(joined["code"].asInt(), 200);
  EXPECT_EQ(joined["channel_id"].asInt64(), channel);
  ASSERT_EQ(teacher.Call("vchat.join_room", room)["code"].asInt(), 200);
  EXPECT_EQ(teacher.Call("rts.create_conf", board)["code"].asInt(), 417);
  // The conference keeps its session id as well, and the student, who had not joined it before the
  // kill, gets the same one.
  EXPECT_EQ(teacher.Call("rts.join_conf", board)["session_id"].asString(), session);
  EXPECT_EQ(student.Call("rts.join_conf", board)["session_id"].asString(), session);
  service.Stop();
  EXPECT_TRUE(service.exited_cleanly);
}

}  // namespace
}  // namespace localcloud::testing
