/*
 * Calls the web API handlers directly with raw body strings or form maps, then compares the HTTP
 * status and the result field inside the JSON reply. The two are checked separately because a
 * well-formed request can be refused with status 200 and a failing result. After the calls, tests
 * look for side effects in the store or in the events that signed-in fake peers received. State
 * builds up within a test: accounts, rooms, roles and the clock in now_ms_ carry over from one
 * step to the next, so the order of steps and of some table rows matters.
 */
#include "localcloud/service/secrets.h"
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using protocol::ParseJson;
namespace ev = protocol::ev;

// Bodies that parse but fail the login get status 200 with RST false and a message in ERR, while
// bodies with a wrong shape, a wrong field type or no lesson get 400. Both kinds of refusal must
// leave TOKEN out of the reply.
TEST_F(HubTest, LessonLoginAnswersEachCase) {
  struct Case {
    const char* name;
    std::string body;
    // Selects the language of the expected ERR text, as the two wrong password rows show with the
    // same body.
    bool english;
    int status;
    bool rst;
    // A wrong password and an unknown account expect the same text, so the reply does not tell
    // which of the two was wrong.
    std::string err;
  } cases[] = {
      {"teacher", R"({"class_lesson_id":"1001","creator":"","password":"velmora01","username":"Teacher01"})", false, 200, true, ""},
      {"wrong password", R"({"class_lesson_id":"1001","creator":"","password":"nope","username":"student01"})", false, 200, false, "账号或密码错误"},
      {"wrong password, English", R"({"class_lesson_id":"1001","creator":"","password":"nope","username":"student01"})", true, 200, false, "Wrong account or password"},
      {"unknown account", R"({"class_lesson_id":"1001","creator":"","password":"velmora01","username":"ghost"})", false, 200, false, "账号或密码错误"},
      {"unknown lesson", R"({"class_lesson_id":"9","creator":"","password":"velmora01","username":"student01"})", true, 200, false, "The lesson does not exist"},
      {"not in the lesson", R"({"class_lesson_id":"1002","creator":"","password":"velmora01","username":"student02"})", true, 200, false, "You are not a teacher or student of this lesson"},
      {"not json", "username=student01", false, 400, false, "请求格式错误"},
      {"array", "[]", false, 400, false, "请求格式错误"},
      {"number as password", R"({"class_lesson_id":"1001","password":1,"username":"student01"})", false, 400, false, "请求格式错误"},
      {"missing lesson", R"({"password":"velmora01","username":"student01"})", true, 400, false, "Malformed request"},
      {"empty body", "", false, 400, false, "请求格式错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = api_->LessonLogin(app_key_, c.body, c.english);
    EXPECT_EQ(reply.status, c.status);
    const Json::Value v = Body(reply);
    EXPECT_EQ(v["RST"].asBool(), c.rst);
    if (c.rst) {
      // These literals fit the teacher row, the one row that succeeds; another successful row
      // would need its own expected values. That row logs in as "Teacher01" and expects
      // "teacher01" back, so the account name is matched without regard to case and returned in
      // lower case.
      EXPECT_EQ(v["ROOMID"].asString(), "10001");
      EXPECT_EQ(v["ACCID"].asString(), "teacher01");
      EXPECT_EQ(v["ROLE"].asString(), "teacher");
      EXPECT_EQ(v["TOKEN"].asString().size(), 64u);
    } else {
      EXPECT_EQ(v["ERR"].asString(), c.err);
      EXPECT_FALSE(v.isMember("TOKEN"));
    }
  }
  // The body here names a valid student, password and lesson, so the app key alone causes the 403.
  EXPECT_EQ(api_->LessonLogin("wrong", R"({"class_lesson_id":"1001","password":"velmora01","username":"student01"})", false).status, 403);
}

TEST_F(HubTest, EachLessonLoginIssuesItsOwnToken) {
  const auto a = LessonLogin("student01", "velmora01", "1001");
  const auto b = LessonLogin("student01", "velmora01", "1001");
  // The second login repeats the first exactly, so a token derived just from the account, password
  // and lesson would fail here.
  EXPECT_NE(a["TOKEN"].asString(), b["TOKEN"].asString());
  EXPECT_EQ(a["ROLE"].asString(), "student");
}

TEST_F(HubTest, LessonReportRefusesMalformedBodies) {
  // The last two bodies differ only in roomid: a JSON number is refused, and so is a string that
  // does not hold a number. The first three are empty, lack the fields or are not an object.
  for (const char* body : {"", "{}", "[1]", R"({"roomid":10001,"uid":"teacher01","role":"TEACHER","class_lesson_id":"1001"})",
                           R"({"roomid":"ten","uid":"teacher01","role":"TEACHER","class_lesson_id":"1001"})"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(api_->LessonReport(app_key_, body, Bearer("teacher01")).status, 400);
  }
  // A refused report must leave no trace: nothing is stored and the room stays valid. The 400
  // alone would not show that.
  EXPECT_EQ(store_->CountLessonReports(), 0);
  EXPECT_TRUE(store_->FindRoom(10001)->valid);
}

// On success msg carries the new room's numeric id, which is then used to look the room up and
// enter it. On failure res tells the reason: 403 for the creator, 414 for the content.
TEST_F(HubTest, RoomCreation) {
  const std::string good = R"({"announcement":"announcement","broadcasturl":"testurl","creator":"student01","ext":"ext","name":"Study group"})";
  const std::string signed_in = Bearer("student01");
  const Json::Value created = Body(api_->CreateRoom(app_key_, good, signed_in));
  EXPECT_EQ(created["res"].asInt(), 200);
  // Stops the test before asInt64, which cannot convert arbitrary text to a number.
  ASSERT_TRUE(created["msg"].isIntegral());
  const auto room = store_->FindRoom(created["msg"].asInt64());
  ASSERT_TRUE(room);
  EXPECT_EQ(room->creator, "student01");
  EXPECT_EQ(room->name, "Study group");
  // The creator of a new room enters it as its creator.
  auto student = SignIn("student01");
  auto member = EnterRoom(student.get(), room->id);
  // Sending the same body again creates a second room instead of failing, so names need not be
  // unique. Ids are handed out in sequence, so no other room may be created between the two calls
  // or the id + 1 check breaks.
  EXPECT_EQ(Body(api_->CreateRoom(app_key_, good, Bearer("student01")))["msg"].asInt64(), room->id + 1);

  struct Case {
    const char* name;
    std::string body;
    int status, res;
  } cases[] = {
      {"unknown creator", R"({"announcement":"","broadcasturl":"","creator":"ghost","ext":"","name":"x"})", 403, 403},
      {"no name", R"({"announcement":"","broadcasturl":"","creator":"student01","ext":"","name":""})", 200, 414},
      {"not json", "name=x", 400, 414},
      {"name not a string", R"({"announcement":"","broadcasturl":"","creator":"student01","ext":"","name":5})", 400, 414},
  };
  // The bearer token stays that of student01 for each row, so the "unknown creator" row also names
  // a creator other than the signed-in account. An empty name is well formed and gets status 200,
  // while a name of the wrong type gets 400; both carry res 414.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = api_->CreateRoom(app_key_, c.body, Bearer("student01"));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(Body(reply)["res"].asInt(), c.res);
  }
  EXPECT_EQ(api_->CreateRoom("bad key", good, Bearer("student01")).status, 403);
}

// Row order matters: "exists" expects 602 because the "created" row before it has registered
// visitor01. The other codes separate a bad account name (601), a nickname of 65 characters (603)
// and a missing field (414).
TEST_F(HubTest, DemoAccountRegistration) {
  using Form = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Form form;
    int res;
  } cases[] = {
      {"created", {{"username", "visitor01"}, {"password", "e14fcd72fc01736928c70c08a0328de5"}, {"nickname", "Visitor"}}, 200},
      {"exists", {{"username", "visitor01"}, {"password", "x"}, {"nickname", "Again"}}, 602},
      {"seeded account exists", {{"username", "student01"}, {"password", "x"}, {"nickname", "S"}}, 602},
      {"short account", {{"username", "abc"}, {"password", "x"}, {"nickname", "n"}}, 601},
      {"account with symbols", {{"username", "../etc/passwd"}, {"password", "x"}, {"nickname", "n"}}, 601},
      {"long nickname", {{"username", "visitor02"}, {"password", "x"}, {"nickname", std::string(65, 'n')}}, 603},
      {"no password", {{"username", "visitor03"}, {"nickname", "n"}}, 414},
  };
  std::string token;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json::Value v = Body(api_->CreateDemoUser(app_key_, c.form));
    EXPECT_EQ(v["res"].asInt(), c.res);
    EXPECT_TRUE(v["errmsg"].isString());
    // A token may appear in the reply only when the account was created, so a refused duplicate
    // must not hand one out for the existing account.
    EXPECT_EQ(v.isMember("token"), c.res == 200);
    if (c.res == 200) token = v["token"].asString();
  }
  // The demo account signs in on the link with the random token it was given,
  // never with its password text.
  auto sign_in = [&](const std::string& with) {
    // Each attempt uses a new peer, so the refused login cannot affect the one that follows.
    FakePeer client;
    Json::Value req;
    req["op"] = protocol::op::kLogin;
    req["accid"] = "visitor01";
    req["token"] = with;
    req["app_key"] = app_key_;
    return Call(&client, req)["code"].asInt();
  };
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(sign_in("e14fcd72fc01736928c70c08a0328de5"), protocol::code::kWrongCredentials);
  // The token still works although the "exists" row has since tried to register the same name with
  // another password, so that attempt did not replace the credentials.
  EXPECT_EQ(sign_in(token), 200);
  const Json::Value again = Body(api_->CreateDemoUser(
      app_key_, {{"username", "visitor09"}, {"password", "e14fcd72fc01736928c70c08a0328de5"}, {"nickname", "V"}}));
  EXPECT_NE(again["token"].asString(), token);  // same password, another token
  const auto account = store_->FindAccount("visitor01");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->password_hash.find("e10adc"), std::string::npos);  // stored hashed
}

// A server API request signed with |secret| at |time_s|.
ServerApiAuth SignedAt(const std::string& app_key, const std::string& secret, int64_t time_s) {
  const std::string nonce = "4f1c";
  const std::string cur_time = std::to_string(time_s);
  // The digest covers the secret, nonce and time joined in that order without separators. At time
  // 1700000000 the hashed text is the secret followed by "4f1c1700000000". The time must be the
  // same decimal string in the field and in the digest.
  return ServerApiAuth{app_key, nonce, cur_time, Sha1Hex(secret + nonce + cur_time)};
}

TEST_F(HubTest, TheServerApiSendsATextInAnAccountsNameOnlyWhenSigned) {
  auto a = SignIn("student01");
  auto b = SignIn("student02");
  const std::string secret = "9e346189ea62e77b";  // the default seed's
  // The signature carries seconds while the test clock counts milliseconds.
  const int64_t now_s = now_ms_ / 1000;
  // The sender is written "Student01" here, and the delivered from_id below must be "student01".
  const std::string hello = R"({"from":"Student01","to":"student02","text":"你好"})";

  const HttpReply sent = api_->SendMessage(SignedAt(app_key_, secret, now_s), hello);
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(Body(sent)["code"].asInt(), 200) << sent.body;
  const auto got = b->Events(ev::kTalkMsg);
  // Must stop the test on failure, because got[0] is read next.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["content"]["content"]["from_id"].asString(), "student01");
  EXPECT_EQ(got[0]["content"]["content"]["msg_body"].asString(), "你好");
  // The sender's own client sees it as sent from another of its clients.
  const auto copy = a->Events(ev::kTalkMsg);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0]["content"]["feature"].asInt(), 3);
  EXPECT_EQ(copy[0]["content"]["content"]["from_client_type"].asInt(), 32);

  // Status 403 covers failed authentication: code 403 for a wrong secret or app key, 414 for a
  // time 301 seconds off either way or an unusable nonce or time. Malformed bodies get 400, and
  // well-formed ones that cannot be delivered get 200 with 404 or 414. The "no nonce" and "time
  // not a number" rows carry a digest that matches their own fields, so the refusal comes from the
  // field and not from a wrong digest.
  struct Case {
    const char* name;
    ServerApiAuth auth;
    std::string body;
    int status;
    int code;
  } cases[] = {
      {"wrong secret", SignedAt(app_key_, "0000000000000000", now_s), hello, 403, 403},
      {"wrong app key", SignedAt("nope", secret, now_s), hello, 403, 403},
      {"signed too long ago", SignedAt(app_key_, secret, now_s - 301), hello, 403, 414},
      {"signed in the future", SignedAt(app_key_, secret, now_s + 301), hello, 403, 414},
      {"no nonce", ServerApiAuth{app_key_, "", std::to_string(now_s), Sha1Hex(secret + std::to_string(now_s))}, hello, 403, 414},
      {"time not a number", ServerApiAuth{app_key_, "n", "12x", Sha1Hex(secret + "n12x")}, hello, 403, 414},
      {"no text", SignedAt(app_key_, secret, now_s), R"({"from":"student01","to":"student02"})", 400, 414},
      {"not json", SignedAt(app_key_, secret, now_s), "from=student01", 400, 414},
      {"unknown receiver", SignedAt(app_key_, secret, now_s), R"({"from":"student01","to":"ghost","text":"x"})", 200, 404},
      {"unknown sender", SignedAt(app_key_, secret, now_s), R"({"from":"ghost","to":"student02","text":"x"})", 200, 404},
      {"too long a text", SignedAt(app_key_, secret, now_s),
       R"({"from":"student01","to":"student02","text":")" + std::string(20000, 'x') + R"("})", 200, 414},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = api_->SendMessage(c.auth, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(Body(reply)["code"].asInt(), c.code) << reply.body;
  }
  // The list still holds the first message although it was read above, so a count of 1 means that
  // none of the refused rows delivered anything.
  EXPECT_EQ(b->Events(ev::kTalkMsg).size(), 1u);
}

// The last room notice a member heard: its id and mute duration.
std::pair<int, int64_t> LastNotice(const FakePeer& member) {
  const auto events = member.Events(protocol::ev::kChatroomNotification);
  // Guards the back() call below, which is undefined on an empty list. The pair {0, -1} stands for
  // no notice at all.
  if (events.empty()) return {0, -1};
  Json::Value n;
  // The attachment is JSON text held in a string of the outer message, so it needs a second parse.
  ParseJson(events.back()["msg"]["msg_attach"].asString(), &n);
  // A duration of -1 means the notice carried no muteDuration, which is how a check tells a notice
  // without one from a timed mute.
  return {n["id"].asInt(), n["data"].get("muteDuration", -1).asInt64()};
}

// Three members sit in the room, and the notice checks read from different ones, which shows that
// notices reach the room and not just the member concerned. Each step relies on the roles and
// mutes left by the steps before it.
TEST_F(HubTest, TheServerApiNamesManagersAndMutesRoomMembers) {
  auto teacher_client = SignIn("teacher01");
  auto teacher = EnterRoom(teacher_client.get(), 10001);
  auto first_client = SignIn("student01");
  auto first = EnterRoom(first_client.get(), 10001);
  auto second_client = SignIn("student02");
  auto second = EnterRoom(second_client.get(), 10001);
  const std::string secret = "9e346189ea62e77b";  // the default seed's
  auto change = [&](const std::string& body, bool temporary) {
    // Signs afresh on each call with the current clock, since the steps below move now_ms_
    // forward. The temporary flag goes with bodies that hold muteDuration, and without it the body
    // holds opt and optvalue.
    const HttpReply reply = api_->ChatroomMember(SignedAt(app_key_, secret, now_ms_ / 1000), body, temporary);
    return std::make_pair(reply.status, Body(reply)["code"].asInt());
  };
  using Result = std::pair<int, int>;
  const Result ok{200, 200};

  // The creator names a manager; the manager mutes a student for good,
  // whose messages are refused until the mute ends.
  EXPECT_EQ(change(R"({"roomid":10001,"operator":"teacher01","target":"Student01","opt":1,"optvalue":true})", false), ok);
  EXPECT_EQ(LastNotice(*second), std::make_pair(307, int64_t(-1)));
  EXPECT_EQ(change(R"({"roomid":10001,"operator":"student01","target":"student02","opt":-2,"optvalue":true})", false), ok);
  EXPECT_EQ(LastNotice(*teacher).first, 305);
  // 13004 is the answer a muted member gets when sending text.
  EXPECT_EQ(SendText(second.get(), "hello")["code"].asInt(), 13004);
  EXPECT_EQ(change(R"({"roomid":10001,"operator":"student01","target":"student02","opt":-2,"optvalue":false})", false), ok);
  EXPECT_EQ(LastNotice(*first).first, 306);
  EXPECT_EQ(SendText(second.get(), "hello")["code"].asInt(), 200);

  // A temporary mute ends by itself, or earlier with the time it had left.
  EXPECT_EQ(change(R"({"roomid":10001,"operator":"teacher01","target":"student02","muteDuration":60})", true), ok);
  EXPECT_EQ(LastNotice(*second), std::make_pair(314, int64_t(60)));
  EXPECT_EQ(SendText(second.get(), "hello")["code"].asInt(), 13004);
  // 61 seconds pass a 60 second mute, so the next message goes through without a request to lift
  // it.
  now_ms_ += 61000;
  EXPECT_EQ(SendText(second.get(), "hello")["code"].asInt(), 200);
  EXPECT_EQ(change(R"({"roomid":10001,"operator":"teacher01","target":"student02","muteDuration":60})", true), ok);
  now_ms_ += 10000;
  // A duration of 0 lifts the mute early. 10 of the 60 seconds have passed, so the notice below
  // reports the remaining 50.
  EXPECT_EQ(change(R"({"roomid":10001,"operator":"teacher01","target":"student02","muteDuration":0})", true), ok);
  EXPECT_EQ(LastNotice(*teacher), std::make_pair(315, int64_t(50)));
  EXPECT_EQ(SendText(second.get(), "hello")["code"].asInt(), 200);

  // The creator removes the manager again.
  EXPECT_EQ(change(R"({"roomid":10001,"operator":"teacher01","target":"student01","opt":1,"optvalue":false})", false), ok);
  EXPECT_EQ(LastNotice(*second).first, 308);

  // Well-formed requests that are refused get status 200 with the reason in code, and malformed
  // ones get 400. A missing duration counts as malformed, but a negative one is a number that is
  // refused later, hence 200 with 414. The "a student" row uses student02, who was not made a
  // manager above.
  struct Case {
    const char* name;
    std::string body;
    bool temporary;
    Result result;
  } cases[] = {
      {"a student", R"({"roomid":10001,"operator":"student02","target":"student03","opt":-2,"optvalue":true})", false, {200, 403}},
      {"on the creator", R"({"roomid":10001,"operator":"teacher01","target":"teacher01","opt":-2,"optvalue":true})", false, {200, 403}},
      {"no such account", R"({"roomid":10001,"operator":"teacher01","target":"ghost","opt":-2,"optvalue":true})", false, {200, 403}},
      {"no such room", R"({"roomid":99,"operator":"teacher01","target":"student02","opt":-2,"optvalue":true})", false, {200, 404}},
      {"unknown opt", R"({"roomid":10001,"operator":"teacher01","target":"student02","opt":3,"optvalue":true})", false, {400, 414}},
      {"no duration", R"({"roomid":10001,"operator":"teacher01","target":"student02"})", true, {400, 414}},
      {"a negative duration", R"({"roomid":10001,"operator":"teacher01","target":"student02","muteDuration":-5})", true, {200, 414}},
      {"not json", "roomid=10001", false, {400, 414}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(change(c.body, c.temporary), c.result);
  }
  // Unsigned requests change nothing.
  const HttpReply unsigned_reply = api_->ChatroomMember(
      SignedAt(app_key_, "0000000000000000", now_ms_ / 1000),
      R"({"roomid":10001,"operator":"teacher01","target":"student02","opt":-2,"optvalue":true})", false);
  EXPECT_EQ(unsigned_reply.status, 403);
  // Student02 can still speak, which covers the unsigned mute as well as the refused table rows
  // that targeted the same member.
  EXPECT_EQ(SendText(second.get(), "hello")["code"].asInt(), 200);
}

}  // namespace
}  // namespace localcloud::testing
