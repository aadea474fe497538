// Cost of posting a closure to another thread and running it there: the
// thread registry (ThreadManager::PostTask to a framework thread) against a
// minimal queue of closures guarded by one lock and woken by one event, in
// the same process and run. Prints the time per task of each and the ratio.
//
//   burst:      one thread posts many tasks; the worker drains them.
//   round trip: post one task and wait until it has run, repeatedly (the
//               worker sleeps between tasks, so every post wakes it).
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "base/framework/framework_thread.h"
#include "base/framework/thread_manager.h"
#include "base/time/time.h"

namespace {

const int kWorkerId = 2;
const int kBurstTasks = 20000;
const int kRoundTrips = 300;
// Many short rounds, alternating: under Wine every wake-up is a round trip
// to the wine server, whose latency varies with the machine's load.
const int kRounds = 15;

// The reference: a deque of closures, one critical section (with the same
// spin count as the registry's locks, so that only the machinery differs),
// one auto-reset
// event signalled when a post finds the queue empty (under Wine every
// SetEvent is a round trip to the wine server, so signalling on each post
// would make the reference, not the registry, the slow one).
class MinimalQueue {
 public:
  MinimalQueue() {
    ::InitializeCriticalSectionAndSpinCount(&lock_, 2000);
    wake_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    thread_ = ::CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
  }
  ~MinimalQueue() {
    Post([this]() { quit_ = true; });
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
    ::CloseHandle(wake_);
    ::DeleteCriticalSection(&lock_);
  }

  void Post(const std::function<void()>& task) {
    ::EnterCriticalSection(&lock_);
    bool was_empty = queue_.empty();
    queue_.push_back(task);
    ::LeaveCriticalSection(&lock_);
    if (was_empty)
      ::SetEvent(wake_);
  }

 private:
  static DWORD WINAPI ThreadMain(void* param) {
    auto* self = static_cast<MinimalQueue*>(param);
    std::deque<std::function<void()>> work;
    while (!self->quit_) {
      ::WaitForSingleObject(self->wake_, INFINITE);
      ::EnterCriticalSection(&self->lock_);
      work.swap(self->queue_);
      ::LeaveCriticalSection(&self->lock_);
      for (auto& task : work)
        task();
      work.clear();
    }
    return 0;
  }

  CRITICAL_SECTION lock_;
  HANDLE wake_;
  HANDLE thread_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
};

class Worker : public vbase::FrameworkThread {
 public:
  Worker() : vbase::FrameworkThread("Global Misc Thread") {}
  ~Worker() override { Stop(); }

 protected:
  void Init() override { vbase::ThreadManager::RegisterThread(kWorkerId); }
  void Cleanup() override { vbase::ThreadManager::UnregisterThread(); }
};

double SecondsSince(LARGE_INTEGER start) {
  LARGE_INTEGER now, frequency;
  ::QueryPerformanceCounter(&now);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
}

// Nanoseconds per task of |tasks| tasks posted with |post|.
template <typename Post>
double Burst(const Post& post, int tasks) {
  HANDLE done = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  volatile long counter = 0;
  LARGE_INTEGER start;
  ::QueryPerformanceCounter(&start);
  for (int i = 0; i < tasks; ++i) {
    post([&counter, done, tasks]() {
      if (++counter == tasks)
        ::SetEvent(done);
    });
  }
  ::WaitForSingleObject(done, INFINITE);
  double seconds = SecondsSince(start);
  ::CloseHandle(done);
  return seconds * 1e9 / tasks;
}

template <typename Post>
double RoundTrip(const Post& post, int trips) {
  HANDLE done = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  LARGE_INTEGER start;
  ::QueryPerformanceCounter(&start);
  for (int i = 0; i < trips; ++i) {
    post([done]() { ::SetEvent(done); });
    ::WaitForSingleObject(done, INFINITE);
  }
  double seconds = SecondsSince(start);
  ::CloseHandle(done);
  return seconds * 1e9 / trips;
}

void Report(const char* name, double registry_ns, double minimal_ns) {
  printf("%-11s ThreadManager %8.0f ns/task   minimal queue %8.0f ns/task   ratio %.2fx (goal <= 2x)\n",
         name, registry_ns, minimal_ns, registry_ns / minimal_ns);
}

}  // namespace

int main() {
  Worker worker;
  if (!worker.Start()) {
    printf("could not start the worker thread\n");
    return 1;
  }
  MinimalQueue minimal;
  auto post_registry = [](const std::function<void()>& task) {
    vbase::ThreadManager::PostTask(kWorkerId, task);
  };
  auto post_minimal = [&minimal](const std::function<void()>& task) { minimal.Post(task); };

  // Best of several rounds, alternating, so both see the same machine state.
  double burst_registry = 1e300, burst_minimal = 1e300;
  double trip_registry = 1e300, trip_minimal = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    burst_registry = std::min(burst_registry, Burst(post_registry, kBurstTasks));
    burst_minimal = std::min(burst_minimal, Burst(post_minimal, kBurstTasks));
    trip_registry = std::min(trip_registry, RoundTrip(post_registry, kRoundTrips));
    trip_minimal = std::min(trip_minimal, RoundTrip(post_minimal, kRoundTrips));
  }
  printf("cross-thread post-and-run, best of %d rounds\n", kRounds);
  Report("burst", burst_registry, burst_minimal);
  Report("round trip", trip_registry, trip_minimal);
  return 0;
}
