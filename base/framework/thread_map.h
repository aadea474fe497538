// The registry behind ThreadManager: thread id -> running framework thread.
#ifndef BASE_FRAMEWORK_THREAD_MAP_H_
#define BASE_FRAMEWORK_THREAD_MAP_H_

#include <map>
#include <memory>

#include "base/synchronization/lock.h"

namespace vbase {

class FrameworkThread;
class MessageLoopProxy;

class ThreadMap {
 public:
  // Created on first use, destroyed at process exit.
  static ThreadMap* GetInstance();

  // False when another thread holds |identifier|.
  bool AddThread(int identifier, FrameworkThread* thread);
  void RemoveThread(int identifier);
  // The loop proxy of the thread under |identifier|; empty when there is
  // none or it has no loop. Never held while posting: callers post through
  // the copied reference.
  std::shared_ptr<MessageLoopProxy> GetMessageLoopProxy(int identifier);

 private:
  Lock lock_;
  std::map<int, FrameworkThread*> threads_;
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_THREAD_MAP_H_
