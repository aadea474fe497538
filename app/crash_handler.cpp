/*
 * Writes a minidump when an exception goes unhandled and, unless this could loop, starts the
 * program again with the dump's path. OnUnhandledException picks the folder, names the file,
 * writes the dump and then asks ShouldRelaunchAfterCrash. Its decisions rest on globals that
 * start-up code sets beforehand through the setters here. The handler runs inside a process that
 * has already failed, so additions to it should stay small.
 */
#include "app/crash_handler.h"

#include <dbghelp.h>
#include <shlobj.h>

#include "app/command_line.h"
#include "base/file/file_util.h"
#include "base/util/string_printf.h"

namespace {

// Read by the crash handler on whichever thread crashed.
volatile LONG g_started_after_crash = 0;
volatile LONG g_startup_finished = 0;
std::wstring g_dump_folder;

// MiniDumpScanMemory makes the dump writer mark modules that stack memory points to with
// ModuleReferencedByMemory, the flag MiniDumpFilterCallback tests. Dropping it would break that
// filter.
const MINIDUMP_TYPE kDumpType =
    static_cast<MINIDUMP_TYPE>(MiniDumpScanMemory | MiniDumpWithIndirectlyReferencedMemory);

BOOL CALLBACK MiniDumpFilterCallback(PVOID param, const PMINIDUMP_CALLBACK_INPUT input,
                                     PMINIDUMP_CALLBACK_OUTPUT output) {
  if (!input || !output)
    return FALSE;
  switch (input->CallbackType) {
    case ModuleCallback:
      // Modules only referenced by name stay out of the dump.
      if (!(output->ModuleWriteFlags & ModuleReferencedByMemory))
        output->ModuleWriteFlags &= ~ModuleWriteModule;
      return TRUE;
    case ThreadCallback:
    case ThreadExCallback:
    case IncludeThreadCallback:
    case IncludeModuleCallback:
      return TRUE;
    // FALSE declines the callback kinds not listed above.
    default:
      return FALSE;
  }
}

// The system's local application-data folder followed by "Velmora\VEL\",
// for a crash before the SDK can name the local data folder.
std::wstring FallbackDumpFolder() {
  wchar_t base[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, base)))
    return std::wstring();
  // The system returns the base path without a trailing separator, hence the leading one here.
  std::wstring folder = std::wstring(base) + L"\\Velmora\\VEL\\";
  vbase::CreateDirectoryRecursively(folder.c_str());
  return folder;
}

}  // namespace

void InstallCrashHandler() { ::SetUnhandledExceptionFilter(&OnUnhandledException); }

void SetStartedAfterCrash(bool started_after_crash) {
  ::InterlockedExchange(&g_started_after_crash, started_after_crash ? 1 : 0);
}

void MarkStartupFinished() { ::InterlockedExchange(&g_startup_finished, 1); }

void SetCrashDumpFolder(const std::wstring& folder) {
  // The folder is created now, so that a later crash can open its file there; an empty name is
  // stored too and selects the fallback.
  if (!folder.empty())
    vbase::CreateDirectoryRecursively(folder.c_str());
  g_dump_folder = folder;
}

// A normal start relaunches at once. A start after a crash gives false until MarkStartupFinished
// has run, and true from then on.
bool ShouldRelaunchAfterCrash() { return !g_started_after_crash || g_startup_finished; }

std::wstring MakeDumpFileName(const vbase::Time& time) {
  vbase::Time::TimeStruct local = time.ToLocalTimeStruct();
  // Zero padding keeps the width fixed, so month 3 and hour 7 appear as 03 and 07 and the names
  // sort by local time.
  return vbase::StringPrintf(L"%04d%02d%02d_%02d%02d%02d.dmp", local.year_, local.month_,
                             local.day_of_month_, local.hour_, local.minute_, local.second_);
}

bool WriteMiniDump(EXCEPTION_POINTERS* exception_pointers, const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  MINIDUMP_EXCEPTION_INFORMATION dump_exception = {};
  // Names the calling thread as the faulting one, so a call with exception pointers must come from
  // the thread that raised the exception.
  dump_exception.ThreadId = ::GetCurrentThreadId();
  dump_exception.ExceptionPointers = exception_pointers;
  dump_exception.ClientPointers = FALSE;
  MINIDUMP_CALLBACK_INFORMATION callback_info = {};
  callback_info.CallbackRoutine = &MiniDumpFilterCallback;
  callback_info.CallbackParam = nullptr;
  // Null exception pointers still produce a dump, just without an exception record.
  BOOL written = ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file,
                                     kDumpType, exception_pointers ? &dump_exception : nullptr,
                                     nullptr, &callback_info);
  ::CloseHandle(file);
  return written != FALSE;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception_pointers) {
  std::wstring folder = g_dump_folder.empty() ? FallbackDumpFolder() : g_dump_folder;
  // The name is made once, because the relaunched program must be given the same path that the
  // dump was written to.
  std::wstring dump_path = folder + MakeDumpFileName(vbase::Time::Now());
  WriteMiniDump(exception_pointers, dump_path);
  if (ShouldRelaunchAfterCrash()) {
    // The path may hold blanks, which a switch value cannot: it travels
    // escaped.
    RestartApplication(FormatSwitchPiece(kSwitchAppCrash, EscapeSwitchValue(dump_path)));
  }
  // Ends the process without handing the exception on to the system's default crash handling.
  return EXCEPTION_EXECUTE_HANDLER;
}
