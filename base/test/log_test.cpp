/*
 * Logs through the VLOG macros into a file in a temporary directory and reads the raw bytes back
 * to check line format, level threshold, trimming and escaping. The log is one object shared by
 * the whole process, so the fixture gives it a path and level before a test and resets both
 * afterwards. No test flushes or closes the log before reading, so a statement must have reached
 * the file once it is complete.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/test/temp_dir_test_util.h"

namespace {

using vbase_test::ReadRawFile;
using vbase_test::ScopedTempDir;
using vbase_test::WriteRawFile;

// Points the process's log at a fresh file for one test, and away again.
class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Path(L"log.txt");
    LogFile::GetInstance()->SetLogFile(path_);
    // Lets APP, ERR and WAR lines through and drops PRO lines.
    LogFile::GetInstance()->SetLogLevel(LV_APP);
  }
  void TearDown() override {
    // Done before dir_ is destroyed, so the log no longer points into a directory that is going
    // away.
    LogFile::GetInstance()->SetLogFile(L"");
    LogFile::GetInstance()->SetLogLevel(0);
  }

  ScopedTempDir dir_;
  std::wstring path_;
};

// The time prefix changes from run to run: match its shape, the rest byte
// for byte.
void ExpectLine(const std::string& line, const std::string& after_time) {
  // Static because building a regex is costly and this runs for several lines. What follows the
  // match begins with the space before the file name.
  static const std::regex time_prefix(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(line, match, time_prefix)) << line;
  EXPECT_EQ(after_time, line.substr(match.length()));
}

TEST_F(LogTest, LinesCarryTimeFileLineLevelAndText) {
  // The expected line numbers count from here, so the four statements below must stay on
  // consecutive lines. The dropped PRO line still takes up a number, which is why the warning is
  // expected at line + 3.
  const int line = __LINE__ + 1;
  VLOG_APP(L"a{0}b{1}c") << std::wstring(L"x") << std::string("y");
  VLOG_ERR(L"count {0} of {1}") << int64_t(-5) << std::string("\xE5\xBC\xA0");
  VLOG_PRO(L"above the threshold: dropped");
  VLOG_WAR(L"no placeholders");
  const std::string file = ReadRawFile(path_);
  ASSERT_EQ("\xEF\xBB\xBF", file.substr(0, 3)) << "a new log starts with the byte-order mark";
  std::string rest = file.substr(3);
  const std::string prefix = " log_test.cpp:";
  std::vector<std::string> lines;
  // Keeps the line break in the piece it ends. Text left over after the loop would be a line
  // without its ending.
  for (size_t end; (end = rest.find("\r\n")) != std::string::npos; rest.erase(0, end + 2)) {
    lines.push_back(rest.substr(0, end + 2));
  }
  EXPECT_TRUE(rest.empty());
  ASSERT_EQ(3u, lines.size());
  ExpectLine(lines[0], prefix + std::to_string(line) + " LV_APP] axbyc\r\n");
  ExpectLine(lines[1], prefix + std::to_string(line + 1) + " LV_ERR] count -5 of \xE5\xBC\xA0\r\n");
  ExpectLine(lines[2], prefix + std::to_string(line + 3) + " LV_WAR] no placeholders\r\n");
  EXPECT_EQ(std::string::npos, file.find("\xEF\xBB\xBF", 3)) << "only the first line gets the mark";
}

#ifdef NDEBUG
// Misuse is caught by assertions in debug builds; release builds drop the
// argument that finds no placeholder.
TEST_F(LogTest, PlaceholdersAreFilledInOrderOnly) {
  // Arguments fill {0}, {1} and so on from left to right. In the first case x fills {0}, and y
  // then finds no {1} after that point, though one stands before it. In the second y looks for {1}
  // and the other {0} stays.
  struct Case {
    const wchar_t* format;
    const char* text;
  } const cases[] = {{L"{1} {0}", "{1} x"}, {L"{0} {0}", "x {0}"}};
  for (const Case& c : cases) {
    // Built without the macro so that the format can come from the table.
    LogStatement(__FILE__, 1).With(LV_APP, c.format) << std::string("x") << std::string("y");
  }
  const std::string file = ReadRawFile(path_);
  EXPECT_NE(std::string::npos, file.find("LV_APP] {1} x\r\n"));
  EXPECT_NE(std::string::npos, file.find("LV_APP] x {0}\r\n"));
}
#endif

TEST_F(LogTest, NothingIsWrittenWithoutAPath) {
  LogFile::GetInstance()->SetLogFile(L"");
  VLOG_ERR(L"lost");
  // Also shows that setting a path in SetUp does not create the file by itself.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path_.c_str()));
}

TEST_F(LogTest, TrimKeepsTheLast2MiB) {
  // 2097152 is 2 MiB. The sizes cover well above, exactly at, one byte over and far below the
  // limit; 2097153 bytes lose just their first byte.
  struct Case {
    size_t size;
    size_t kept;
  } const cases[] = {{5 * 1024 * 1024, 2097152}, {2097152, 2097152}, {2097153, 2097152}, {100, 100}};
  for (const Case& c : cases) {
    std::string content(c.size, '\0');
    // i * 31 alone repeats every 256 bytes. The slow second term breaks that cycle, so a tail
    // taken from the wrong offset does not match.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + i / 4093);
    WriteRawFile(path_, content);
    LogFile::GetInstance()->TrimToLimit();
    const std::string trimmed = ReadRawFile(path_);
    EXPECT_EQ(c.kept, trimmed.size()) << c.size;
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data. The cut is
    // made at an exact byte, not at a line start.
    EXPECT_TRUE(trimmed == content.substr(content.size() - c.kept)) << c.size;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path_ + L".old").c_str()));
  }
}

// Text from the network is logged escaped: it can neither start a line of
// its own nor come out looking like another text.
TEST_F(LogTest, TextArgumentsCannotForgeALineOrChangeTheName) {
  // Valid printable text passes unchanged, while line breaks, controls and invalid units become
  // escapes. Backslashes are doubled, so a typed backslash and n cannot be mistaken for an escaped
  // line break.
  struct Case {
    const char* name;
    std::string utf8;     // streamed as UTF-8 when not empty ...
    std::wstring utf16;   // ... and as UTF-16 when not empty
    const char* logged;   // what lands between "name=" and the line end
  } const cases[] = {
      {"Plain", "ann", L"ann", "ann"},
      {"Chinese", "\xE5\xBC\xA0\xE4\xB8\x89", L"\u5F20\u4E09", "\xE5\xBC\xA0\xE4\xB8\x89"},
      {"Emoji", "\xF0\x9F\x98\x80", L"\U0001F600", "\xF0\x9F\x98\x80"},
      {"ForgedLine", "ann\r\n[2026-01-01 00:00:00 login.cpp:1 LV_ERR] teacher01",
       L"ann\r\n[2026-01-01 00:00:00 login.cpp:1 LV_ERR] teacher01",
       "ann\\r\\n[2026-01-01 00:00:00 login.cpp:1 LV_ERR] teacher01"},
      {"Nul", std::string("ad\0min", 6), std::wstring(L"ad\0min", 6), "ad\\0min"},
      {"Controls", "a\tb\x1B[2Jc\x7F", L"a\tb\x1B[2Jc\x7F", "a\\tb\\x1B[2Jc\\x7F"},
      {"BackslashIsDoubled", "a\\nb", L"a\\nb", "a\\\\nb"},
      {"InvalidUtf8KeepsItsBytes", "bad\xFF\xC0\xAFname\xE5\xBC", L"", "bad\\xFF\\xC0\\xAFname\\xE5\\xBC"},
      {"EncodedSurrogate", "\xED\xA0\x80x", L"", "\\xED\\xA0\\x80x"},
      {"LoneSurrogate", "", std::wstring(L"a") + wchar_t(0xD800) + L"b", "a\\uD800b"},
      {"LineSeparatorsAndOverrides", "a\xE2\x80\xA8" "b\xC2\x85" "c\xE2\x80\xAE" "d",
       L"a\u2028b\u0085c\u202Ed", "a\\u2028b\\u0085c\\u202Ed"},
  };
  for (const Case& c : cases) {
    if (!c.utf8.empty())
      VLOG_APP(L"name={0}|") << c.utf8;
    if (!c.utf16.empty())
      VLOG_APP(L"name={0}|") << c.utf16;
  }
  const std::string file = ReadRawFile(path_);
  std::vector<std::string> logged;
  for (size_t start = 0, end; (end = file.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = file.substr(start, end - start);
    // A raw line break in an argument would leave a piece without this marker or without the
    // closing bar, and one of the two assertions would fail.
    const size_t name = line.find("] name=");
    ASSERT_NE(std::string::npos, name) << "a line of its own: " << line;
    ASSERT_EQ('|', line.back()) << line;
    // Cuts off the 7 characters of "] name=" and the closing bar. For "] name=ann|" the size is 11
    // and name is 0, which leaves 11 - 8 = 3 characters, "ann".
    logged.push_back(line.substr(name + 7, line.size() - name - 8));
  }
  size_t next = 0;
  for (const Case& c : cases) {
    // Cases with one empty form logged a single line. Lines are matched in the order written,
    // UTF-8 before UTF-16.
    const int forms = (c.utf8.empty() ? 0 : 1) + (c.utf16.empty() ? 0 : 1);
    for (int form = 0; form < forms; ++form) {
      ASSERT_LT(next, logged.size());
      EXPECT_EQ(c.logged, logged[next]) << c.name << (form ? " (UTF-16)" : "");
      ++next;
    }
  }
  // Catches surplus lines, which the loop above would not look at.
  EXPECT_EQ(next, logged.size());
}

}  // namespace
