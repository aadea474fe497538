/*
 * Runs the client from start to exit on the calling thread. Crash handling and the switches are
 * set up first, then OLE, the SDK and the UI loop. A relaunch is decided after the SDK has been
 * cleaned up.
 */
#include "app/client_main.h"

#include <windows.h>
#include <ole2.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/crash_handler.h"
#include "app/main_thread.h"
#include "app/sdk_startup.h"
#include "base/framework/exit_callback_stack.h"
#include "base/framework/message_loop.h"
#include "base/log/log.h"

namespace {

void RunApplication() {
  InitSdk();
  // Has to follow InitSdk, since an empty path leaves the crash handler on its fallback folder.
  SetCrashDumpFolder(GetLocalDataPath());
  {
    // The inner scope destroys the main thread object before CleanupSdk runs.
    MainThread main_thread;
    main_thread.RunOnCurrentThreadWithLoop(vbase::kUIMessageLoop);
  }
  VLOG_APP(L"exit ui loop");
  CleanupSdk();
  VLOG_APP(L"app exit");
  // Read after the loop because LogOff sets it at run time.
  if (!GetCommandLineValue(kSwitchRestart).empty()) {
    const bool relaunched = RestartApplication(BuildRestartParameters());
    VLOG_APP(L"relaunch {0}") << (relaunched ? L"started" : L"failed");
  }
}

}  // namespace

int RunClient(const wchar_t* command_line) {
  vbase::ExitCallbackStack exit_callbacks;
  setlocale(LC_ALL, "chs");
  srand(static_cast<unsigned>(time(nullptr)));
  InstallCrashHandler();
  ParseCommandLine(command_line ? command_line : L"");
  SetStartedAfterCrash(!GetCommandLineValue(kSwitchAppCrash).empty());

  if (SUCCEEDED(::OleInitialize(nullptr))) {
    RunApplication();
    ::OleUninitialize();
  }
  // The exit-callback stack runs its closures as it goes.
  return 0;
}
