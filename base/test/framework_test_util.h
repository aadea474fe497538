// Helpers shared by the thread and task tests.
#ifndef BASE_TEST_FRAMEWORK_TEST_UTIL_H_
#define BASE_TEST_FRAMEWORK_TEST_UTIL_H_

#include <windows.h>

#include <functional>
#include <string>

#include "base/framework/framework_thread.h"
#include "base/framework/message_loop.h"
#include "base/framework/thread_manager.h"

namespace vbase_test {

// A framework thread that registers |id| (when not negative) while it runs
// and calls optional hooks from Init and Cleanup.
class TestThread : public vbase::FrameworkThread {
 public:
  TestThread(const char* name, int id) : vbase::FrameworkThread(name), id_(id) {}
  ~TestThread() override { Stop(); }

  std::function<void()> on_init;
  std::function<void()> on_cleanup;
  bool registered() const { return registered_; }

 protected:
  void Init() override {
    if (id_ >= 0)
      registered_ = vbase::ThreadManager::RegisterThread(id_);
    if (on_init)
      on_init();
  }
  void Cleanup() override {
    if (on_cleanup)
      on_cleanup();
    if (registered_)
      vbase::ThreadManager::UnregisterThread();
  }

 private:
  int id_;
  bool registered_ = false;
};

// Runs |body| as the first task of a UI framework thread registered as
// thread 0 on the calling thread; returns once the loop has ended (the body
// or a later task calls QuitCurrentLoop).
inline void RunAsMainThread(const std::function<void()>& body, int loop_type = vbase::kUIMessageLoop) {
  TestThread main_thread("MainThread", 0);
  main_thread.on_init = [body]() { vbase::MessageLoop::current()->PostTask(body); };
  main_thread.RunOnCurrentThreadWithLoop(loop_type);
}

inline void QuitCurrentLoop() { vbase::MessageLoop::current()->QuitWhenIdle(); }

// A manual-reset event for handing results between threads.
class Event {
 public:
  Event() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { ::CloseHandle(handle_); }
  void Signal() { ::SetEvent(handle_); }
  // False on time-out; the time-out only guards against a hanging test.
  bool Wait(DWORD timeout_ms = 30000) { return ::WaitForSingleObject(handle_, timeout_ms) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_;
};

}  // namespace vbase_test

#endif  // BASE_TEST_FRAMEWORK_TEST_UTIL_H_
