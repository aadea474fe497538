// The web server's threads and the connections waiting for one of them. A
// connection is queued only while fewer than max_waiting wait; beyond that it
// goes to |overflow| at once, on the accepting thread (which closes it), or
// without an overflow handler is handed back to the server, which closes it
// at once: a flood of connections that never finish cannot grow the queue
// without bound.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace localcloud {

class WebTaskQueue : public httplib::TaskQueue {
 public:
  using Overflow = std::function<void(std::function<void()> job)>;

  // |waiting|, when given, follows the number of connections waiting (others
  // read it to tell whether the server is contended).
  WebTaskQueue(size_t threads, size_t max_waiting, Overflow overflow,
               std::shared_ptr<std::atomic<size_t>> waiting = nullptr);
  ~WebTaskQueue() override;

  bool enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void Work();

  const size_t max_waiting_;
  const Overflow overflow_;
  const std::shared_ptr<std::atomic<size_t>> waiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace localcloud
