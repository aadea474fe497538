// The HTTP side hands the hub's thread only the quick steps of a sign-in:
// the password hashing runs while the hub goes on with other work.
#include <atomic>
#include <future>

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

}  // namespace
}  // namespace localcloud::testing
