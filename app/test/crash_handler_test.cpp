/*
 * Checks the dump file's name and the relaunch rule within this process, then real crashes and
 * restarts in a probe program. RunProbeChain passes the probe its folder and mode through
 * environment variables and returns when the chain of programs has ended or its wait runs out.
 * Launches and Dumps then read what the chain left in the folder, so they come after it.
 */
#include "app/crash_handler.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "app/command_line.h"
#include "app/test/app_test_support.h"
#include "base/util/unicode_conversion.h"

namespace {

TEST(CrashHandlerTest, DumpNamesAreTheZeroPaddedLocalTime) {
  vbase::Time::TimeStruct local = {};
  local.year_ = 2026;
  local.month_ = 1;
  local.day_of_month_ = 2;
  local.hour_ = 3;
  local.minute_ = 4;
  local.second_ = 5;
  // The time is built from local fields and the name is made from local time, so the result does
  // not depend on the machine's time zone.
  std::wstring name = MakeDumpFileName(vbase::Time::FromLocalTimeStruct(local));
  EXPECT_EQ(L"20260102_030405.dmp", name);
  // Eight digits, an underscore and six digits make 15; the 4 taken off is ".dmp".
  EXPECT_EQ(15u, name.size() - 4);
}

struct RelaunchCase {
  bool started_after_crash;
  bool startup_finished;
  bool relaunches;
};

TEST(CrashHandlerTest, OnlyACrashOnTheWayUpAfterACrashStaysDown) {
  // Start-up once finished stays finished, so the cases run in this order.
  const RelaunchCase cases[] = {
      {false, false, true},
      {true, false, false},
      {true, true, true},
      {false, true, true},
  };
  // The expected rule is: relaunch unless this program was itself started after a crash and has
  // not finished starting up.
  for (const RelaunchCase& c : cases) {
    SetStartedAfterCrash(c.started_after_crash);
    if (c.startup_finished)
      MarkStartupFinished();
    EXPECT_EQ(c.relaunches, ShouldRelaunchAfterCrash())
        << c.started_after_crash << " " << c.startup_finished;
  }
}

// Starts the probe program in a job, so that the programs it relaunches are
// followed too, and waits until every one of them has ended.
class ProbeProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder whose name holds a blank, as user folders may.
    folder_ = temp_.path() + L"probe folder\\";
    ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
  }

  // The variables are set in this process because CreateProcessW gets no environment block, so the
  // probe inherits them.
  void RunProbeChain(const wchar_t* mode) {
    ::SetEnvironmentVariableW(L"VEL_PROBE_DIR", folder_.c_str());
    ::SetEnvironmentVariableW(L"VEL_PROBE_MODE", mode);
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(nullptr, job);
    // Quoted because the program's folder may contain blanks. CreateProcessW may write into its
    // command line, hence the mutable string.
    std::wstring command = L"\"" + app_test::ProgramFolder() + L"app_process_probe.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Started suspended so that it is in the job before it runs any code; otherwise it could
    // relaunch a program that the job does not follow.
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                 nullptr, nullptr, &startup, &process));
    ASSERT_TRUE(::AssignProcessToJobObject(job, process.hProcess));
    ::ResumeThread(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // The relaunched programs are in the job too; wait until none is left.
    for (int round = 0; round < 3000; ++round) {
      // Up to 3000 rounds of 20 milliseconds, about a minute, are allowed for the relaunched
      // programs.
      JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
      ASSERT_TRUE(::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info,
                                              sizeof(info), nullptr));
      // A program counts until it has ended and its child counts from its creation, so the number
      // does not drop to zero between the two.
      if (info.ActiveProcesses == 0)
        break;
      ::Sleep(20);
    }
    ::CloseHandle(job);
  }

  std::vector<std::wstring> Launches() {
    std::vector<std::wstring> lines;
    // One line stands for one start. A missing file gives no lines, which the callers' check for
    // two launches reports.
    std::istringstream record(app_test::ReadTextFile(folder_ + L"launches.txt"));
    std::string line;
    while (std::getline(record, line))
      lines.push_back(vbase::UTF8ToUTF16(line));
    return lines;
  }

  std::vector<std::wstring> Dumps() {
    std::vector<std::wstring> dumps;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder_ + L"*.dmp").c_str(), &data);
    // The search fails when nothing matches, which here means no dumps.
    if (find == INVALID_HANDLE_VALUE)
      return dumps;
    do {
      dumps.push_back(data.cFileName);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return dumps;
  }

  // Its destructor removes the probe folder too, as that lies inside it.
  app_test::TempFolder temp_;
  std::wstring folder_;
};

TEST_F(ProbeProcessTest, ACrashWritesADumpAndRelaunchesOnceWithAppCrash) {
  RunProbeChain(L"crash");
  std::vector<std::wstring> launches = Launches();
  // The relaunched program crashed on its way up too: no third start.
  ASSERT_EQ(2u, launches.size());
  // The first start had no arguments after the program's name.
  EXPECT_EQ(L"", launches[0]);

  ClearCommandLineValues();
  ParseCommandLine(launches[1]);
  // Parsing comes before unescaping, since an unescaped slash or blank would break the piece
  // apart.
  std::wstring dump_path = UnescapeSwitchValue(GetCommandLineValue(kSwitchAppCrash));
  // Position 0 means that the path starts with the probe's folder; the rest is then the bare file
  // name.
  ASSERT_EQ(0u, dump_path.find(folder_)) << dump_path;
  std::wstring name = dump_path.substr(folder_.size());
  EXPECT_TRUE(std::regex_match(vbase::UTF16ToUTF8(name), std::regex("\\d{8}_\\d{6}\\.dmp")))
      << name;
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(dump_path.c_str()));
  EXPECT_FALSE(Dumps().empty());
}

TEST_F(ProbeProcessTest, ARestartRelaunchesWithExactlyAccountAndExitWhy) {
  RunProbeChain(L"restart");
  std::vector<std::wstring> launches = Launches();
  ASSERT_EQ(2u, launches.size());
  std::wstring relaunch = launches[1];
  // Only leading blanks are dropped; the trailing one stays and is part of the exact comparison.
  while (!relaunch.empty() && relaunch.front() == L' ')
    relaunch.erase(relaunch.begin());
  EXPECT_EQ(L"/Account ann  /ExitWhy 2 ", relaunch);
}

}  // namespace
