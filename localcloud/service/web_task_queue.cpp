/*
 * Worker threads sleep on one condition variable and take jobs in arrival order from a deque,
 * which one mutex guards together with the stop flag. Shutdown sets the flag, wakes every worker
 * and joins them once the deque is drained. Jobs themselves run outside the lock.
 */
#include "localcloud/service/web_task_queue.h"

namespace localcloud {

WebTaskQueue::WebTaskQueue(size_t threads, size_t max_waiting, Overflow overflow)
    : max_waiting_(max_waiting), overflow_(std::move(overflow)) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WebTaskQueue::~WebTaskQueue() { shutdown(); }

bool WebTaskQueue::enqueue(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (jobs_.size() < max_waiting_) {
      jobs_.push_back(std::move(job));
      wake_.notify_one();
      return true;
    }
  }
  if (!overflow_) return false;
  // Called after the lock is released, so a slow handler holds up only the caller while the
  // workers go on taking jobs.
  overflow_(std::move(job));
  return true;
}

void WebTaskQueue::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) {
    // Joined threads are skipped, so the destructor may follow an explicit shutdown.
    if (thread.joinable()) thread.join();
  }
}

void WebTaskQueue::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Connections already waiting are still served (and closed) on the way out.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace localcloud
