/*
 * Exercises UTF-8 and UTF-16 conversion at two levels. The whole-string functions turn ill-formed
 * UTF-8 into an empty result, while the chunk converters advance source and target pointers held
 * by the caller and return why they stopped. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/util/unicode_conversion.h"

namespace {

TEST(StringConversion, Utf8ToUtf16RefusesIllFormedInputAnywhere) {
  const char* const ill_formed[] = {
      "\xC0\x80",          // overlong zero
      "\xED\xA0\x80",      // encoded surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\x80",              // stray trailing byte
      "\xE4\xB8",          // ends inside a sequence
      "\xF8\x88\x80\x80\x80",  // five-byte form
      "\xE0\x9F\xBF",      // overlong three-byte form
  };
  for (const char* bad : ill_formed) {
    EXPECT_EQ(L"", vbase::UTF8ToUTF16(std::string(bad))) << bad;
    // The good prefix shows that text already converted is dropped too, instead of coming back as
    // a partial result.
    EXPECT_EQ(L"", vbase::UTF8ToUTF16("valid text first " + std::string(bad))) << bad;
  }
}

TEST(StringConversion, WellFormedTextRoundTrips) {
  // The explicit length 10 (3 + 1 + 6) keeps the embedded NUL and what follows; a bare literal
  // would end at "nul".
  struct Case {
    std::string utf8;
    std::wstring utf16;
  } const cases[] = {
      {"", L""},
      {"plain ascii", L"plain ascii"},
      {"\xE4\xB8\xAD\xE6\x96\x87", L"\x4E2D\x6587"},   // two CJK characters
      {"\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},  // surrogate pair
      {"\xC2\xA9\xEF\xBF\xBF", L"\x00A9\xFFFF"},
      {std::string("nul\0inside", 10), std::wstring(L"nul\0inside", 10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.utf16, vbase::UTF8ToUTF16(c.utf8));
    EXPECT_EQ(c.utf8, vbase::UTF16ToUTF8(c.utf16));
  }
}

TEST(StringConversion, LongTextCrossesTheChunkBoundaries) {
  // A four-byte character straddles every chunk edge somewhere in here.
  std::string utf8;
  std::wstring utf16;
  for (int i = 0; i < 5000; ++i) {
    // Each round adds 8 bytes (1 + 4 + 3) and 4 units (1 + 2 + 1), so 40,000 bytes must become
    // 20,000 units.
    utf8 += "a\xF0\x9F\x98\x80\xE4\xB8\xAD";
    utf16 += std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0x4E2D)};
  }
  EXPECT_EQ(utf16, vbase::UTF8ToUTF16(utf8));
  EXPECT_EQ(utf8, vbase::UTF16ToUTF8(utf16));
  EXPECT_EQ(L"", vbase::UTF8ToUTF16(utf8 + "\xE4"));
}

TEST(StringConversion, Utf16UnpairedSurrogates) {
  // A lone high surrogate at the very end empties the result; elsewhere
  // unpaired surrogates are written as three-byte sequences.
  EXPECT_EQ("", vbase::UTF16ToUTF8(std::wstring{L'a', wchar_t(0xD83D)}));
  // 0xD83D alone becomes ED A0 BD, and the 'A' after it is still converted.
  EXPECT_EQ("\xED\xA0\xBD\x41", vbase::UTF16ToUTF8(std::wstring{wchar_t(0xD83D), L'A'}));
  EXPECT_EQ("\xED\xB8\x80", vbase::UTF16ToUTF8(std::wstring{wchar_t(0xDE00)}));
}

TEST(StringConversion, ChunkConvertersReportWhereTheyStopped) {
  const uint8_t input[] = {'a', 0xF0, 0x9F, 0x98, 0x80};
  const uint8_t* in = input;
  wchar_t out[2];
  wchar_t* write = out;
  // Room for 'a' and one unit: the pair does not fit and stays unread.
  EXPECT_EQ(vbase::kTargetFull, vbase::DecodeUtf8ToUtf16(&in, input + 5, &write, out + 2));
  // The source stops at the start of the unread character, so a caller can continue from there
  // with a fresh target.
  EXPECT_EQ(input + 1, in);
  EXPECT_EQ(out + 1, write);

  const uint8_t illegal[] = {'b', 0xC1, 0x81};
  in = illegal;
  write = out;
  // 'b' takes one of the two units, so the stop comes from the lead byte 0xC1 and not from lack of
  // room.
  EXPECT_EQ(vbase::kSourceIllegal, vbase::DecodeUtf8ToUtf16(&in, illegal + 3, &write, out + 2));

  const wchar_t units[] = {L'x', 0x4E2D};
  const wchar_t* unit = units;
  // 'x' uses one byte and leaves two, but U+4E2D needs three.
  uint8_t bytes[3];
  uint8_t* byte = bytes;
  EXPECT_EQ(vbase::kTargetFull, vbase::EncodeUtf16ToUtf8(&unit, units + 2, &byte, bytes + 3));
  EXPECT_EQ(units + 1, unit);

  // The pairs sit on either side of each limit: E0 A0 80 is the lowest three-byte form, and ED 9F
  // BF is the last before the surrogates.
  struct Legality {
    std::string bytes;
    bool legal;
  } const sequences[] = {{"A", true}, {"\xC2\x80", true}, {"\xC1\xBF", false}, {"\xE0\xA0\x80", true},
                         {"\xE0\x9F\x80", false}, {"\xED\x9F\xBF", true}, {"\xED\xA0\x80", false},
                         {"\xF0\x90\x80\x80", true}, {"\xF0\x8F\x80\x80", false},
                         {"\xF4\x8F\xBF\xBF", true}, {"\xF5\x80\x80\x80", false}, {"\xC2\x41", false}};
  for (const Legality& s : sequences) {
    EXPECT_EQ(s.legal, vbase::IsLegalUtf8Sequence(reinterpret_cast<const uint8_t*>(s.bytes.data()),
                                                   s.bytes.size()))
        << vbase::UTF16ToUTF8(std::wstring(s.bytes.begin(), s.bytes.end()));
  }
}

}  // namespace
