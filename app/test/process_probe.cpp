// A small program that the shell's process tests start: it goes through
// the program's own crash handling or relaunch and writes down how it was
// started, so that a test can follow a chain of relaunches.
//
//   VEL_PROBE_DIR    folder for the record "launches.txt" and the dumps
//   VEL_PROBE_MODE   "crash": crash at once (relaunched: crash again)
//                    "restart": ask for a relaunch with Account and ExitWhy
#include <windows.h>

#include <stdio.h>

#include <string>

#include "app/command_line.h"
#include "app/crash_handler.h"
#include "base/util/unicode_conversion.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  ::GetEnvironmentVariableW(name, value, 1024);
  return value;
}

// One line per start: the raw command line.
void RecordLaunch(const std::wstring& folder, const std::wstring& command_line) {
  FILE* file = _wfopen((folder + L"launches.txt").c_str(), L"ab");
  if (!file)
    return;
  std::string line = vbase::UTF16ToUTF8(command_line) + "\n";
  fwrite(line.data(), 1, line.size(), file);
  fclose(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t* command_line, int) {
  InstallCrashHandler();
  ParseCommandLine(command_line);
  SetStartedAfterCrash(!GetCommandLineValue(kSwitchAppCrash).empty());

  const std::wstring folder = Environment(L"VEL_PROBE_DIR");
  const std::wstring mode = Environment(L"VEL_PROBE_MODE");
  SetCrashDumpFolder(folder);
  RecordLaunch(folder, command_line);

  if (mode == L"crash") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  } else if (mode == L"restart" && GetCommandLineValue(kSwitchAccount).empty()) {
    SetCommandLineValue(kSwitchRestart, L"true");
    SetCommandLineValue(kSwitchAccount, L"ann");
    SetCommandLineValue(kSwitchExitWhy, L"2");
    if (!GetCommandLineValue(kSwitchRestart).empty())
      RestartApplication(BuildRestartParameters());
  }
  return 0;
}
