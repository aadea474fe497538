// The lesson web service's request as the login window builds it, and how
// its replies are read.
#include "app/login/lesson_login.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The language must equal "enus" exactly: the upper-case form, another language and an empty one
// all give the plain address. The path is joined to the base as it stands, so the base carries no
// slash at its end.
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
  // The whole text is compared, so member order and spacing count. An empty creator is still sent,
  // as an empty string.
  EXPECT_EQ(
      "{\"class_lesson_id\":\"1001\",\"creator\":\"\",\"password\":\"p w\",\"username\":\"abc\"}",
      BuildLessonLoginBody("abc", "p w", "1001", ""));
  // The quote inside the password has to be escaped, or it would end the JSON string early: x"y is
  // sent as x\"y.
  EXPECT_EQ(
      "{\"class_lesson_id\":\"7\",\"creator\":\"prev\",\"password\":\"x\\\"y\",\"username\":\"u\"}",
      BuildLessonLoginBody("u", "x\"y", "7", "prev"));
}

TEST(LessonLoginRequestTest, HeadersAreJsonTypeThenAppKey) {
  // The headers are compared by position, so their order is part of what is checked, and the key
  // has to pass through unchanged.
  const auto headers = BuildLessonLoginHeaders("0123456789abcdef0123456789abcdef");
  ASSERT_EQ(2u, headers.size());
  EXPECT_EQ("Content-Type", headers[0].first);
  EXPECT_EQ("application/json; charset=utf-8", headers[0].second);
  EXPECT_EQ("appKey", headers[1].first);
  EXPECT_EQ("0123456789abcdef0123456789abcdef", headers[1].second);
}

// One reply and what must be read from it. A case may stop early: members it leaves out become
// null or 0, and the test takes a null text as empty.
struct ReplyCase {
  const char* name;
  // Whether the request itself went through. When false, the reply is unreadable even with status
  // 200 and a good body.
  bool success;
  int status;
  const char* body;
  LessonLoginReply::Kind kind;
  const char* error;
  // The number and the text are expected separately. The text "12" gives 12 and "12", while "12a"
  // gives 0 but keeps "12a".
  int64_t room_id;
  const char* room_id_text;
  const char* account_id;
  const char* token;
  const char* role;
};

// The first two bodies are well formed, so only the transport result or the status can make them
// unreadable. After that, RST has to be the boolean true to be accepted: the text "true", the
// number 1 and a missing member all read as refused. A whole number 12 as room id reads like the
// text "12", but 12.5 gives 0 and an empty text, and the reply is still accepted.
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
    // A member of an unexpected type reads as absent, one member at a time:
    // the others keep their values.
    {"ResultAsText", true, 200, "{\"RST\":\"true\",\"ROOMID\":\"12\",\"ERR\":\"e\"}",
     LessonLoginReply::kRefused, "e"},
    {"ResultAsNumber", true, 200, "{\"RST\":1,\"ROOMID\":\"12\"}", LessonLoginReply::kRefused, ""},
    {"ResultAsArray", true, 200, "{\"RST\":[true],\"ROOMID\":\"12\"}", LessonLoginReply::kRefused, ""},
    {"ResultAsObject", true, 200, "{\"RST\":{},\"ERR\":\"e\"}", LessonLoginReply::kRefused, "e"},
    {"ResultAsNull", true, 200, "{\"RST\":null,\"ERR\":\"e\"}", LessonLoginReply::kRefused, "e"},
    {"ErrorAsObject", true, 200, "{\"RST\":false,\"ERR\":{\"m\":\"x\"}}", LessonLoginReply::kRefused,
     ""},
    {"ErrorAsNumber", true, 200, "{\"RST\":false,\"ERR\":7}", LessonLoginReply::kRefused, ""},
    {"RoomIdAsObject", true, 200,
     "{\"RST\":true,\"ROOMID\":{\"a\":1},\"ACCID\":\"a1\",\"TOKEN\":\"t1\",\"ROLE\":\"r\"}",
     LessonLoginReply::kAccepted, "", 0, "", "a1", "t1", "r"},
    {"RoomIdAsBoolean", true, 200, "{\"RST\":true,\"ROOMID\":true,\"ACCID\":\"a1\"}",
     LessonLoginReply::kAccepted, "", 0, "", "a1"},
    {"RoomIdFraction", true, 200, "{\"RST\":true,\"ROOMID\":12.5,\"TOKEN\":\"t1\"}",
     LessonLoginReply::kAccepted, "", 0, "", "", "t1"},
    {"AccountAsArray", true, 200,
     "{\"RST\":true,\"ROOMID\":\"12\",\"ACCID\":[\"a\"],\"TOKEN\":\"t1\",\"ROLE\":\"r\"}",
     LessonLoginReply::kAccepted, "", 12, "12", "", "t1", "r"},
    {"TokenAsNumber", true, 200, "{\"RST\":true,\"ROOMID\":\"12\",\"ACCID\":\"a1\",\"TOKEN\":5}",
     LessonLoginReply::kAccepted, "", 12, "12", "a1", ""},
    {"RoleAsBoolean", true, 200,
     "{\"RST\":true,\"ROOMID\":\"12\",\"ACCID\":\"a1\",\"TOKEN\":\"t1\",\"ROLE\":true}",
     LessonLoginReply::kAccepted, "", 12, "12", "a1", "t1", ""},
    {"EveryTextAsNull", true, 200,
     "{\"RST\":true,\"ROOMID\":null,\"ACCID\":null,\"TOKEN\":null,\"ROLE\":null}",
     LessonLoginReply::kAccepted, "", 0, ""},
};

// gtest finds this overload through the namespace of ReplyCase, so it has to stay beside the type.
// A failure then shows the case's name instead of the raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class LessonLoginReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(LessonLoginReplyTest, ReadsAsExpected) {
  const ReplyCase& c = GetParam();
  // The case's three inputs go in together, and the fields are then checked with EXPECT, so one
  // mismatch does not hide the others.
  const LessonLoginReply reply = ParseLessonLoginReply(c.success, c.status, c.body);
  EXPECT_EQ(c.kind, reply.kind);
  // A std::string must not be compared with a null pointer, so an expectation the case left out is
  // turned into an empty text first.
  EXPECT_EQ(c.error ? c.error : "", reply.error);
  EXPECT_EQ(c.room_id, reply.room_id);
  EXPECT_EQ(c.room_id_text ? c.room_id_text : "", reply.room_id_text);
  EXPECT_EQ(c.account_id ? c.account_id : "", reply.account_id);
  EXPECT_EQ(c.token ? c.token : "", reply.token);
  EXPECT_EQ(c.role ? c.role : "", reply.role);
}

INSTANTIATE_TEST_SUITE_P(Replies, LessonLoginReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                           // The name becomes part of the test's name, so a new case needs a
                           // unique one made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
