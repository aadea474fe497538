#include "localcloud/libs/common/workers.h"

#include <chrono>
#include "localcloud/libs/common/library_thread.h"

namespace localcloud {

void Workers::Run(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++running_;
  }
  const bool started = StartLibraryThread([this, task = std::move(task)] {
    task();
    std::lock_guard<std::mutex> lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
  });
  if (!started) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
  }
}

bool Workers::WaitIdle(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return running_ == 0; });
}

}  // namespace localcloud
