// Cost of posting a closure to another thread and running it there: the
// thread registry (ThreadManager::PostTask to a framework thread) against a
// minimal queue of closures guarded by one lock and woken by one event, in
// the same process and run. Prints the median time per task of each and the
// median ratio over many rounds with its middle half (the spread).
//
//   burst:      one thread posts many tasks; the worker drains them.
//   round trip: post one task and wait until it has run, repeatedly (the
//               worker sleeps between tasks, so every post wakes it).
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include "base/framework/framework_thread.h"
#include "base/framework/thread_manager.h"
#include "base/time/time.h"

namespace {

const int kWorkerId = 2;
const int kBurstTasks = 5000;
const int kRoundTrips = 100;
// Many short rounds: under Wine every wake-up is a round trip to the wine
// server, whose latency varies with the machine's load. Each round runs
// both queues back to back (in alternating order) and yields one ratio; the
// median ratio and its spread over the rounds are what stay put from run to
// run, where the best or the mean of each queue alone does not.
const int kRounds = 61;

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

// The value at |fraction| (0..1) of the sorted values.
double Quantile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const double at = fraction * (values.size() - 1);
  const size_t low = static_cast<size_t>(at);
  const size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - low);
}

// One figure per round for each queue, and their ratio per round.
struct Series {
  std::vector<double> registry_ns;
  std::vector<double> minimal_ns;
  std::vector<double> ratio;
  void Add(double registry, double minimal) {
    registry_ns.push_back(registry);
    minimal_ns.push_back(minimal);
    ratio.push_back(registry / minimal);
  }
};

void Report(const char* name, const Series& series) {
  printf("%-11s ThreadManager %8.0f ns/task   minimal queue %8.0f ns/task   (medians)\n", name,
         Quantile(series.registry_ns, 0.5), Quantile(series.minimal_ns, 0.5));
  printf("%-11s ratio median %.2fx, middle half %.2fx..%.2fx (goal <= 2x)\n", "",
         Quantile(series.ratio, 0.5), Quantile(series.ratio, 0.25), Quantile(series.ratio, 0.75));
}

}  // namespace

int main() {
  // One processor for every thread of the run: where the scheduler puts the
  // worker relative to the posting thread (the same core, or another that
  // wakes for each task) would otherwise decide the burst figure, and it
  // changes from run to run.
  ::SetProcessAffinityMask(::GetCurrentProcess(), 1);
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

  // A first round warms both queues and the worker threads up.
  Burst(post_registry, kBurstTasks);
  Burst(post_minimal, kBurstTasks);
  Series burst, trip;
  for (int round = 0; round < kRounds; ++round) {
    // Back to back, so both see the same machine state; the order alternates
    // so that neither always runs second.
    const bool registry_first = round % 2 == 0;
    double registry = 0, minimal = 0;
    if (registry_first) registry = Burst(post_registry, kBurstTasks);
    minimal = Burst(post_minimal, kBurstTasks);
    if (!registry_first) registry = Burst(post_registry, kBurstTasks);
    burst.Add(registry, minimal);
    if (registry_first) registry = RoundTrip(post_registry, kRoundTrips);
    minimal = RoundTrip(post_minimal, kRoundTrips);
    if (!registry_first) registry = RoundTrip(post_registry, kRoundTrips);
    trip.Add(registry, minimal);
  }
  printf("cross-thread post-and-run, %d rounds\n", kRounds);
  Report("burst", burst);
  Report("round trip", trip);
  return 0;
}
