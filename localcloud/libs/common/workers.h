// Short-lived worker threads of a library (connecting, signing in again,
// leaving a room). Clean-up waits for them so that no thread still runs the
// library's code after it is unloaded, nor is still ending when the process
// exits (a thread cut off while it ends can leave a lock that the exit
// needs held).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace localcloud {

class Workers {
 public:
  ~Workers();
  void Run(std::function<void()> task);
  // True when every started task has ended, and its thread with it, within
  // the time-out.
  bool WaitIdle(int timeout_ms);

 private:
  // Closes the handles of threads that have ended; under |mutex_|.
  void ForgetEndedThreads();

  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  std::vector<HANDLE> threads_;
};

}  // namespace localcloud
