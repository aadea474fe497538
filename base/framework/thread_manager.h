// Posting closures to threads by id. Framework threads register an id in
// their Init (RegisterThread) and give it up in Cleanup; any thread may then
// post to them by that id without holding a reference to the thread.
#ifndef BASE_FRAMEWORK_THREAD_MANAGER_H_
#define BASE_FRAMEWORK_THREAD_MANAGER_H_

#include <memory>
#include <utility>

#include "base/callback/closure.h"
#include "base/callback/weak_callback.h"
#include "base/framework/message_loop_proxy.h"
#include "base/time/time.h"

namespace vbase {

class ThreadManager {
 public:
  // The |times| of a repeated task that repeats until its owner or its
  // thread is gone.
  static const int kRepeatForever = -1;

  // Registers the calling framework thread under |self_identifier|. False
  // for a negative id, a thread that runs no framework thread and an id held
  // by another thread. Registering again under the same id counts.
  static bool RegisterThread(int self_identifier);
  // Undoes one registration of the calling thread.
  static bool UnregisterThread();

  // The proxy of the thread registered under |identifier|; empty when none.
  static std::shared_ptr<MessageLoopProxy> GetMessageLoopProxy(int identifier);

  // False, keeping nothing, when no thread is registered under the id.
  static bool PostTask(int identifier, const StdClosure& task);
  static bool PostDelayedTask(int identifier, const StdClosure& task, TimeDelta delay);
  // Runs |task| |times| times (or kRepeatForever), each run |delay| after the
  // previous one finished, the first |delay| after now. The chain ends when
  // the task's owner or the thread is gone. Other counts below 1 post nothing.
  static void PostRepeatedTask(int identifier, const WeakClosure& task, TimeDelta delay,
                               int times);
  // Runs |task| on the thread with the id, then |reply| with its result on
  // the calling thread, which must run a loop.
  template <typename Task, typename Reply>
  static bool PostTaskAndReply(int identifier, Task&& task, Reply&& reply) {
    std::shared_ptr<MessageLoopProxy> proxy = GetMessageLoopProxy(identifier);
    if (!proxy)
      return false;
    proxy->PostTaskAndReply(std::forward<Task>(task), std::forward<Reply>(reply));
    return true;
  }

  // The same on the calling thread's own loop, which must exist.
  static bool PostTaskToCurrentThread(const StdClosure& task);
  static bool PostDelayedTaskToCurrentThread(const StdClosure& task, TimeDelta delay);
  static void PostRepeatedTaskToCurrentThread(const WeakClosure& task, TimeDelta delay,
                                              int times);
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_THREAD_MANAGER_H_
