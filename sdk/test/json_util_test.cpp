/*
 * Pins down how the JSON helpers write, parse and convert values, along with two string
 * conversions. The cases concentrate on the edges: empty values, text that does not parse, values
 * of the wrong type and integers beyond 32 bits. Callers elsewhere rely on these results being
 * exact, because the written text is compared and passed on as it is.
 */
#include "sdk/json_util.h"

#include <gtest/gtest.h>

#include "sdk/sdk_instance.h"

namespace {

// A failed parse is reported with its text but does not stop the test, so the caller goes on with
// whatever value was left.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(vel::ParseJsonText(text, value)) << text;
  return value;
}

// Keys are added as zeta, alpha, mid and come out sorted, so insertion order does not matter. The
// number -5000000000 does not fit 32 bits.
TEST(JsonUtilTest, WritesCompactTextWithSortedKeysAndNoLineFeed) {
  Json::Value value;
  value["zeta"] = 1;
  value["alpha"]["b"] = "x y";
  value["alpha"]["a"] = Json::Int64(-5000000000LL);
  value["mid"].append(true);
  value["mid"].append(Json::Value());
  EXPECT_EQ("{\"alpha\":{\"a\":-5000000000,\"b\":\"x y\"},\"mid\":[true,null],\"zeta\":1}",
            vel::JsonValueToString(value));
}

TEST(JsonUtilTest, NonAsciiTextSurvivesARoundTrip) {
  Json::Value value;
  value["nick"] = "\xe7\x8e\x8b\xe8\x80\x81\xe5\xb8\x88";  // UTF-8
  Json::Value read;
  ASSERT_TRUE(vel::ParseJsonText(vel::JsonValueToString(value), read));
  EXPECT_EQ(value["nick"].asString(), read["nick"].asString());
}

TEST(JsonUtilTest, StringOrEmptyIsEmptyForEmptyValues) {
  EXPECT_EQ("", vel::JsonValueToStringOrEmpty(Json::Value()));
  EXPECT_EQ("", vel::JsonValueToStringOrEmpty(Json::Value(Json::arrayValue)));
  EXPECT_EQ("", vel::JsonValueToStringOrEmpty(Json::Value(Json::objectValue)));
  EXPECT_EQ("{\"k\":\"v\"}", vel::JsonValueToStringOrEmpty(Parse("{\"k\":\"v\"}")));
  // Zero is a value, not an empty one, so it is written as "0".
  EXPECT_EQ("0", vel::JsonValueToStringOrEmpty(Json::Value(0)));
}

TEST(JsonUtilTest, ParseReportsWhetherTheTextParsed) {
  Json::Value value;
  EXPECT_TRUE(vel::ParseJsonText("null", value));
  EXPECT_TRUE(vel::ParseJsonText("[1]", value));
  EXPECT_FALSE(vel::ParseJsonText("", value));
  EXPECT_FALSE(vel::ParseJsonText("not json", value));
}

TEST(JsonUtilTest, StringListToJsonText) {
  std::string text;
  // With nothing appended the JSON value stays null, so an empty list becomes "null" and not "[]".
  EXPECT_TRUE(vel::StringListToJsonText({}, text));
  EXPECT_EQ("null", text);
  EXPECT_TRUE(vel::StringListToJsonText({"b", "a"}, text));
  EXPECT_EQ("[\"b\",\"a\"]", text);
}

TEST(JsonUtilTest, JsonArrayToStringList) {
  // The existing entry shows that items are appended, and that a refused value leaves the list
  // alone.
  std::list<std::string> list = {"keep"};
  EXPECT_FALSE(vel::JsonArrayToStringList(Parse("{\"a\":\"b\"}"), list));
  EXPECT_EQ(std::list<std::string>({"keep"}), list);
  EXPECT_TRUE(vel::JsonArrayToStringList(Parse("[]"), list));
  EXPECT_EQ(1u, list.size());
  EXPECT_TRUE(vel::JsonArrayToStringList(Parse("[\"x\",\"y\"]"), list));
  EXPECT_EQ(std::list<std::string>({"keep", "x", "y"}), list);
}

// Mismatched types give a fallback: -1 wraps to 0xFFFFFFFF, an object reads as 0 or "", and a
// member looked up on a string is null. The largest unsigned 64-bit number must survive unchanged.
TEST(JsonUtilTest, ReadersNeverThrowOnOtherTypes) {
  const Json::Value value = Parse("{\"neg\":-1,\"str\":\"12\",\"obj\":{},\"big\":18446744073709551615}");
  EXPECT_EQ(0xFFFFFFFFu, vel::JsonAsUInt32(value["neg"]));
  EXPECT_EQ(0, vel::JsonAsInt32(value["obj"]));
  EXPECT_EQ("", vel::JsonAsString(value["obj"]));
  EXPECT_EQ(18446744073709551615ULL, vel::JsonAsUInt64(value["big"]));
  EXPECT_EQ(0, vel::JsonAsInt32(vel::JsonMember(value["str"], "x")));
  EXPECT_TRUE(vel::JsonMember(Json::Value("text"), "key").isNull());
}

TEST(Utf8ToWideTest, ConvertsOrGivesEmptyForBrokenInput) {
  EXPECT_EQ(L"a\u00e9\u4e2d", vel::Utf8ToWide(std::string("a\xc3\xa9\xe4\xb8\xad")));
  // The bytes e4 b8 start a three-byte sequence. The valid "ab" before them is dropped too, so a
  // caller gets all of the text or none.
  EXPECT_EQ(L"", vel::Utf8ToWide(std::string("ab\xe4\xb8")));  // ends inside a sequence
  EXPECT_EQ(L"", vel::Utf8ToWide(std::string("ab\xff")));
}

TEST(CStringToStringTest, NullGivesEmpty) {
  EXPECT_EQ("", vel::CStringToString(nullptr));
  EXPECT_EQ("abc", vel::CStringToString("abc"));
}

}  // namespace
