/*
 * Keeps a log of the calls made to a test double and the answers the test has set up, and runs the
 * test's work on a separate thread. Exports add to the log through Record and look up answers by
 * function name; the test reads the log by index. One lock guards the log and the answers, and the
 * worker has its own, so work running there may record calls. The thread starts on demand, and
 * StopWorker drains its queue and joins it.
 */
#include "sdk/test/double/recorder.h"

#include <windows.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace sdk_double {

namespace {

struct Call {
  std::string name;
  std::vector<std::string> args;
  // Raw addresses as the caller passed them; the log neither owns them nor keeps their targets
  // alive.
  const void* callback;
  const void* user_data;
};

std::mutex g_lock;
std::vector<Call> g_calls;
std::map<std::string, std::string> g_returns;

typedef void(__cdecl* WorkFn)(void* arg);

// One worker thread, so that fired callbacks keep their order.
class Worker {
 public:
  void Post(WorkFn work, void* arg) {
    std::unique_lock<std::mutex> guard(lock_);
    // The thread starts with the first item and again after a Stop, so stopping_ has to be cleared
    // here.
    if (!thread_.joinable()) {
      stopping_ = false;
      thread_ = std::thread([this] { Run(); });
    }
    queue_.push_back({work, arg});
    wake_.notify_all();
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    // An empty queue is not enough: the item being run has already been popped, and busy_ stands
    // for it.
    idle_.wait(guard, [this] { return queue_.empty() && !busy_; });
  }

  DWORD ThreadId() {
    std::unique_lock<std::mutex> guard(lock_);
    return thread_id_;
  }

  void Stop() {
    {
      std::unique_lock<std::mutex> guard(lock_);
      if (!thread_.joinable())
        return;
      stopping_ = true;
      wake_.notify_all();
    }
    // Joined with the lock released, since Run needs it to drain the queue and leave.
    thread_.join();
    thread_ = std::thread();
  }

 private:
  struct Item {
    WorkFn work;
    void* arg;
  };

  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    thread_id_ = ::GetCurrentThreadId();
    for (;;) {
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      // Queued items win over stopping: with two left when Stop is called, both run before the
      // loop ends.
      if (queue_.empty())
        break;  // stopping and nothing left
      Item item = queue_.front();
      queue_.pop_front();
      busy_ = true;
      // The work runs without the lock, so it may post further items or ask for the thread id.
      guard.unlock();
      item.work(item.arg);
      guard.lock();
      busy_ = false;
      idle_.notify_all();
    }
    idle_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Item> queue_;
  std::thread thread_;
  DWORD thread_id_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
};

Worker& TheWorker() {
  // Never destroyed, because destroying a std::thread that is still joinable ends the process.
  static Worker* worker = new Worker;
  return *worker;
}

}  // namespace

std::string Text(const char* text) {
  return text ? std::string(text) : std::string("(null)");
}

std::string Number(int64_t number) {
  return std::to_string(number);
}

std::string Real(double number) {
  char buffer[64];
  // %g keeps six significant digits: 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
  snprintf(buffer, sizeof(buffer), "%g", number);
  return buffer;
}

void Record(const char* name, std::vector<std::string> args, const void* callback,
            const void* user_data) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back({name, std::move(args), callback, user_data});
}

char* ReturnText(const char* name) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = g_returns.find(name);
  if (found == g_returns.end())
    return nullptr;
  // The copy comes from malloc and belongs to the caller, who gives it back to this library to be
  // freed.
  return _strdup(found->second.c_str());
}

bool ReturnBool(const char* name, bool fallback) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = g_returns.find(name);
  if (found == g_returns.end())
    return fallback;
  return found->second == "1";
}

void StopWorker() {
  TheWorker().Stop();
}

}  // namespace sdk_double

using namespace sdk_double;

// The test's side of the double.
DOUBLE_EXPORT void double_reset() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.clear();
  g_returns.clear();
}

DOUBLE_EXPORT int double_call_count() {
  std::lock_guard<std::mutex> guard(g_lock);
  return static_cast<int>(g_calls.size());
}

// The pointer leads into the log, so the caller must copy the text before another call is recorded
// or the log is reset. An index out of range makes at() throw.
DOUBLE_EXPORT const char* double_call_name(int index) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_calls.at(index).name.c_str();
}

DOUBLE_EXPORT int double_call_arg_count(int index) {
  std::lock_guard<std::mutex> guard(g_lock);
  return static_cast<int>(g_calls.at(index).args.size());
}

DOUBLE_EXPORT const char* double_call_arg(int index, int arg) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_calls.at(index).args.at(arg).c_str();
}

DOUBLE_EXPORT const void* double_call_callback(int index) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_calls.at(index).callback;
}

DOUBLE_EXPORT const void* double_call_user_data(int index) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_calls.at(index).user_data;
}

// "1" makes a boolean function answer true; any text is what a text
// function returns.
DOUBLE_EXPORT void double_set_return(const char* name, const char* value) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_returns[name] = value;
}

DOUBLE_EXPORT void double_run_on_worker(WorkFn work, void* arg) {
  TheWorker().Post(work, arg);
}

DOUBLE_EXPORT void double_wait_worker_idle() {
  TheWorker().WaitIdle();
}

DOUBLE_EXPORT unsigned long double_worker_thread_id() {
  // The id is written once the thread runs, and waiting until the queue is done guarantees that;
  // if no work was ever posted it is 0.
  TheWorker().WaitIdle();
  return TheWorker().ThreadId();
}
