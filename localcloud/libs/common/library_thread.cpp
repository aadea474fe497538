/*
 * Starts threads that keep the library loaded while they run, and waits for such threads by their
 * handles. The starter takes the module reference before the thread exists and the thread gives it
 * back, so there is no gap in which the code could be unloaded. Both waits pass over the calling
 * thread, which would otherwise wait for itself.
 */
#include "localcloud/libs/common/library_thread.h"

#include <windows.h>

namespace localcloud {
namespace {

DWORD WINAPI ThreadMain(void* param) {
  HMODULE module = nullptr;
  {
    auto* task = static_cast<std::function<void()>*>(param);
    (*task)();
    delete task;  // everything the task captured goes before the module may
  }
  // Only looks the handle up; a counted lookup would add a reference that nobody gives back.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThreadMain), &module);
  FreeLibraryAndExitThread(module, 0);
  return 0;
}

}  // namespace

bool StartLibraryThread(std::function<void()> task, HANDLE* thread_out) {
  // The reference this thread will give back at its end.
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadMain), &module)) {
    return false;
  }
  auto* heap_task = new std::function<void()>(std::move(task));
  HANDLE thread = CreateThread(nullptr, 0, ThreadMain, heap_task, 0, nullptr);
  if (!thread) {
    delete heap_task;
    FreeLibrary(module);
    return false;
  }
  if (thread_out)
    *thread_out = thread;
  else
    CloseHandle(thread);
  return true;
}

bool WaitThreadsEnded(const std::vector<HANDLE>& threads, ULONGLONG deadline) {
  const DWORD self = GetCurrentThreadId();
  for (HANDLE thread : threads) {
    if (GetThreadId(thread) == self)
      continue;
    const ULONGLONG now = GetTickCount64();
    // What remains of one deadline shared by all: with 1000 ms to go, a first thread that takes
    // 700 leaves 300 for the second. Past the deadline the wait only polls.
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(thread, left) != WAIT_OBJECT_0)
      return false;
  }
  return true;
}

void JoinThreads(const std::vector<HANDLE>& threads) {
  const DWORD self = GetCurrentThreadId();
  for (HANDLE thread : threads) {
    if (GetThreadId(thread) != self) WaitForSingleObject(thread, INFINITE);
  }
}

}  // namespace localcloud
