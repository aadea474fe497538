// The lesson web service's request as the login window builds it, and how
// its replies are read.
#include "app/login/lesson_login.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

TEST(LessonLoginRequestTest, AddressAsksForEnglishTextsOnlyForEnus) {
  const std::string base = "https://lessons.example";
  const std::string plain =
      base + "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1";
  EXPECT_EQ(plain + "&QIRA_LANG=enus", BuildLessonLoginUrl(base, L"enus"));
  EXPECT_EQ(plain, BuildLessonLoginUrl(base, L""));
  EXPECT_EQ(plain, BuildLessonLoginUrl(base, L"zhcn"));
  EXPECT_EQ(plain, BuildLessonLoginUrl(base, L"ENUS"));
}

TEST(LessonLoginRequestTest, BodyHoldsItsFourMembersInKeyOrderWithoutBlanks) {
  EXPECT_EQ(
      "{\"class_lesson_id\":\"1001\",\"creator\":\"\",\"password\":\"p w\",\"username\":\"abc\"}",
      BuildLessonLoginBody("abc", "p w", "1001", ""));
  EXPECT_EQ(
      "{\"class_lesson_id\":\"7\",\"creator\":\"prev\",\"password\":\"x\\\"y\",\"username\":\"u\"}",
      BuildLessonLoginBody("u", "x\"y", "7", "prev"));
}

TEST(LessonLoginRequestTest, HeadersAreJsonTypeThenAppKey) {
  const auto headers = BuildLessonLoginHeaders("0123456789abcdef0123456789abcdef");
  ASSERT_EQ(2u, headers.size());
  EXPECT_EQ("Content-Type", headers[0].first);
  EXPECT_EQ("application/json; charset=utf-8", headers[0].second);
  EXPECT_EQ("appKey", headers[1].first);
  EXPECT_EQ("0123456789abcdef0123456789abcdef", headers[1].second);
}

struct ReplyCase {
  const char* name;
  bool success;
  int status;
  const char* body;
  LessonLoginReply::Kind kind;
  const char* error;
  int64_t room_id;
  const char* room_id_text;
  const char* account_id;
  const char* token;
  const char* role;
};

const ReplyCase kReplyCases[] = {
    {"TransportFailure", false, 200, "{\"RST\":true,\"ROOMID\":\"1\"}", LessonLoginReply::kUnreadable},
    {"ServerError", true, 500, "{\"RST\":true,\"ROOMID\":\"1\"}", LessonLoginReply::kUnreadable},
    {"NotJson", true, 200, "<html>", LessonLoginReply::kUnreadable},
    {"NotAnObject", true, 200, "[true]", LessonLoginReply::kUnreadable},
    {"Refused", true, 200, "{\"RST\":false,\"ERR\":\"x\"}", LessonLoginReply::kRefused, "x"},
    {"RefusedWithoutText", true, 200, "{\"RST\":false}", LessonLoginReply::kRefused, ""},
    {"MissingResultReadsFalse", true, 200, "{\"ROOMID\":\"5\"}", LessonLoginReply::kRefused, ""},
    {"AcceptedWithoutRoom", true, 200, "{\"RST\":true}", LessonLoginReply::kAccepted, "", 0, ""},
    {"Accepted", true, 200,
     "{\"RST\":true,\"ROOMID\":\"12\",\"ACCID\":\"a1\",\"TOKEN\":\"t1\",\"ROLE\":\"teacher\"}",
     LessonLoginReply::kAccepted, "", 12, "12", "a1", "t1", "teacher"},
    {"NumericRoomId", true, 200, "{\"RST\":true,\"ROOMID\":12,\"ACCID\":\"a1\"}",
     LessonLoginReply::kAccepted, "", 12, "12", "a1"},
    {"RoomIdNotANumber", true, 200, "{\"RST\":true,\"ROOMID\":\"12a\"}", LessonLoginReply::kAccepted,
     "", 0, "12a"},
    // Members of a type that cannot be read make the reply unreadable.
    {"ResultAsText", true, 200, "{\"RST\":\"true\",\"ROOMID\":\"12\"}", LessonLoginReply::kUnreadable},
    {"ResultAsNumber", true, 200, "{\"RST\":1,\"ROOMID\":\"12\"}", LessonLoginReply::kUnreadable},
    {"ResultAsArray", true, 200, "{\"RST\":[true],\"ROOMID\":\"12\"}", LessonLoginReply::kUnreadable},
    {"ResultAsObject", true, 200, "{\"RST\":{},\"ROOMID\":\"12\"}", LessonLoginReply::kUnreadable},
    {"RoomIdAsObject", true, 200, "{\"RST\":true,\"ROOMID\":{\"a\":1}}", LessonLoginReply::kUnreadable},
    {"RoomIdFraction", true, 200, "{\"RST\":true,\"ROOMID\":12.5}", LessonLoginReply::kUnreadable},
    {"AccountAsArray", true, 200, "{\"RST\":true,\"ROOMID\":\"12\",\"ACCID\":[\"a\"]}",
     LessonLoginReply::kUnreadable},
    {"TokenAsNumber", true, 200, "{\"RST\":true,\"ROOMID\":\"12\",\"TOKEN\":5}",
     LessonLoginReply::kUnreadable},
    {"RoleAsBoolean", true, 200, "{\"RST\":true,\"ROOMID\":\"12\",\"ROLE\":true}",
     LessonLoginReply::kUnreadable},
    {"ErrorAsObject", true, 200, "{\"RST\":false,\"ERR\":{\"m\":\"x\"}}", LessonLoginReply::kUnreadable},
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class LessonLoginReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(LessonLoginReplyTest, ReadsAsExpected) {
  const ReplyCase& c = GetParam();
  const LessonLoginReply reply = ParseLessonLoginReply(c.success, c.status, c.body);
  EXPECT_EQ(c.kind, reply.kind);
  EXPECT_EQ(c.error ? c.error : "", reply.error);
  EXPECT_EQ(c.room_id, reply.room_id);
  EXPECT_EQ(c.room_id_text ? c.room_id_text : "", reply.room_id_text);
  EXPECT_EQ(c.account_id ? c.account_id : "", reply.account_id);
  EXPECT_EQ(c.token ? c.token : "", reply.token);
  EXPECT_EQ(c.role ? c.role : "", reply.role);
}

INSTANTIATE_TEST_SUITE_P(Replies, LessonLoginReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
