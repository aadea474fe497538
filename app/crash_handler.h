// The process-wide crash handler: on an unhandled exception it writes a
// minidump "yyyymmdd_hhmmss.dmp" into the local data folder and starts the
// program again with "/AppCrash <dump path>", which shows the crash prompt.
//
// A program that was itself started after a crash and crashes again before
// its start-up has finished (its first window is not up yet) writes the
// dump but does not start again, so a crash on the way up cannot relaunch
// the program without end.
#ifndef APP_CRASH_HANDLER_H_
#define APP_CRASH_HANDLER_H_

#include <windows.h>

#include <string>

#include "base/time/time.h"

// Installs OnUnhandledException as the unhandled-exception filter.
void InstallCrashHandler();
// The program was started by the crash handler (the AppCrash switch).
void SetStartedAfterCrash(bool started_after_crash);
// Start-up has finished: a later crash may relaunch again.
void MarkStartupFinished();
// The folder the dumps are written to; set once the SDK can name the local
// data folder (before that, the system's local application-data folder
// followed by "Velmora\VEL\" is used).
void SetCrashDumpFolder(const std::wstring& folder);

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception_pointers);

// "%04d%02d%02d_%02d%02d%02d.dmp" of the local time |time|.
std::wstring MakeDumpFileName(const vbase::Time& time);
// Writes a minidump of the current process into |path|; false when the file
// cannot be created or the dump fails.
bool WriteMiniDump(EXCEPTION_POINTERS* exception_pointers, const std::wstring& path);
// Whether the crash handler relaunches the program now.
bool ShouldRelaunchAfterCrash();

#endif  // APP_CRASH_HANDLER_H_
