// Threads that run a library's code. Each holds a reference on the library
// module while it runs and drops it as its very last act
// (FreeLibraryAndExitThread), so a caller that unloads the library while
// such a thread is still finishing never pulls the code from under it.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace localcloud {

// False when the thread could not be started (the task is then not run).
// With |thread|, the caller receives the thread's handle (and closes it),
// to wait for the thread to be wholly gone.
bool StartLibraryThread(std::function<void()> task, HANDLE* thread = nullptr);

// Waits until every thread of |threads| but the calling one has ended, at
// most until |deadline| (a GetTickCount64 value); true when they all have.
bool WaitThreadsEnded(const std::vector<HANDLE>& threads, ULONGLONG deadline);

// Waits, however long it takes, until every thread of |threads| but the
// calling one has ended: for an owner that frees what the threads use.
void JoinThreads(const std::vector<HANDLE>& threads);

}  // namespace localcloud
