/*
 * Starts a Windows thread on the object's Run and later joins it. Create passes the object itself
 * to ThreadEntry, so the object must stay alive until Run returns. Close, also called by the
 * destructor, blocks until then and resets handle and id.
 */
#include "base/framework/thread.h"

#include <process.h>

#include "base/framework/debugger_thread_name.h"

namespace vbase {

Thread::~Thread() { Close(); }

bool Thread::Create() {
  unsigned thread_id = 0;
  uintptr_t handle = ::_beginthreadex(nullptr, 0, ThreadEntry, this, 0, &thread_id);
  // The runtime returns 0 on failure, and 1 is no handle either.
  if (handle < 2) {
    thread_handle_ = nullptr;
    thread_id_ = 0;
    return false;
  }
  thread_handle_ = reinterpret_cast<HANDLE>(handle);
  thread_id_ = thread_id;
  int windows_priority = 0;
  // The thread is already running here, so Run may begin at the default priority. A failure to set
  // it does not change the result.
  if (MapThreadPriority(priority_, &windows_priority))
    ::SetThreadPriority(thread_handle_, windows_priority);
  return true;
}

bool Thread::MapThreadPriority(int priority, int* windows_priority) {
  switch (priority) {
    case 1:
      *windows_priority = THREAD_PRIORITY_LOWEST;
      return true;
    case 2:
      *windows_priority = THREAD_PRIORITY_BELOW_NORMAL;
      return true;
    case 3:
      *windows_priority = THREAD_PRIORITY_HIGHEST;
      return true;
    case 4:
      *windows_priority = THREAD_PRIORITY_TIME_CRITICAL;
      return true;
    default:
      // Values above 4 fall back to below normal, so 7 gives the same as 2; for 0 or -1 the output
      // stays unwritten.
      if (priority <= 0)
        return false;
      *windows_priority = THREAD_PRIORITY_BELOW_NORMAL;
      return true;
  }
}

void Thread::Close() { JoinAndCloseHandle(); }

void Thread::JoinAndCloseHandle() {
  // Makes a repeated Close harmless, such as an explicit one followed by the destructor's.
  if (!thread_handle_)
    return;
  if (::WaitForSingleObject(thread_handle_, INFINITE) == WAIT_FAILED)
    ::TerminateThread(thread_handle_, 0);
  ::CloseHandle(thread_handle_);
  thread_handle_ = nullptr;
  thread_id_ = 0;
}

void Thread::SetThreadName(DWORD thread_id, const char* name) {
  RaiseThreadNameException(thread_id, name);
}

unsigned __stdcall Thread::ThreadEntry(void* param) {
  static_cast<Thread*>(param)->Run();
  ::_endthreadex(0);
  return 0;
}

}  // namespace vbase
