#include "base/framework/thread_manager.h"

#include "base/framework/framework_thread.h"
#include "base/framework/message_loop.h"
#include "base/framework/thread_map.h"

namespace vbase {

namespace {

// One run of a repeated task, then the re-post of the next one; |post|
// re-posts to the same thread (by id or to the current loop).
template <typename Repost>
void RunRepeatedStep(const WeakClosure& task, int times, const Repost& repost) {
  if (task.Expired())
    return;
  task();
  // The run may have destroyed the task's owner: then it was the last.
  if (task.Expired())
    return;
  if (times != ThreadManager::kRepeatForever) {
    --times;
    if (times == 0)
      return;
  }
  repost(times);
}

// A count of 0, or below -1, would otherwise turn into "forever" once
// decremented past 0: such a task runs no time at all.
bool IsValidRepeatCount(int times) { return times > 0 || times == ThreadManager::kRepeatForever; }

void RepeatOnThread(int identifier, const WeakClosure& task, TimeDelta delay, int times) {
  RunRepeatedStep(task, times, [identifier, &task, delay](int remaining) {
    ThreadManager::PostRepeatedTask(identifier, task, delay, remaining);
  });
}

void RepeatOnCurrentThread(const WeakClosure& task, TimeDelta delay, int times) {
  RunRepeatedStep(task, times, [&task, delay](int remaining) {
    ThreadManager::PostRepeatedTaskToCurrentThread(task, delay, remaining);
  });
}

}  // namespace

bool ThreadManager::RegisterThread(int self_identifier) {
  if (self_identifier < 0)
    return false;
  FrameworkThreadTlsData* tls = FrameworkThread::GetTlsData();
  if (!tls)
    return false;
  if (!ThreadMap::GetInstance()->AddThread(self_identifier, tls->self))
    return false;
  ++tls->managed;
  tls->managed_thread_id = self_identifier;
  return true;
}

bool ThreadManager::UnregisterThread() {
  FrameworkThreadTlsData* tls = FrameworkThread::GetTlsData();
  if (!tls || tls->managed <= 0)
    return false;
  if (--tls->managed == 0) {
    ThreadMap::GetInstance()->RemoveThread(tls->managed_thread_id);
    tls->managed_thread_id = -1;
  }
  return true;
}

std::shared_ptr<MessageLoopProxy> ThreadManager::GetMessageLoopProxy(int identifier) {
  return ThreadMap::GetInstance()->GetMessageLoopProxy(identifier);
}

bool ThreadManager::PostTask(int identifier, const StdClosure& task) {
  std::shared_ptr<MessageLoopProxy> proxy = GetMessageLoopProxy(identifier);
  if (!proxy)
    return false;
  proxy->PostTask(task);
  return true;
}

bool ThreadManager::PostDelayedTask(int identifier, const StdClosure& task, TimeDelta delay) {
  std::shared_ptr<MessageLoopProxy> proxy = GetMessageLoopProxy(identifier);
  if (!proxy)
    return false;
  proxy->PostDelayedTask(task, delay);
  return true;
}

void ThreadManager::PostRepeatedTask(int identifier, const WeakClosure& task, TimeDelta delay,
                                     int times) {
  if (!IsValidRepeatCount(times))
    return;
  PostDelayedTask(identifier, [identifier, task, delay, times]() {
    RepeatOnThread(identifier, task, delay, times);
  }, delay);
}

// Callers always run on a loop thread; without a loop the task is dropped.
bool ThreadManager::PostTaskToCurrentThread(const StdClosure& task) {
  MessageLoop* loop = MessageLoop::current();
  if (!loop)
    return false;
  loop->PostTask(task);
  return true;
}

bool ThreadManager::PostDelayedTaskToCurrentThread(const StdClosure& task, TimeDelta delay) {
  MessageLoop* loop = MessageLoop::current();
  if (!loop)
    return false;
  // Always through the delayed heap, also for a zero delay.
  loop->PostDelayedTask(task, delay);
  return true;
}

void ThreadManager::PostRepeatedTaskToCurrentThread(const WeakClosure& task, TimeDelta delay,
                                                    int times) {
  if (!IsValidRepeatCount(times))
    return;
  PostDelayedTaskToCurrentThread([task, delay, times]() {
    RepeatOnCurrentThread(task, delay, times);
  }, delay);
}

}  // namespace vbase
