/*
 * Checks the string helpers: trimming, ASCII case folding, splitting at backslashes, replacing and
 * hexadecimal conversion. Several work in place on the caller's string, so the table-driven tests
 * copy each input before calling them.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "base/util/string_util.h"

namespace {

TEST(StringUtil, TrimmingRemovesBlanksAndControlCharactersBelow30) {
  // The limit is decimal 30, so 0x1D (29) is trimmed and 0x1F (31) stays. In the first case the
  // left trim stops at once at 0x1F, and the right trim removes 0x1D and then the blank before it.
  struct Case {
    std::wstring text;
    std::wstring both, left, right;
  } const cases[] = {
      {std::wstring{0x1F, L' ', L'a', L' ', 0x1D}, std::wstring{0x1F, L' ', L'a'},
       std::wstring{0x1F, L' ', L'a', L' ', 0x1D}, std::wstring{0x1F, L' ', L'a'}},
      {L" \t\r\n x y \r\n", L"x y", L"x y \r\n", L" \t\r\n x y"},
      {L" \x01\x1D ", L"", L"", L""},
      {L"", L"", L"", L""},
  };
  for (const Case& c : cases) {
    std::wstring both = c.text, left = c.text, right = c.text;
    vbase::StringTrim(both);
    vbase::StringTrimLeft(left);
    vbase::StringTrimRight(right);
    EXPECT_EQ(c.both, both);
    EXPECT_EQ(c.left, left);
    EXPECT_EQ(c.right, right);
    // The overloads taking a pointer return their result and must agree with the in-place ones.
    EXPECT_EQ(c.left, vbase::StringTrimLeft(c.text.c_str()));
    EXPECT_EQ(c.right, vbase::StringTrimRight(c.text.c_str()));
  }
  // The final byte 0x85 is negative as a signed char and would pass for a control character below
  // 30 if compared that way.
  std::string utf8 = " \r\n\xE4\xB8\xAD\xE6\x96\x87\x85 \t";
  vbase::StringTrim(utf8);
  EXPECT_EQ("\xE4\xB8\xAD\xE6\x96\x87\x85", utf8) << "UTF-8 bytes are never cut";
}

TEST(StringUtil, CaseFoldingChangesAsciiLettersOnly) {
  std::wstring wide = L"AbZ \x00C4\x0410 09";
  vbase::LowerString(wide);
  EXPECT_EQ(L"abz \x00C4\x0410 09", wide);
  // C3 84 is a single non-ASCII letter in UTF-8; changing either byte would damage it.
  std::string narrow = "MiXeD \xC3\x84 Text";
  vbase::UpperString(narrow);
  EXPECT_EQ("MIXED \xC3\x84 TEXT", narrow);
  vbase::LowerString(narrow);
  EXPECT_EQ("mixed \xC3\x84 text", narrow);
  EXPECT_EQ("abc", vbase::MakeLowerString(std::string("ABC")));
  EXPECT_EQ(L"abc", vbase::MakeLowerString(std::wstring(L"AbC")));
}

TEST(StringUtil, SplitByBackslashDropsEmptyPieces) {
  EXPECT_EQ((std::list<std::wstring>{L"a", L"b"}), vbase::SplitStringByBackslash(L"\\\\a\\\\b\\"));
  // A forward slash is no separator, so "x/y" stays one piece.
  EXPECT_EQ((std::list<std::wstring>{L"C:", L"x/y"}), vbase::SplitStringByBackslash(L"C:\\x/y"));
  EXPECT_TRUE(vbase::SplitStringByBackslash(L"\\\\").empty());
}

TEST(StringUtil, ReplaceAllLeftToRightWithoutOverlap) {
  // Inserted text is not searched again, so "a" to "aa" ends after three replacements. In "aaa"
  // the first two letters become "b" and the last is left over. An empty search string matches
  // nothing.
  struct Case {
    std::wstring find, replace, text, expected;
    int count;
  } const cases[] = {
      {L"aa", L"b", L"aaaa", L"bb", 2},
      {L"a", L"aa", L"aaa", L"aaaaaa", 3},
      {L"aa", L"b", L"aaa", L"ba", 1},
      {L"x", L"", L"axbxc", L"abc", 2},
      {L"ab", L"abab", L"zabz", L"zababz", 1},
      {L"", L"y", L"text", L"text", 0},
      {L"q", L"y", L"", L"", 0},
      {L"q", L"y", L"none", L"none", 0},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    EXPECT_EQ(c.count, vbase::StringReplaceAll(c.find, c.replace, text));
    EXPECT_EQ(c.expected, text);
  }
}

TEST(StringUtil, HexadecimalBothWays) {
  EXPECT_EQ("00ff7f0a", vbase::BinaryToHexString(std::string("\x00\xFF\x7F\x0A", 4)));
  // Conversion stops at the first pair that is not hexadecimal, so the "11" after "zz" is not
  // reached; an odd last digit, the "c" of "abc", is dropped.
  struct Case {
    std::string hex, bytes;
    int converted;
  } const cases[] = {
      {"0aFFzz11", std::string("\x0A\xFF", 2), 2},
      {"abc", std::string("\xAB", 1), 1},
      {"", "", 0},
      {"g0", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, vbase::HexStringToBinary(c.hex)) << c.hex;
    // The longest input has 8 digits, at most 4 bytes, so the buffer suffices.
    char out[8];
    EXPECT_EQ(c.converted, vbase::HexStringToBinary(c.hex.data(), c.hex.size(), out)) << c.hex;
  }
}

}  // namespace
