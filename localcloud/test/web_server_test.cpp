// The HTTP side hands the hub's thread only the quick steps of a sign-in:
// the password hashing runs while the hub goes on with other work.
#include <atomic>
#include <future>
#include <thread>

#include <asio.hpp>
#include <httplib.h>

#include "localcloud/service/web_server.h"
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

TEST_F(HubTest, PasswordCheckOfALessonLoginLeavesTheHubFree) {
  // A stored hash of many rounds makes the check take a while (about a second).
  ASSERT_TRUE(store_->AddAccount(Account{"slowhash", "pbkdf2-sha256$2000000$00112233445566778899aabbccddeeff$" +
                                                         std::string(64, '0'), "slow"}));
  asio::io_context io;  // the hub's thread is this test's, one step at a time
  auto busy = asio::make_work_guard(io);  // waits for the steps to arrive
  WebServer web(&io, api_.get(), 0);
  std::atomic<bool> answered{false};
  auto login = std::async(std::launch::async, [&] {
    httplib::Client http("127.0.0.1", web.port());
    // The check takes seconds on a busy machine; httplib's 5 s would cut it short.
    http.set_read_timeout(60);
    const auto res = http.Post("/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1",
                               httplib::Headers{{"appKey", app_key_}},
                               R"({"class_lesson_id":"1001","password":"anything","username":"slowhash"})",
                               "application/json");
    answered = true;
    return res ? res->body : std::string();
  });
  // The first step of the sign-in arrives and runs on the hub's thread ...
  ASSERT_EQ(io.run_one(), 1u);
  // ... and while the password is checked elsewhere, the hub runs other work.
  bool other_work_ran = false;
  asio::post(io, [&] { other_work_ran = true; });
  ASSERT_EQ(io.run_one(), 1u);
  EXPECT_TRUE(other_work_ran);
  EXPECT_FALSE(answered);
  // The sign-in comes back for its last step once the check is done (the
  // time-out only keeps a broken service from hanging the test).
  EXPECT_EQ(io.run_one_for(std::chrono::seconds(20)), 1u);
  EXPECT_NE(login.get().find("\"RST\":false"), std::string::npos);
  web.Stop();
}

// A proxied request may name its target in absolute form: it reaches the
// same route as the path alone (a file as well as a request), any other path
// still is none.
TEST_F(HubTest, RequestTargetsInAbsoluteFormReachTheirRoutes) {
  asio::io_context io;
  auto busy = asio::make_work_guard(io);
  std::thread hub([&io] { io.run(); });
  WebServer web(&io, api_.get(), 0);
  httplib::Client http("127.0.0.1", web.port());
  auto post = [&](const std::string& target) {
    const auto res = http.Post(target.c_str(), httplib::Headers{{"appKey", app_key_}}, R"({"name":"proxied"})",
                               "application/json");
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
  };
  const auto answer = post("/api/chatroom/create");
  ASSERT_NE(answer.first, 0);
  ASSERT_NE(answer.first, 404);
  const struct {
    std::string target;
    bool routed;
  } kCases[] = {
      {"https://classroom.school.example:37181/api/chatroom/create", true},
      {"http://127.0.0.1/api/chatroom/create", true},
      {"https://classroom.school.example/elsewhere/api/chatroom/create", false},
      {"ftp://classroom.school.example/api/chatroom/create", false},
  };
  for (const auto& c : kCases) {
    const auto got = post(c.target);
    if (c.routed) {
      EXPECT_EQ(got, answer) << c.target;
    } else {
      EXPECT_EQ(got.first, 404) << c.target;
    }
  }
  web.Stop();
  busy.reset();
  io.stop();
  hub.join();
}

}  // namespace
}  // namespace localcloud::testing
