// One operating-system thread running the object's Run.
#ifndef BASE_FRAMEWORK_THREAD_H_
#define BASE_FRAMEWORK_THREAD_H_

#include <windows.h>

namespace vbase {

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual ~Thread();

  // Starts the thread; true when a thread handle was obtained.
  bool Create();
  // Joins the thread and releases its handle.
  void Close();

  // Tells an attached debugger the name of a thread.
  static void SetThreadName(DWORD thread_id, const char* name);
  // The Windows thread priority for a priority of this class (1 lowest ..
  // 4 time-critical); returns false for 0 or below, which leaves the
  // system default alone.
  static bool MapThreadPriority(int priority, int* windows_priority);

  DWORD thread_id() const { return thread_id_; }
  HANDLE thread_handle() const { return thread_handle_; }
  int priority() const { return priority_; }
  // Takes effect at the next Create.
  void set_priority(int priority) { priority_ = priority; }

 protected:
  // The thread's body.
  virtual void Run() {}

  void set_thread_id(DWORD thread_id) { thread_id_ = thread_id; }
  // Waits for the thread to end (terminating it when the wait fails), closes
  // the handle and clears handle and id.
  void JoinAndCloseHandle();

 private:
  static unsigned __stdcall ThreadEntry(void* param);

  DWORD thread_id_ = 0;
  HANDLE thread_handle_ = nullptr;
  int priority_ = 0;
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_THREAD_H_
