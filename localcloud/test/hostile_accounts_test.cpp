// Accounts on a school's network, where every student holds the application
// key: registration is a setting and limited per address, the school's seed
// wins over whoever registered its names first, tokens end (sign-out,
// lifetime, revocation), failed guesses from one address never keep an
// account's owner out from another, and stored password hashes grow
// stronger at the next sign-in. Over the real program with TLS on loopback
// where it crosses the network; the clock-bound cases in process.
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <httplib.h>

#include "localcloud/protocol/codes.h"
#include "localcloud/service/revoke_command.h"
#include "localcloud/service/secrets.h"
#include "localcloud/service/service_config.h"
#include "localcloud/test/hub_fixture.h"
#include "localcloud/test/link_client.h"
#include "localcloud/test/process_fixture.h"

namespace localcloud::testing {
namespace {

namespace fs = std::filesystem;
using namespace protocol;

constexpr const char* kLessonPath = "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1&QIRA_LANG=enus";
constexpr const char* kRegistrationOff = "本服务器不开放注册";
constexpr const char* kTooManyRegistrations = "注册过于频繁，请稍后再试";
constexpr const char* kThrottled = "Too many sign-in attempts, please try again later";
constexpr const char* kWrong = "Wrong account or password";

Json::Value ReadJsonFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value value;
  ParseJson(text.str(), &value);
  return value;
}

// ---- The real program ------------------------------------------------------

class HostileNetworkAccountsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velcloud-accounts-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    seed_ = ReadJsonFile(VELCLOUD_DEFAULT_SEED);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // TLS on 127.0.0.1 as the package runs it (but for the address), with the
  // test's seed; |more| switches after.
  std::unique_ptr<Service> Start(std::vector<std::string> more = {}) {
    const std::string seed_path = (dir_ / "seed.json").string();
    std::ofstream(seed_path) << ToCompactJson(seed_);
    std::vector<std::string> args = {"--transport", "tls", "--seed", seed_path};
    args.insert(args.end(), more.begin(), more.end());
    auto service = std::make_unique<Service>(dir_, args);
    EXPECT_FALSE(service->fingerprint.empty()) << service->Log();
    return service;
  }

  // An HTTPS client whose connections come from |from| (any 127.x address).
  static std::unique_ptr<httplib::SSLClient> Https(const Service& service, const std::string& from = "127.0.0.1") {
    auto http = std::make_unique<httplib::SSLClient>("127.0.0.1", service.http_port);
    http->enable_server_certificate_verification(false);  // the link below checks the pin
    // Only ends a hung test: a busy machine answers far later than an idle one.
    http->set_connection_timeout(60);
    http->set_read_timeout(60);
    http->set_socket_options([from](int fd) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, from.c_str(), &local.sin_addr);
      bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    });
    return http;
  }

  static Json::Value Register(const Service& service, const std::string& user, const std::string& password,
                              int* status = nullptr, const std::string& from = "127.0.0.1") {
    auto res = Https(service, from)->Post("/api/createDemoUser", httplib::Headers{{"appkey", SeedAppKey()}},
                                          "username=" + user + "&password=" + password + "&nickname=N",
                                          "application/x-www-form-urlencoded");
    Json::Value reply;
    if (res) ParseJson(res->body, &reply);
    if (status) *status = res ? res->status : 0;
    return reply;
  }

  static Json::Value LessonLogin(const Service& service, const std::string& user, const std::string& password,
                                 const std::string& lesson = "1001", const std::string& from = "127.0.0.1") {
    Json::Value body;
    body["class_lesson_id"] = lesson;
    body["username"] = user;
    body["password"] = password;
    auto res = Https(service, from)->Post(kLessonPath, httplib::Headers{{"appKey", SeedAppKey()}}, ToCompactJson(body),
                                          "application/json");
    Json::Value reply;
    if (res) ParseJson(res->body, &reply);
    return reply;
  }
  // "ok" for a successful lesson login, else its error text.
  static std::string LessonLoginOutcome(const Service& service, const std::string& user, const std::string& password,
                                        const std::string& lesson = "1001", const std::string& from = "127.0.0.1") {
    const Json::Value reply = LessonLogin(service, user, password, lesson, from);
    return reply["RST"].asBool() ? "ok" : reply["ERR"].asString();
  }

  // A link pinned to the service's certificate, signed in with |token|: the
  // reply's code.
  static int SignIn(LinkClient* link, const std::string& accid, const std::string& token) {
    Json::Value req;
    req["accid"] = accid;
    req["token"] = token;
    req["app_key"] = SeedAppKey();
    return link->Call("login", req)["code"].asInt();
  }
  static int SignIn(const Service& service, const std::string& accid, const std::string& token) {
    LinkClient link(service.link_port, service.fingerprint);
    EXPECT_TRUE(link.connected);
    return SignIn(&link, accid, token);
  }

  std::string StoredHash(const std::string& accid) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir_ / "data" / "localcloud.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT password_hash FROM accounts WHERE accid=?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, accid.c_str(), -1, SQLITE_TRANSIENT);
    std::string hash;
    if (sqlite3_step(s) == SQLITE_ROW) hash = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return hash;
  }

  void AddSchoolAccount(const std::string& accid, const std::string& password) {
    Json::Value account;
    account["accid"] = accid;
    account["password"] = password;
    account["nick"] = accid;
    for (auto& a : seed_["accounts"]) {
      if (a["accid"].asString() == accid) {
        a = account;
        return;
      }
    }
    seed_["accounts"].append(account);
  }

  fs::path dir_;
  Json::Value seed_;
};

TEST_F(HostileNetworkAccountsProcessTest, RegistrationIsRefusedWhenOffAndLimitedPerAddressWhenOn) {
  {
    auto service = Start({"--registration", "off"});
    int status = 0;
    const Json::Value refused = Register(*service, "outsider1", "pw123456", &status);
    // A reply the registration window shows as it comes.
    EXPECT_EQ(status, 200);
    EXPECT_EQ(refused["res"].asInt(), 403);
    EXPECT_EQ(refused["errmsg"].asString(), kRegistrationOff);
    EXPECT_FALSE(refused.isMember("token"));
  }
  auto service = Start({"--registrations-per-hour", "3"});
  std::vector<std::pair<std::string, std::string>> made;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "visitor0" + std::to_string(i);
    const Json::Value done = Register(*service, name, "pw123456");
    ASSERT_EQ(done["res"].asInt(), 200) << ToCompactJson(done);
    made.emplace_back(name, done["token"].asString());
  }
  const Json::Value throttled = Register(*service, "visitor09", "pw123456");
  EXPECT_EQ(throttled["res"].asInt(), 416);
  EXPECT_EQ(throttled["errmsg"].asString(), kTooManyRegistrations);
  // Another address still registers; the refused name was never taken.
  EXPECT_EQ(Register(*service, "visitor09", "pw123456", nullptr, "127.0.0.2")["res"].asInt(), 200);
  // The refusal lost nothing: the accounts made before sign in with their tokens.
  for (const auto& [name, token] : made) EXPECT_EQ(SignIn(*service, name, token), 200) << name;
  // Names the closed registration refused were never stored (the first start's outsider1).
  EXPECT_EQ(Register(*service, "outsider1", "pw123456", nullptr, "127.0.0.2")["res"].asInt(), 200);
}

TEST_F(HostileNetworkAccountsProcessTest, TheSeedTakesBackAnAccountAnOutsiderRegisteredFirst) {
  std::string outsider_token;
  std::string student_token;  // a name the lesson below will use without a seed account
  {
    auto service = Start();
    const Json::Value done = Register(*service, "teacher07", "outsider-pw");
    ASSERT_EQ(done["res"].asInt(), 200) << ToCompactJson(done);
    outsider_token = done["token"].asString();
    EXPECT_EQ(SignIn(*service, "teacher07", outsider_token), 200);
    const Json::Value student = Register(*service, "student77", "outsider-pw");
    ASSERT_EQ(student["res"].asInt(), 200) << ToCompactJson(student);
    student_token = student["token"].asString();
  }
  // The school adds teacher07 and a lesson taught by teacher07 with
  // students the seed gives no account.
  AddSchoolAccount("teacher07", "school-pw-07");
  Json::Value lesson;
  lesson["lesson_id"] = "1007";
  lesson["room_id"] = 10007;
  lesson["name"] = "Lesson 1007";
  lesson["teacher"] = "teacher07";
  lesson["students"].append("student77");
  lesson["students"].append("student78");
  seed_["lessons"].append(lesson);
  {
    auto service = Start();
    EXPECT_EQ(LessonLoginOutcome(*service, "teacher07", "outsider-pw", "1007"), kWrong);
    EXPECT_EQ(SignIn(*service, "teacher07", outsider_token), code::kWrongCredentials);
    const Json::Value login = LessonLogin(*service, "teacher07", "school-pw-07", "1007");
    ASSERT_TRUE(login["RST"].asBool()) << ToCompactJson(login);
    EXPECT_EQ(login["ROLE"].asString(), "teacher");
    // A name a lesson uses is nobody's but the school's: registered before,
    // it loses its token and is no member; unregistered, it cannot be taken.
    EXPECT_EQ(SignIn(*service, "student77", student_token), code::kWrongCredentials);
    EXPECT_EQ(LessonLoginOutcome(*service, "student77", "outsider-pw", "1007"),
              "You are not a teacher or student of this lesson");
    const Json::Value taken = Register(*service, "student78", "pw123456");
    EXPECT_EQ(taken["res"].asInt(), 602);
    EXPECT_EQ(LessonLoginOutcome(*service, "student78", "pw123456", "1007"), kWrong);
  }
  // A password changed in the seed takes effect; the old one's tokens end.
  const Json::Value before = [&] {
    auto service = Start();
    return LessonLogin(*service, "teacher07", "school-pw-07", "1007");
  }();
  ASSERT_TRUE(before["RST"].asBool());
  AddSchoolAccount("teacher07", "changed-pw-07");
  auto service = Start();
  EXPECT_EQ(LessonLoginOutcome(*service, "teacher07", "school-pw-07", "1007"), kWrong);
  EXPECT_EQ(SignIn(*service, "teacher07", before["TOKEN"].asString()), code::kWrongCredentials);
  EXPECT_EQ(LessonLoginOutcome(*service, "teacher07", "changed-pw-07", "1007"), "ok");
}

TEST_F(HostileNetworkAccountsProcessTest, ATokenEndsWithItsSignOut) {
  auto service = Start();
  const Json::Value login = LessonLogin(*service, "student01", "velmora01");
  ASSERT_TRUE(login["RST"].asBool()) << ToCompactJson(login);
  const std::string token = login["TOKEN"].asString();
  {
    LinkClient link(service->link_port, service->fingerprint);
    ASSERT_EQ(SignIn(&link, "student01", token), 200);
    ASSERT_EQ(link.Call("logout")["code"].asInt(), 200);
  }
  EXPECT_EQ(SignIn(*service, "student01", token), code::kWrongCredentials);
  // A registered account's token too.
  const Json::Value registered = Register(*service, "visitor11", "pw123456");
  ASSERT_EQ(registered["res"].asInt(), 200);
  {
    LinkClient link(service->link_port, service->fingerprint);
    ASSERT_EQ(SignIn(&link, "visitor11", registered["token"].asString()), 200);
    ASSERT_EQ(link.Call("logout")["code"].asInt(), 200);
  }
  EXPECT_EQ(SignIn(*service, "visitor11", registered["token"].asString()), code::kWrongCredentials);
}

TEST_F(HostileNetworkAccountsProcessTest, RevokeClosesTheAccountsLinksAndEndsItsTokens) {
  auto service = Start();
  const Json::Value login = LessonLogin(*service, "teacher01", "velmora01");
  ASSERT_TRUE(login["RST"].asBool()) << ToCompactJson(login);
  const std::string token = login["TOKEN"].asString();
  LinkClient client(service->link_port, service->fingerprint);
  ASSERT_EQ(SignIn(&client, "teacher01", token), 200);
  Json::Value enter;
  enter["room_id"] = 10001;
  const Json::Value entry = client.Call("chatroom.request_enter", enter);
  ASSERT_EQ(entry["code"].asInt(), 200);
  LinkClient room(service->link_port, service->fingerprint);
  enter["entry"] = entry["entry"];
  ASSERT_EQ(room.Call("chatroom.enter", enter)["code"].asInt(), 200);
  // A second entry ticket, not used yet.
  const Json::Value spare = client.Call("chatroom.request_enter", enter);
  ASSERT_EQ(spare["code"].asInt(), 200);

  const std::string command = std::string("'") + VELCLOUD_PROGRAM + "' --data-dir '" + (dir_ / "data").string() +
                              "' revoke Teacher01 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Both links hear why and close.
  Json::Value kicked;
  for (Json::Value v = client.Receive(); !v.isNull(); v = client.Receive()) {
    if (v["ev"].asString() == ev::kKickout) kicked = v;
  }
  EXPECT_FALSE(kicked.isNull());
  Json::Value exit;
  for (Json::Value v = room.Receive(); !v.isNull(); v = room.Receive()) {
    if (v["ev"].asString() == ev::kChatroomExit) exit = v;
  }
  EXPECT_EQ(exit["reason"].asInt(), exit_reason::kKicked);
  EXPECT_EQ(SignIn(*service, "teacher01", token), code::kWrongCredentials);
  LinkClient late(service->link_port, service->fingerprint);
  Json::Value late_enter = enter;
  late_enter["entry"] = spare["entry"];
  EXPECT_EQ(late.Call("chatroom.enter", late_enter)["code"].asInt(), code::kEntryRetry);
  // The account itself stays: its password signs it in again.
  EXPECT_EQ(LessonLoginOutcome(*service, "teacher01", "velmora01"), "ok");
  // An unknown account is an error, not a silent success.
  const std::string unknown = std::string("'") + VELCLOUD_PROGRAM + "' --data-dir '" + (dir_ / "data").string() +
                              "' revoke nobody99 2>/dev/null";
  EXPECT_NE(std::system(unknown.c_str()), 0);
}

TEST_F(HostileNetworkAccountsProcessTest, ANamedTeacherSignsInWhileOtherAddressesKeepFailingHerPassword) {
  auto service = Start();
  // Outsiders on 127.0.0.2 to 127.0.0.6 fail teacher01's password again and
  // again, past every count of the throttle (the account's own included).
  int refused_unchecked = 0;
  for (int host = 2; host <= 6; ++host) {
    const std::string from = "127.0.0." + std::to_string(host);
    for (int i = 0; i < 8; ++i) {
      const std::string outcome = LessonLoginOutcome(*service, "teacher01", "guess" + std::to_string(i), "1001", from);
      ASSERT_TRUE(outcome == kWrong || outcome == kThrottled) << outcome;
      refused_unchecked += outcome == kThrottled;
    }
  }
  // Five checked from each address, then one a minute; once the account has
  // failed twenty times, one from each further address.
  EXPECT_GE(refused_unchecked, 5 * 3);
  // Even the right password is not checked from there now.
  EXPECT_EQ(LessonLoginOutcome(*service, "teacher01", "velmora01", "1001", "127.0.0.2"), kThrottled);
  // The teacher, from her own computer, signs in at once, at both doors.
  const Json::Value login = LessonLogin(*service, "teacher01", "velmora01", "1001", "127.0.0.9");
  ASSERT_TRUE(login["RST"].asBool()) << ToCompactJson(login);
  EXPECT_EQ(login["ROLE"].asString(), "teacher");
  EXPECT_EQ(SignIn(*service, "teacher01", login["TOKEN"].asString()), 200);
}

TEST_F(HostileNetworkAccountsProcessTest, AWeakerStoredHashIsHashedAnewAtTheNextSignInWithTheRealCount) {
  { auto service = Start(); }  // the seed hashed with the tests' cheap count
  ASSERT_EQ(StoredHash("student01").rfind("pbkdf2-sha256$1000$", 0), 0u);
  auto service = Start({"--password-iterations", "600000"});  // the service's own count
  EXPECT_EQ(LessonLoginOutcome(*service, "student01", "wrong-password"), kWrong);
  EXPECT_EQ(StoredHash("student01").rfind("pbkdf2-sha256$1000$", 0), 0u);  // only a right one is hashed anew
  EXPECT_EQ(LessonLoginOutcome(*service, "student01", "velmora01"), "ok");
  EXPECT_EQ(StoredHash("student01").rfind("pbkdf2-sha256$600000$", 0), 0u);
  EXPECT_EQ(LessonLoginOutcome(*service, "student01", "velmora01"), "ok");  // checked at 600,000 now
  EXPECT_EQ(StoredHash("student02").rfind("pbkdf2-sha256$1000$", 0), 0u);  // nobody else's
}

// ---- In process: settings and the clock --------------------------------------

class HostileNetworkAccountsTest : public HubTest {
 protected:
  int LinkSignIn(FakePeer* peer, const std::string& accid, const std::string& token) {
    Json::Value req = Req(op::kLogin);
    req["accid"] = accid;
    req["token"] = token;
    req["app_key"] = app_key_;
    return Call(peer, req)["code"].asInt();
  }
  int LinkSignIn(const std::string& accid, const std::string& token) {
    FakePeer peer;
    return LinkSignIn(&peer, accid, token);
  }
  ServerApiAuth Signed() const {
    const std::string secret = "9e41c7d2b05a4f38";  // the default seed's
    const std::string nonce = "revoke-1";
    const std::string time = std::to_string(now_ms_ / 1000);
    return ServerApiAuth{app_key_, nonce, time, Sha1Hex(secret + nonce + time)};
  }
};

TEST_F(HostileNetworkAccountsTest, RegistrationIsOffBeyondLoopbackAndInThePackageUnlessTurnedOn) {
  struct Case {
    const char* listen;
    const char* registration;
    bool on;
  } cases[] = {
      {"127.0.0.1", "", true},   {"::1", "", true},      {"0.0.0.0", "", false},
      {"192.0.2.7", "", false},  {"0.0.0.0", "on", true}, {"127.0.0.1", "off", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.listen) + " " + c.registration);
    ServiceConfig config;
    config.listen = c.listen;
    config.registration = c.registration;
    EXPECT_EQ(config.RegistrationOn(), c.on);
  }
  // The school's package says so in its file too.
  const fs::path package_conf =
      fs::path(VELCLOUD_DEFAULT_SEED).parent_path().parent_path().parent_path() / "tools/package/velcloud/velcloud.conf";
  std::ifstream in(package_conf);
  std::stringstream text;
  text << in.rdbuf();
  ServiceConfig packaged;
  std::string error;
  ASSERT_TRUE(ParseConfigText(text.str(), &packaged, &error)) << error;
  EXPECT_EQ(packaged.registration, "off");
  EXPECT_FALSE(packaged.RegistrationOn());
  // Cheap password hashes are for loopback only.
  packaged.public_host = "classroom.school.test";
  ASSERT_TRUE(CheckConfig(packaged, &error)) << error;
  packaged.password_iterations = 1000;
  EXPECT_FALSE(CheckConfig(packaged, &error));
}

TEST_F(HostileNetworkAccountsTest, TokensExpireAfterTheirLifetime) {
  const std::string lesson_token = LessonLogin("student01", "velmora01", "1001")["TOKEN"].asString();
  const Json::Value registered =
      Body(api_->CreateDemoUser(app_key_, {{"username", "visitor21"}, {"password", "x"}, {"nickname", "V"}}));
  const std::string registered_token = registered["token"].asString();
  ASSERT_FALSE(registered_token.empty());
  const HubConfig& config = hub_->config();
  struct Step {
    int64_t at_ms;
    int lesson_code;
    int registered_code;
  } steps[] = {
      {config.token_lifetime_ms - 1, 200, 200},
      {config.token_lifetime_ms, code::kWrongCredentials, 200},
      {config.registration_token_lifetime_ms - 1, code::kWrongCredentials, 200},
      {config.registration_token_lifetime_ms, code::kWrongCredentials, code::kWrongCredentials},
  };
  const int64_t start = now_ms_;
  int address = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at_ms);
    now_ms_ = start + s.at_ms;
    // From addresses of their own, so that the refusals do not add up.
    FakePeer lesson_peer, registered_peer;
    lesson_peer.address = "10.1.0." + std::to_string(++address);
    registered_peer.address = "10.1.0." + std::to_string(++address);
    EXPECT_EQ(LinkSignIn(&lesson_peer, "student01", lesson_token), s.lesson_code);
    EXPECT_EQ(LinkSignIn(&registered_peer, "visitor21", registered_token), s.registered_code);
  }
  EXPECT_EQ(config.token_lifetime_ms, 12LL * 3600 * 1000);
  EXPECT_EQ(config.registration_token_lifetime_ms, 7LL * 24 * 3600 * 1000);
}

TEST_F(HostileNetworkAccountsTest, TheSignedServerApiRevokesAnAccount) {
  const std::string token = LessonLogin("student01", "velmora01", "1001")["TOKEN"].asString();
  auto client = SignIn("student01");
  auto room = EnterRoom(client.get(), 10001);
  auto other = SignIn("student02");

  struct Case {
    const char* name;
    ServerApiAuth auth;
    std::string body;
    int code;
  } refusals[] = {
      {"unsigned", ServerApiAuth{app_key_, "n", "1", "x"}, R"({"accid":"student01"})", 414},
      {"no account named", Signed(), R"({"who":"student01"})", 414},
      {"unknown account", Signed(), R"({"accid":"nobody99"})", 404},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(api_->RevokeAccount(c.auth, c.body))["code"].asInt(), c.code);
  }
  EXPECT_FALSE(client->closed);

  ASSERT_EQ(Body(api_->RevokeAccount(Signed(), R"({"accid":"Student01"})"))["code"].asInt(), 200);
  EXPECT_TRUE(client->closed);
  EXPECT_EQ(client->Events(ev::kKickout).size(), 1u);
  EXPECT_TRUE(room->closed);
  EXPECT_FALSE(hub_->IsInRoom(10001, "student01"));
  EXPECT_FALSE(other->closed);  // nobody else
  EXPECT_EQ(LinkSignIn("student01", token), code::kWrongCredentials);
  EXPECT_TRUE(LessonLogin("student01", "velmora01", "1001")["RST"].asBool());
}

TEST_F(HostileNetworkAccountsTest, NewHashesTakeTheServicesCountAndWeakerOnesAreFlagged) {
  // The service's own count, as a school runs it (the tests' default is cheap).
  EXPECT_EQ(kDefaultPasswordIterations, 600000);
  ServiceConfig defaults;
  EXPECT_EQ(defaults.password_iterations, kDefaultPasswordIterations);
  const std::string real = HashPassword("velmora01", kDefaultPasswordIterations);
  EXPECT_EQ(real.rfind("pbkdf2-sha256$600000$", 0), 0u);
  EXPECT_TRUE(VerifyPassword("velmora01", real));
  EXPECT_FALSE(VerifyPassword("velmora02", real));
  const int previous = PasswordIterations();
  SetPasswordIterations(kDefaultPasswordIterations);
  EXPECT_FALSE(NeedsRehash(real));
  EXPECT_TRUE(NeedsRehash(HashPassword("velmora01", 20000)));  // the earlier versions' count
  EXPECT_TRUE(NeedsRehash("md5$whatever"));
  SetPasswordIterations(previous);
}

TEST_F(HostileNetworkAccountsTest, RevocationRequestsLeftInTheDataFolderAreCarriedOutAndAnswered) {
  // As `velcloud revoke` leaves them, also while the service is stopped:
  // named by the account in hexadecimal; anything else there is dropped.
  const fs::path requests = dir_ / "revoke";
  fs::create_directories(requests);
  auto hex = [](const std::string& text) { return ToHex(reinterpret_cast<const unsigned char*>(text.data()), text.size()); };
  std::ofstream(requests / hex("student01"));
  std::ofstream(requests / hex("nobody99"));
  std::ofstream(requests / "..2f..2fetc");
  std::ofstream(requests / "zz");
  auto client = SignIn("student01");
  std::vector<std::string> asked;
  TakeRevocationRequests(dir_.string(), [&](const std::string& accid) {
    asked.push_back(accid);
    return hub_->RevokeAccount(accid);
  });
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"nobody99", "student01"}));
  EXPECT_TRUE(client->closed);
  auto answer = [&](const std::string& accid) {
    std::ifstream in(requests / (hex(accid) + ".result"));
    std::string text;
    std::getline(in, text);
    return text;
  };
  EXPECT_EQ(answer("student01"), "revoked");
  EXPECT_EQ(answer("nobody99"), "no such account");
  // Requests are taken once; only the answers stay, for the command to read.
  size_t left = 0;
  for (const auto& entry : fs::directory_iterator(requests)) left += entry.path().extension() == ".result" ? 0 : 1;
  EXPECT_EQ(left, 0u);
}

// ---- Upgrading ----------------------------------------------------------------

TEST(HostileNetworkAccountsUpgradeTest, AnEarlierDatabaseKeepsItsSchoolAccountsAndLosesItsLastingTokens) {
  const fs::path dir = fs::temp_directory_path() / ("velcloud-upgrade-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "localcloud.db").string();
  {
    // As the previous version left it: a seeded account, and a registered
    // one with its never-ending token.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE accounts(accid TEXT PRIMARY KEY, password_hash TEXT NOT NULL,"
                           " nick TEXT NOT NULL, static_token_hash TEXT);"
                           "INSERT INTO accounts VALUES('teacher01', 'h1', 'T', NULL);"
                           "INSERT INTO accounts VALUES('visitor01', 'h2', 'V', 'a1b2');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  {
    Store store(path);
    EXPECT_TRUE(store.FindAccount("teacher01")->school);
    EXPECT_FALSE(store.FindAccount("visitor01")->school);
    EXPECT_FALSE(store.IsTokenValid("visitor01", "a1b2", 0));
    EXPECT_EQ(store.FindAccount("visitor01")->password_hash, "h2");  // nothing else changes
  }
  Store again(path);  // a second opening changes nothing more
  EXPECT_TRUE(again.FindAccount("teacher01")->school);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace localcloud::testing
