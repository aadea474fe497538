// The language table's file syntax, escapes and fallbacks, and the string
// helpers it builds on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ui/core/global_resources.h"
#include "ui/test/test_util.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace {

std::wstring WriteTable(const std::string& bytes) {
  std::wstring path = ui::GlobalResources::GetExecutableDirectory() + L"ui_test_lang.ini";
  FILE* file = _wfopen(path.c_str(), L"wb");
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  return path;
}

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
