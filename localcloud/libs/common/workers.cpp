/*
 * Runs tasks on threads of their own and lets clean-up wait for them. The count running_ covers a
 * task from before its thread starts until it returns, while threads_ keeps the handles of threads
 * that may still be ending after that. WaitIdle waits for the first and then for the second, and
 * mutex_ guards both.
 */
#include "localcloud/libs/common/workers.h"

#include <algorithm>
#include <chrono>

#include "localcloud/libs/common/library_thread.h"

namespace localcloud {

Workers::~Workers() {
  for (HANDLE thread : threads_) CloseHandle(thread);
}

void Workers::Run(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the thread starts, so WaitIdle cannot see zero while a task is on its way.
    ++running_;
    ForgetEndedThreads();
  }
  HANDLE thread = nullptr;
  const bool started = StartLibraryThread(
      [this, task = std::move(task)] {
        task();
        std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0) idle_.notify_all();
      },
      &thread);
  std::lock_guard<std::mutex> lock(mutex_);
  if (started)
    threads_.push_back(thread);
  else if (--running_ == 0)
    idle_.notify_all();
}

bool Workers::WaitIdle(int timeout_ms) {
  // One deadline for both waits: of 5000 ms, tasks that take 2000 leave 3000 for the threads.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  std::vector<HANDLE> threads;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!idle_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return running_ == 0; }))
      return false;
    ForgetEndedThreads();
    // Own copies: a Run meanwhile may close the originals.
    for (HANDLE thread : threads_) {
      HANDLE copy = nullptr;
      if (DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        threads.push_back(copy);
    }
  }
  const bool ended = WaitThreadsEnded(threads, deadline);
  for (HANDLE thread : threads) CloseHandle(thread);
  return ended;
}

void Workers::ForgetEndedThreads() {
  auto ended = [](HANDLE thread) {
    // A time-out of 0 only asks and does not wait.
    if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) return false;
    CloseHandle(thread);
    return true;
  };
  threads_.erase(std::remove_if(threads_.begin(), threads_.end(), ended), threads_.end());
}

}  // namespace localcloud
