/*
 * Checks how a command line is split into switches, how values are escaped and how the parameters
 * for a restart are built. The switches live in a store that outlasts a single call, so tests that
 * read it clear it first. The last test joins builder and parser in a round trip.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

typedef std::map<std::wstring, std::wstring> Switches;

// The expected map is compared as a whole, so an extra switch fails the case just as a missing one
// does.
struct ParseCase {
  const wchar_t* command_line;
  Switches expected;
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {
 protected:
  void SetUp() override { ClearCommandLineValues(); }
};

TEST_P(ParseCommandLineTest, GivesTheSwitchesOfTwoWordPieces) {
  // A slash starts a piece, and a piece counts only when it is a key and one value. "//Account
  // ann/" splits into an empty piece, "Account    ann" and another empty piece, which leaves one
  // switch.
  ParseCommandLine(GetParam().command_line);
  EXPECT_EQ(GetParam().expected, GetCommandLineValues());
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{L" /Account ann  /ExitWhy 2 ", {{L"Account", L"ann"}, {L"ExitWhy", L"2"}}},
        // Runs of separators collapse and empty pieces vanish.
        ParseCase{L"//Account    ann/", {{L"Account", L"ann"}}},
        // A key alone or three words are ignored; the parse goes on.
        ParseCase{L"/Restart /a b c /ROLE TEACHER", {{L"ROLE", L"TEACHER"}}},
        // The later value of a key wins; keys differ by case.
        ParseCase{L"/Account a /account b /Account c", {{L"Account", L"c"}, {L"account", L"b"}}},
        // Quotes are ordinary characters.
        ParseCase{L"/QIRA_LANG \"enus\"", {{L"QIRA_LANG", L"\"enus\""}}},
        ParseCase{L"", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::to_string(info.index); });

TEST(CommandLineTest, ADumpPathWithBlanksSurvivesTheRelaunchSwitch) {
  // Unescaped, the blank would split the value into more words and the slash would start a new
  // piece. The percent sign before the slash checks that the escape character itself survives.
  const std::wstring dump = L"C:\\users\\John Doe\\AppData\\Local\\Velmora\\VEL\\100%/x.dmp";
  ClearCommandLineValues();
  ParseCommandLine(FormatSwitchPiece(kSwitchAppCrash, EscapeSwitchValue(dump)));
  EXPECT_EQ(dump, UnescapeSwitchValue(GetCommandLineValue(kSwitchAppCrash)));
}

TEST(CommandLineTest, UnescapingLeavesOtherPercentSignsAlone) {
  // "%x%" is not a hex pair and the final "%2" is too short for one, so both stay. The next line
  // shows that lower-case hex digits are accepted.
  EXPECT_EQ(L"50%x%2", UnescapeSwitchValue(L"50%x%2"));
  EXPECT_EQ(L"a/b", UnescapeSwitchValue(L"a%2fb"));
}

TEST(CommandLineTest, MissingAndRemovedSwitchesReadEmpty) {
  ClearCommandLineValues();
  EXPECT_EQ(L"", GetCommandLineValue(L"Account"));
  SetCommandLineValue(L"ExitWhy", L"2");
  // The return value is the number of entries removed: 1 the first time, then 0.
  EXPECT_EQ(1u, RemoveCommandLineValue(L"ExitWhy"));
  EXPECT_EQ(0u, RemoveCommandLineValue(L"ExitWhy"));
  EXPECT_EQ(L"", GetCommandLineValue(L"ExitWhy"));
}

// Every case sets Restart, and none expects it back.
struct RestartCase {
  Switches switches;
  const wchar_t* expected;
};

class RestartParametersTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartParametersTest, CarryOnlyAccountAndExitWhy) {
  ClearCommandLineValues();
  // Set directly rather than parsed, so that only the builder is under test.
  for (const auto& entry : GetParam().switches)
    SetCommandLineValue(entry.first, entry.second);
  EXPECT_EQ(GetParam().expected, BuildRestartParameters());
}

// Each carried switch is written as " /Key value " with a blank at both ends, which is why two
// blanks meet between Account and ExitWhy.
INSTANTIATE_TEST_SUITE_P(
    Switches, RestartParametersTest,
    ::testing::Values(
        RestartCase{{{L"Restart", L"true"}, {L"Account", L"ann"}, {L"ExitWhy", L"2"}},
                    L" /Account ann  /ExitWhy 2 "},
        RestartCase{{{L"Restart", L"true"}, {L"Account", L"ann"}}, L" /Account ann "},
        RestartCase{{{L"Restart", L"true"}, {L"QIRA_LANG", L"enus"}}, L""}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::to_string(info.index); });

TEST(CommandLineTest, RestartParametersParseBackToTheSameSwitches) {
  ClearCommandLineValues();
  SetCommandLineValue(kSwitchRestart, L"true");
  SetCommandLineValue(kSwitchAccount, L"ann");
  SetCommandLineValue(kSwitchExitWhy, L"415");
  std::wstring parameters = BuildRestartParameters();
  // Without this the values set above would still be there, and the comparison would pass without
  // any parsing.
  ClearCommandLineValues();
  ParseCommandLine(parameters);
  EXPECT_EQ((Switches{{L"Account", L"ann"}, {L"ExitWhy", L"415"}}), GetCommandLineValues());
}

}  // namespace
