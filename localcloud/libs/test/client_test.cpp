// vel.dll against the running local service.
#include <gtest/gtest.h>

#include "localcloud/libs/test/standin_harness.h"

namespace localcloud::testing {
namespace {

// Drives the library through Standin clients, whose inboxes gather callback results as JSON
// records, and checks those records. A client is given the service's address with Init before it
// signs in, and the accounts come from lessons, one per scenario. The tests follow sign-in through
// success, a bad token, a dead address and a second sign-in of one account. The last one calls the
// tool functions, whose returned text has to be handed back to the library.
class VelClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }
};

TEST_F(VelClientTest, SignsInWithATokenFromTheLessonService) {
  const TestLesson lesson = LessonOf("signin");
  Standin client("signin");
  ASSERT_TRUE(client.Init(Service().link));
  EXPECT_EQ(client.SignIn(lesson.student, lesson.id), 200);
  std::vector<int> steps;
  for (const auto& r : client.inbox.All("login")) {
    EXPECT_EQ(r["result"]["err_code"].asInt(), 200);
    EXPECT_FALSE(r["result"]["relogin"].asBool());
    steps.push_back(r["result"]["login_step"].asInt());
    EXPECT_NE(r["thread"].asUInt(), GetCurrentThreadId());  // on the library's thread
  }
  // The whole sequence is compared, so a skipped, repeated or reordered step fails the test.
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(VelClientTest, UnknownTokenNeverSignsIn) {
  Standin client("badtoken");
  ASSERT_TRUE(client.Init(Service().link));
  auto login = client.Vel<decltype(&vel_client_login)>("vel_client_login");
  // Calls the export directly instead of SignIn, because SignIn offers no way to choose the token.
  // The lambda captures nothing, as a plain C callback requires, and gets the inbox through the
  // user data pointer.
  login(Service().app_key.c_str(), LessonOf("badtoken").student.c_str(), "0000000000000000000000000000000000000000000000000000000000000000",
        "", [](const char* json, const void* ud) {
          Json::Value r(Json::objectValue);
          r["kind"] = "login";
          r["result"] = ParseText(json);
          static_cast<Inbox*>(const_cast<void*>(ud))->Add(r);
        },
        &client.inbox);
  // Waits for step 3, since records of earlier steps arrive in the same inbox first.
  const Json::Value last = client.inbox.WaitFor([](const Json::Value& r) { return r["result"]["login_step"].asInt() == 3; });
  EXPECT_EQ(last["result"]["err_code"].asInt(), 302);
  // Not signed in: the plugin refuses to fetch entry data.
  EXPECT_NE(client.EnterRoom(LessonOf("badtoken").room_id), 200);
}

TEST_F(VelClientTest, UnreachableServiceFailsAtTheLinkStep) {
  Standin client("nolink");
  ASSERT_TRUE(client.Init("127.0.0.1:1"));
  EXPECT_EQ(client.SignIn(LessonOf("nolink").student, "nolink"), 415);
  const auto results = client.inbox.All("login");
  ASSERT_FALSE(results.empty());
  // The last record is for step 1, so the attempt ended there and never went on to steps 2 and 3.
  EXPECT_EQ(results.back()["result"]["login_step"].asInt(), 1);
}

TEST_F(VelClientTest, SecondSignInOfTheAccountKicksTheFirst) {
  Standin first("kick_a");
  Standin second("kick_b");
  ASSERT_TRUE(first.Init(Service().link));
  ASSERT_TRUE(second.Init(Service().link));
  const TestLesson lesson = LessonOf("kick");
  ASSERT_EQ(first.SignIn(lesson.student, lesson.id), 200);
  ASSERT_EQ(second.SignIn(lesson.student, lesson.id), 200);
  const Json::Value kick = first.inbox.WaitForKind("kickout");
  ASSERT_FALSE(kick.isNull());
  EXPECT_EQ(kick["result"]["reason_code"].asInt(), 1);
  EXPECT_TRUE(second.inbox.All("kickout").empty());
  // The kicked client does not sign itself in again.
  EXPECT_TRUE(first.inbox.WaitForKind("relogin", 1000).isNull());
}

TEST_F(VelClientTest, Tools) {
  Standin client("tools");
  ASSERT_TRUE(client.Init(Service().link));
  auto free_buf = client.Vel<decltype(&vel_global_free_buf)>("vel_global_free_buf");
  // Copies the text before the library frees it. Null becomes an empty string, so the checks
  // against "" below accept either.
  auto take = [&](char* text) {
    std::string s = text ? text : "";
    free_buf(text);
    return s;
  };
  EXPECT_EQ(take(client.Vel<decltype(&vel_tool_get_md5)>("vel_tool_get_md5")("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(take(client.Vel<decltype(&vel_tool_get_md5)>("vel_tool_get_md5")("")), "d41d8cd98f00b204e9800998ecf8427e");

  const std::string a = take(client.Vel<decltype(&vel_tool_get_uuid)>("vel_tool_get_uuid")());
  const std::string b = take(client.Vel<decltype(&vel_tool_get_uuid)>("vel_tool_get_uuid")());
  EXPECT_EQ(a.size(), 36u);
  // In the 8-4-4-4-12 layout index 14 is the first digit of the third group (8 + 1 + 4 + 1), which
  // holds the UUID version.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(a, b);

  const std::string local = take(client.Vel<decltype(&vel_tool_get_local_appdata_dir)>("vel_tool_get_local_appdata_dir")());
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local.back(), '\\');
  EXPECT_NE(local.find("Velmora"), std::string::npos);
  auto user_dir = client.Vel<decltype(&vel_tool_get_user_appdata_dir)>("vel_tool_get_user_appdata_dir");
  const std::string mine = take(user_dir("student01"));
  // Plain joining works because the local directory already ends in a backslash.
  EXPECT_EQ(mine, local + "student01\\");
  EXPECT_NE(GetFileAttributesA(mine.c_str()), INVALID_FILE_ATTRIBUTES);
  // Names that could lead out of the user's own directory, and the empty name, give no path.
  for (const char* bad : {"..", "..\\evil", "a/b", "c:x", ""}) EXPECT_EQ(take(user_dir(bad)), "") << bad;

  const std::string file = mine + "md5-test.bin";
  FILE* f = fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  fputs("abc", f);
  // Closing flushes the three bytes to disk; before that the library could hash an empty file.
  fclose(f);
  auto file_md5 = client.Vel<decltype(&vel_tool_get_file_md5)>("vel_tool_get_file_md5");
  EXPECT_EQ(take(file_md5(file.c_str())), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(take(file_md5((mine + "missing.bin").c_str())), "");
  DeleteFileA(file.c_str());
}

}  // namespace
}  // namespace localcloud::testing
