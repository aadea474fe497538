// Short-lived worker threads of a library (connecting, signing in again,
// leaving a room). Clean-up waits for them so that no thread still runs the
// library's code after it is unloaded.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace localcloud {

class Workers {
 public:
  void Run(std::function<void()> task);
  // True when every started task has ended within the time-out.
  bool WaitIdle(int timeout_ms);

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace localcloud
