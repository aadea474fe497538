// The language table's file syntax, escapes and fallbacks, and the string
// helpers it builds on.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/control/label.h"
#include "ui/core/global_resources.h"
#include "ui/test/test_util.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace {

// A table file beside the tests; it is removed at the end of the statement
// that wrote it, once the table has been loaded from it.
class TableFile {
 public:
  explicit TableFile(const std::string& bytes)
      : path_(ui::GlobalResources::GetExecutableDirectory() + L"ui_test_lang_" +
              std::to_wstring(::GetCurrentProcessId()) + L".ini") {
    FILE* file = _wfopen(path_.c_str(), L"wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  ~TableFile() { ::DeleteFileW(path_.c_str()); }
  operator const std::wstring&() const { return path_; }

 private:
  std::wstring path_;
};

TableFile WriteTable(const std::string& bytes) { return TableFile(bytes); }

TEST(LanguageTableTest, SyntaxEscapesAndComments) {
  ui::MutiLanSupport table;
  std::string text =
      "[strings]\r\n"
      "PLAIN   =   spaced text  \r\n"
      "DOUBLE==two signs\n"
      "BROKEN=a=b\n"
      "; COMMENTED=no\n"
      "SEMI;COLON=no\n"
      "LINES=first\\nsecond\\rthird\n"
      "EMPTY=\n"
      "REPEAT=old\n"
      "REPEAT=new\n"
      "ZH=\xE7\xA1\xAE\xE5\xAE\x9A\n";
  ASSERT_TRUE(table.LoadStringTable(WriteTable(text)));
  EXPECT_EQ(table.GetStringById(L"PLAIN"), L"spaced text");
  EXPECT_EQ(table.GetStringById(L"DOUBLE"), L"two signs");
  EXPECT_EQ(table.GetStringById(L"BROKEN"), L"");
  EXPECT_EQ(table.GetStringById(L"; COMMENTED"), L"");
  EXPECT_EQ(table.GetStringById(L"SEMI;COLON"), L"");
  EXPECT_EQ(table.GetStringById(L"LINES"), L"first\nsecond\rthird");
  EXPECT_EQ(table.GetStringById(L"EMPTY"), L"");
  EXPECT_EQ(table.GetStringById(L"REPEAT"), L"new");
  EXPECT_EQ(table.GetStringById(L"ZH"), L"确定");
  EXPECT_EQ(table.GetStringById(L""), L"");
  EXPECT_EQ(table.GetStringById(L"plain"), L"");  // ids are case-sensitive
}

TEST(LanguageTableTest, ByteOrderMarkBelongsToFirstId) {
  ui::MutiLanSupport table;
  ASSERT_TRUE(table.LoadStringTable(WriteTable("\xEF\xBB\xBF" "FIRST=one\nSECOND=two\n")));
  EXPECT_EQ(table.GetStringById(L"FIRST"), L"");
  EXPECT_EQ(table.GetStringById(L"SECOND"), L"two");
}

TEST(LanguageTableTest, LongLineArrivesInPieces) {
  ui::MutiLanSupport table;
  std::string line = "LONG=" + std::string(4090, 'x') + "TAIL=rest";  // 5004 bytes
  ASSERT_TRUE(table.LoadStringTable(WriteTable(line + "\n")));
  EXPECT_EQ(table.GetStringById(L"LONG"), std::wstring(4090, L'x'));
  EXPECT_EQ(table.GetStringById(L"TAIL"), L"rest");
}

TEST(LanguageTableTest, MissingFileLeavesTableEmpty) {
  ui::MutiLanSupport table;
  ASSERT_TRUE(table.LoadStringTable(WriteTable("A=b\n")));
  EXPECT_FALSE(table.LoadStringTable(L"Z:\\no\\such\\gdstrings.ini"));
  EXPECT_EQ(table.GetStringById(L"A"), L"");
}

TEST(LanguageTableTest, ShippedTableHasToolkitIds) {
  ui_test::EnsureToolkit();
  EXPECT_EQ(ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_UI_CANCEL"), L"取消");
}

// The program names the language folder before the toolkit starts; without
// one the Chinese table is read.
TEST(LanguageTableTest, LanguageFolderSetByTheProgram) {
  ui_test::EnsureToolkit();
  const std::wstring program = ui::GlobalResources::GetExecutableDirectory();
  const std::wstring theme = ui::GlobalResources::GetResourcePath();
  EXPECT_EQ(ui::GlobalResources::GetLanguagePath(), program + L"lang\\zh_CN\\");
  ui::MutiLanSupport* table = ui::MutiLanSupport::GetInstance();

  ui::GlobalResources::SetLanguagePath(program + L"lang\\en_US");
  EXPECT_EQ(ui::GlobalResources::GetLanguagePath(), program + L"lang\\en_US\\");
  ui::GlobalResources::Startup(theme, nullptr);
  EXPECT_EQ(table->GetStringById(L"STRID_UI_CANCEL"), L"Cancel");
  EXPECT_EQ(table->GetStringById(L"STRID_LOGIN_BUTTON"), L"Sign in");

  ui::GlobalResources::SetLanguagePath(L"");
  ui::GlobalResources::Startup(theme, nullptr);
  EXPECT_EQ(table->GetStringById(L"STRID_UI_CANCEL"), L"取消");
}

// Ids of a table file and their texts, in file order.
std::vector<std::pair<std::wstring, std::wstring>> ReadEntries(const std::wstring& path) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return entries;
  char buffer[4096];
  while (fgets(buffer, sizeof(buffer), file)) {
    std::wstring line;
    ui::StringUtil::UTF8ToUTF16(buffer, line);
    size_t equals = line.find(L'=');
    if (line.empty() || line[0] == L';' || equals == std::wstring::npos) continue;
    entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  fclose(file);
  return entries;
}

// The printf conversions of a text, in order ("%s%d" for "%s has %d").
std::wstring Conversions(const std::wstring& text) {
  std::wstring result;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == L'%') result += text.substr(i++, 2);
  }
  return result;
}

// Every text of the Chinese table has an English twin that takes the same
// arguments, so that an English run formats the same values.
TEST(LanguageTableTest, EnglishTableTwinsEveryChineseText) {
  const std::wstring lang = ui::GlobalResources::GetExecutableDirectory() + L"lang\\";
  auto chinese = ReadEntries(lang + L"zh_CN\\gdstrings.ini");
  ASSERT_FALSE(chinese.empty());
  ui::MutiLanSupport english;
  ASSERT_TRUE(english.LoadStringTable(lang + L"en_US\\gdstrings.ini"));
  for (const auto& entry : chinese) {
    std::wstring text = english.GetStringById(entry.first);
    EXPECT_FALSE(text.empty()) << "no English text for " << std::string(entry.first.begin(), entry.first.end());
    EXPECT_EQ(Conversions(text), Conversions(entry.second))
        << std::string(entry.first.begin(), entry.first.end());
  }
}

// An id stands once in each table: a second entry would silently give one
// of the two texts to every caller of the other.
TEST(LanguageTableTest, EveryIdStandsOnce) {
  const std::wstring lang = ui::GlobalResources::GetExecutableDirectory() + L"lang\\";
  for (const wchar_t* table : {L"zh_CN", L"en_US"}) {
    std::set<std::wstring> seen;
    for (const auto& entry : ReadEntries(lang + table + L"\\gdstrings.ini")) {
      EXPECT_TRUE(seen.insert(entry.first).second)
          << "twice in " << std::string(table, table + 5) << ": " << std::string(entry.first.begin(), entry.first.end());
    }
    EXPECT_FALSE(seen.empty());
  }
}

// Runs of U+FFFD shortened to one: how many replacement characters an
// ill-formed sequence gives is the system converter's choice.
std::wstring OneReplacementPerRun(const std::wstring& text) {
  std::wstring result;
  for (wchar_t c : text) {
    if (c == 0xFFFD && !result.empty() && result.back() == 0xFFFD) continue;
    result.push_back(c);
  }
  return result;
}

struct Utf8Case {
  const char* name;
  const char* utf8;
  bool converted;
  const wchar_t* expected;  // with one U+FFFD per ill-formed run
};

const Utf8Case kUtf8Cases[] = {
    {"well_formed", "A\xE4\xB8\xAD", true, L"A\x4E2D"},
    {"four_bytes", "\xF0\x9F\x98\x80!", true, L"\xD83D\xDE00!"},
    {"empty", "", false, L""},
    {"null", nullptr, false, L""},
    {"stray_byte", "caf\xE9 au lait", true, L"caf\xFFFD au lait"},
    {"invalid_byte", "A\xFF" "B", true, L"A\xFFFD" L"B"},
    {"overlong_nul", "\xC0\x80", true, L"\xFFFD"},
    {"truncated_at_end", "ok\xE4\xB8", true, L"ok\xFFFD"},
    {"encoded_surrogate", "x\xED\xA0\x80y", true, L"x\xFFFD" L"y"},
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8ToUtf16Test : public testing::TestWithParam<Utf8Case> {};

// Ill-formed input becomes replacement characters and the call succeeds;
// only an empty text gives false.
TEST_P(Utf8ToUtf16Test, ReplacesIllFormedSequences) {
  const Utf8Case& c = GetParam();
  std::wstring wide = L"stale";
  EXPECT_EQ(ui::StringUtil::UTF8ToUTF16(c.utf8, wide), c.converted);
  EXPECT_EQ(OneReplacementPerRun(wide), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8ToUtf16Test, testing::ValuesIn(kUtf8Cases),
                         [](const testing::TestParamInfo<Utf8Case>& info) {
                           return std::string(info.param.name);
                         });

// One bad byte keeps the rest of a language-table line, a name and a label.
TEST(Utf8ToUtf16Test, BadByteKeepsTableLineNameAndLabel) {
  ui::MutiLanSupport table;
  ASSERT_TRUE(table.LoadStringTable(WriteTable("BAD=caf\xE9\nGOOD=fine\n")));
  EXPECT_EQ(table.GetStringById(L"BAD"), L"caf\xFFFD");
  EXPECT_EQ(table.GetStringById(L"GOOD"), L"fine");
  ui::Label label;
  label.SetUTF8Name("name\xFF");
  EXPECT_EQ(label.GetName(), L"name\xFFFD");
  label.SetUTF8Text("text\xFF");
  EXPECT_EQ(label.GetText(), L"text\xFFFD");
}

TEST(StringUtilTest, Utf16ToUtf8) {
  std::string narrow = "stale";
  EXPECT_TRUE(ui::StringUtil::UTF16ToUTF8(L"A\x4E2D", narrow));
  EXPECT_EQ(narrow, "A\xE4\xB8\xAD");
  EXPECT_FALSE(ui::StringUtil::UTF16ToUTF8(std::wstring(L"a\xD83D"), narrow));
  EXPECT_TRUE(narrow.empty());
}

TEST(StringUtilTest, Helpers) {
  std::wstring backslashes = L"a\\b\\c\\";
  EXPECT_EQ(ui::StringUtil::ReplaceAll(L"\\", L"\\\\", backslashes), 3);
  EXPECT_EQ(backslashes, L"a\\\\b\\\\c\\\\");
  std::wstring a4 = L"aaaa";
  EXPECT_EQ(ui::StringUtil::ReplaceAll(L"aa", L"a", a4), 2);
  EXPECT_EQ(a4, L"aa");
  std::wstring same = L"x";
  EXPECT_EQ(ui::StringUtil::ReplaceAll(L"", L"y", same), 0);
  EXPECT_EQ(ui::StringUtil::NormalizePath(L"C:/dir//file"), L"C:\\dir\\file");
  EXPECT_EQ(ui::StringUtil::NormalizePath(L"\\\\\\\\x"), L"\\\\x");
  EXPECT_EQ(ui::StringUtil::ToLower(L"AbZ\u00C9\u0416"), L"abz\u00C9\u0416");
  std::list<std::wstring> parts = ui::StringUtil::Split(L";;a;;b;", L";");
  EXPECT_EQ(parts, std::list<std::wstring>({L"a", L"b"}));
  EXPECT_TRUE(ui::StringUtil::Split(L"", L";").empty());
  // Splits may nest: the splitter keeps no state between calls.
  std::list<std::wstring> outer = ui::StringUtil::Split(L"a,b c,d", L" ");
  std::list<std::wstring> inner = ui::StringUtil::Split(outer.front(), L",");
  EXPECT_EQ(ui::StringUtil::Split(outer.back(), L","), std::list<std::wstring>({L"c", L"d"}));
  EXPECT_EQ(inner, std::list<std::wstring>({L"a", L"b"}));
}

}  // namespace

// Texts of the table are filled by position, never handed to printf.
TEST(StringUtilTest, FillByPosition) {
  const struct {
    const wchar_t* text;
    std::vector<std::wstring> values;
    const wchar_t* filled;
  } cases[] = {
      {L"Whiteboard(%d/%d)", {L"2", L"5"}, L"Whiteboard(2/5)"},
      {L"上传中 %.1lf%%", {L"12.5"}, L"上传中 12.5%"},
      {L"0%%", {}, L"0%"},
      {L"欢迎%s进入房间", {L"%s%n%d"}, L"欢迎%s%n%d进入房间"},  // values are never formats
      {L"%s and %s", {L"one"}, L"one and "},                   // a missing value is dropped
      {L"%lld seconds", {L"30"}, L"30 seconds"},
      {L"100% sure", {L"x"}, L"100% sure"},  // not a placeholder
      {L"ends with %", {}, L"ends with %"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.filled, ui::StringUtil::FillByPosition(c.text, c.values)) << c.text;
}
