// The web server's threads and the connections waiting for one of them. A
// connection is queued only while fewer than max_waiting wait; beyond that it
// goes to |overflow| at once, on the accepting thread (which closes it), or
// without an overflow handler is handed back to the server, which closes it
// at once: a flood of connections that never finish cannot grow the queue
// without bound.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace localcloud {

class WebTaskQueue : public httplib::TaskQueue {
 public:
  using Overflow = std::function<void(std::function<void()> job)>;

  WebTaskQueue(size_t threads, size_t max_waiting, Overflow overflow);
  ~WebTaskQueue() override;

  bool enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void Work();

  const size_t max_waiting_;
  const Overflow overflow_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace localcloud
