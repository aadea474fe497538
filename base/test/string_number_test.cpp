/*
 * Checks conversion between integers and decimal text, narrow and wide. The parsers give two
 * separate answers: the bool tells whether the whole text was a well-formed number in range, and
 * the output receives a value even on failure. That value is the digits read so far, the nearest
 * limit on overflow, or 0.
 */
#include <gtest/gtest.h>

#include <stdint.h>

#include <limits>
#include <string>

#include "base/util/string_number_conversions.h"

namespace {

TEST(StringNumber, IntegersToDecimalText) {
  EXPECT_EQ("0", vbase::IntToString(0));
  // The minimum has no positive counterpart in 32 bits, so its digits cannot come from simply
  // negating it.
  EXPECT_EQ("-2147483648", vbase::IntToString(std::numeric_limits<int32_t>::min()));
  EXPECT_EQ("-9223372036854775808", vbase::Int64ToString(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(L"2147483647", vbase::IntToWString(2147483647));
  EXPECT_EQ(L"4294967295", vbase::UintToWString(4294967295u));
  EXPECT_EQ(L"-42", vbase::Int64ToWString(-42));
}

TEST(StringNumber, ParseInt32Cases) {
  // "12x" fails yet yields 12, and a leading blank fails although the number after it is read.
  struct Case {
    std::string text;
    int32_t value;
    bool ok;
  } const cases[] = {
      {"42", 42, true},           {" 42", 42, false},
      {"2147483648", 2147483647, false},  {"-2147483648", -2147483647 - 1, true},
      {"-2147483649", -2147483647 - 1, false}, {"12x", 12, false},
      {"+7", 7, true},            {"", 0, false},
      {"-", 0, false},            {"x1", 0, false},
  };
  for (const Case& c : cases) {
    // No case expects -99, so a parser that leaves its output unwritten is caught.
    int32_t value = -99;
    EXPECT_EQ(c.ok, vbase::ParseInt32(c.text, &value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
    int32_t wide_value = -99;
    EXPECT_EQ(c.ok, vbase::ParseInt32W(std::wstring(c.text.begin(), c.text.end()), &wide_value)) << c.text;
    EXPECT_EQ(c.value, wide_value) << c.text;
  }
}

TEST(StringNumber, ParseInt64Cases) {
  struct Case {
    std::string text;
    int64_t value;
    bool ok;
  } const cases[] = {
      {"9223372036854775807", std::numeric_limits<int64_t>::max(), true},
      {"9223372036854775808", std::numeric_limits<int64_t>::max(), false},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), true},
      {"\t5", 5, false},
  };
  for (const Case& c : cases) {
    int64_t value = -99;
    EXPECT_EQ(c.ok, vbase::ParseInt64(c.text, &value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
  }
}

TEST(StringNumber, UnsignedParsersRefuseAMinus) {
  // "-0" is refused although its value would fit: the sign itself is the error, and the output is
  // 0 rather than a wrapped number.
  struct Case {
    std::string text;
    uint64_t value;
    bool ok;
  } const cases[] = {
      {"18446744073709551615", UINT64_MAX, true},
      {"18446744073709551616", UINT64_MAX, false},
      {"-5", 0, false},
      {"-0", 0, false},
      {"+5", 5, true},
      {"5 ", 5, false},
  };
  for (const Case& c : cases) {
    uint64_t value = 99;
    EXPECT_EQ(c.ok, vbase::ParseUint64(c.text, &value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
    uint64_t wide_value = 99;
    EXPECT_EQ(c.ok, vbase::ParseUint64W(std::wstring(c.text.begin(), c.text.end()), &wide_value)) << c.text;
    EXPECT_EQ(c.value, wide_value) << c.text;
  }
  uint32_t value32 = 99;
  // 4294967296 is 2^32, one past the largest value, so the output stops at 0xFFFFFFFF.
  EXPECT_FALSE(vbase::ParseUint32W(L"4294967296", &value32));
  EXPECT_EQ(0xFFFFFFFFu, value32);
  EXPECT_FALSE(vbase::ParseUint32W(L"-5", &value32));
  // The variable still held 0xFFFFFFFF, so 0 proves that the failed parse wrote it.
  EXPECT_EQ(0u, value32);
  int32_t value = 0;
  EXPECT_TRUE(vbase::WStringToInt(L"-12", &value));
  EXPECT_EQ(-12, value);
}

}  // namespace
