/*
 * Keeps one process-wide, lock-guarded map from ids to threads it does not own, and looks up a
 * thread's loop proxy by id.
 */
#include "base/framework/thread_map.h"

#include "base/framework/framework_thread.h"
#include "base/framework/message_loop_proxy.h"

namespace vbase {

ThreadMap* ThreadMap::GetInstance() {
  static ThreadMap instance;
  return &instance;
}

bool ThreadMap::AddThread(int identifier, FrameworkThread* thread) {
  ScopedLock lock(lock_);
  auto inserted = threads_.insert(std::make_pair(identifier, thread));
  // insert leaves an existing entry alone, so a taken id succeeds only for the thread already
  // holding it.
  return inserted.second || inserted.first->second == thread;
}

void ThreadMap::RemoveThread(int identifier) {
  ScopedLock lock(lock_);
  threads_.erase(identifier);
}

std::shared_ptr<MessageLoopProxy> ThreadMap::GetMessageLoopProxy(int identifier) {
  ScopedLock lock(lock_);
  auto it = threads_.find(identifier);
  if (it == threads_.end())
    return std::shared_ptr<MessageLoopProxy>();
  MessageLoop* loop = it->second->message_loop();
  if (!loop)
    return std::shared_ptr<MessageLoopProxy>();
  return loop->message_loop_proxy();
}

}  // namespace vbase
