// The pinyin table beside the program: 2,000 names of mixed Han and Latin
// text against spellings worked out independently from the same readings,
// the single-character cases of the reader, and damaged table files, which
// must leave the helper without a table rather than crash it.
#include <gtest/gtest.h>

#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/file/file_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/contact_select/pinyin_helper.h"

namespace {

// One row of the data file, with all three fields in UTF-8.
struct NameCase {
  std::string name, spelling, initials;
};

// Rows with fewer than two tabs are skipped, and an unreadable file adds a failure and gives no
// rows; the caller's check of the row count catches both.
std::vector<NameCase> ReadNameCases() {
  std::string data;
  const std::wstring path = vbase::GetCurrentModuleDirectory() +
                            L"contact_select_test_data\\pinyin_names.tsv";
  EXPECT_TRUE(vbase::ReadFileData(path, data));
  std::vector<NameCase> cases;
  std::istringstream lines(data);
  std::string line;
  while (std::getline(lines, line)) {
    // Without a first tab, a is npos and a + 1 wraps to 0, so the second search finds nothing
    // either and the row is skipped. For "Tom", "Tom", "T" joined by tabs, a is 3 and b is 7,
    // giving substr(0, 3), substr(4, 3) and substr(8).
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    cases.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return cases;
}

// Returns a copy, because the helper hands out a reference to a buffer that its next conversion
// overwrites.
std::string Full(const std::wstring& text) {
  return PinyinHelper::GetInstance()->ConvertToFullSpelling(text);
}
std::string Initials(const std::wstring& text) {
  return PinyinHelper::GetInstance()->ConvertToInitials(text);
}

// The helper is a singleton, so a table loaded in one test would stay in use for the next.
// TearDown also runs after a failed assertion.
class PinyinHelperTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Tests that load damaged files put the real table back.
    ASSERT_TRUE(PinyinHelper::GetInstance()->LoadTableFrom(PinyinHelper::GetTablePath()));
  }
};

TEST_F(PinyinHelperTest, SeededNamesMatchTheReadings) {
  const std::vector<NameCase> cases = ReadNameCases();
  ASSERT_EQ(cases.size(), 2000u);
  int wrong = 0;
  for (const NameCase& c : cases) {
    const std::wstring name = vbase::UTF8ToUTF16(c.name);
    if (Full(name) != c.spelling || Initials(name) != c.initials) {
      // Prints the first five mismatches only, but goes on counting, so a wrong table does not
      // flood the log.
      if (++wrong <= 5)
        ADD_FAILURE() << c.name << ": " << Full(name) << " / " << Initials(name)
                      << ", expected " << c.spelling << " / " << c.initials;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Expected values are UTF-8 bytes. The full-width A and the kana catch a reader that cuts a
// character to its low byte: U+FF21 would become 0x21, "!", and U+3042 would become 0x42, "B".
TEST_F(PinyinHelperTest, CharactersOutsideTheTableStandForThemselves) {
  struct {
    std::wstring text;
    const char* full;
    const char* initials;
  } cases[] = {
      {L"\u5f20\u4e09", "zhangsan", "zs"},
      {L"Tom\u5f20", "Tomzhang", "Tomz"},
      {L"\u9fa6", "\xe9\xbe\xa6", "\xe9\xbe\xa6"},        // just past the table
      {L"\u3400", "\xe3\x90\x80", "\xe3\x90\x80"},        // extension A
      {L"\uff21", "\xef\xbc\xa1", "\xef\xbc\xa1"},        // full-width A, not "!"
      {L"\u3042", "\xe3\x81\x82", "\xe3\x81\x82"},        // kana, not "B"
      {L"\U0001F600", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // a surrogate pair
      {L"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Full(c.text), c.full) << vbase::UTF16ToUTF8(c.text);
    EXPECT_EQ(Initials(c.text), c.initials) << vbase::UTF16ToUTF8(c.text);
  }
}

// The reference taken for the first name reads "san" after the second call, so callers that keep a
// result must copy it.
TEST_F(PinyinHelperTest, SecondConversionReusesTheBuffer) {
  PinyinHelper* helper = PinyinHelper::GetInstance();
  const std::string& first = helper->ConvertToFullSpelling(L"\u5f20");
  const std::string* address = &first;
  EXPECT_EQ(&helper->ConvertToFullSpelling(L"\u4e09"), address);
  EXPECT_EQ(first, "san");
}

// The first round starts with the good table loaded, so the empty results show that a failed load
// also drops the previous table. Even plain Latin text then gives nothing.
TEST_F(PinyinHelperTest, DamagedTablesGiveNoPinyin) {
  std::string good;
  ASSERT_TRUE(vbase::ReadFileData(PinyinHelper::GetTablePath(), good));
  auto with_offset = [&](uint32_t offset) {
    std::string t = good;
    // Overwrites bytes 28 to 31: past the 8-byte header, the four-byte entry with index 5. The
    // change goes into a copy, so good stays intact for the other cases.
    memcpy(&t[8 + 4 * 5], &offset, 4);
    return t;
  };
  std::string no_final_nul = good;
  no_final_nul.back() = 'x';
  std::string small_count = good;
  // Makes the first four bytes a little-endian 1.
  small_count[0] = 1, small_count[1] = small_count[2] = small_count[3] = 0;
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"empty", ""},
      {"header only", good.substr(0, 8)},
      {"truncated", good.substr(0, good.size() / 2)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"zero-filled", std::string(good.size(), '\0')},
      {"oversized", good + std::string(8 << 20, 'x')},
      {"trailing bytes", good + "zz"},
      {"offset past the block", with_offset(0x7FFFFFF0)},
      {"string without its NUL", no_final_nul},
      {"count below the range", small_count},
  };
  const std::wstring path = vbase::GetCurrentModuleDirectory() + L"pinyin_damaged.bin";
  for (const auto& f : files) {
    // Checks the written length, since a partly written file would be rejected for a reason other
    // than the one under test.
    ASSERT_EQ(vbase::WriteFileData(path, f.bytes), static_cast<int>(f.bytes.size()));
    EXPECT_FALSE(PinyinHelper::GetInstance()->LoadTableFrom(path)) << f.what;
    EXPECT_EQ(Full(L"\u5f20\u4e09"), "") << f.what;
    EXPECT_EQ(Initials(L"Tom"), "") << f.what;
  }
  vbase::RemoveFile(path);
}

}  // namespace
