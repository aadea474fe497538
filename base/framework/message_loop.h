// A thread's queue of tasks. Any thread may post; the owning thread runs the
// tasks one at a time, at once, after a delay, or (non-nestable tasks) only
// at the outermost run level. The loop never waits by itself: its pump calls
// DoWork, DoDelayedWork and DoIdleWork and sleeps when all three report
// nothing to do. Other threads reach a loop through its MessageLoopProxy.
#ifndef BASE_FRAMEWORK_MESSAGE_LOOP_H_
#define BASE_FRAMEWORK_MESSAGE_LOOP_H_

#include <stdint.h>

#include <memory>
#include <queue>
#include <vector>

#include "base/callback/closure.h"
#include "base/framework/message_pump.h"
#include "base/framework/observer_list.h"
#include "base/synchronization/lock.h"
#include "base/time/time.h"

namespace vbase {

class MessageLoopProxy;

// Loop kinds, as framework threads choose them.
enum MessageLoopType {
  kDefaultMessageLoop = 0,
  kUIMessageLoop = 1,
  kIOMessageLoop = 2,
  kCustomMessageLoop = 3,
};

struct PendingTask {
  PendingTask(const StdClosure& task, TimeTicks delayed_run_time, bool nestable);
  PendingTask(StdClosure&& task, TimeTicks delayed_run_time, bool nestable);

  // Heap order: |this| < |other| when |other| comes first (an earlier run
  // time, or the same run time and a lower sequence number), so the top of
  // a std::priority_queue is the task to run next.
  bool operator<(const PendingTask& other) const;

  void Run() const {
    if (task)
      task();
  }

  TimeTicks delayed_run_time;  // zero: run as soon as possible
  int sequence_num = 0;        // set when the task enters the delayed heap
  bool nestable;
  StdClosure task;
};

class MessageLoop : public MessagePump::Delegate {
 public:
  class TaskObserver {
   public:
    virtual ~TaskObserver() = default;
    virtual void PreProcessTask() = 0;
    virtual void PostProcessTask() = 0;
  };

  class DestructionObserver {
   public:
    virtual ~DestructionObserver() = default;
    virtual void WillDestroyCurrentMessageLoop() = 0;
  };

  // Constructed on the thread that will run it; becomes that thread's
  // current loop.
  MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;
  ~MessageLoop() override;

  // The calling thread's loop, or null.
  static MessageLoop* current();

  // Thread-safe. Delayed tasks get the tick clock's now plus the delay as run
  // time, also for a zero or negative delay.
  void PostTask(const StdClosure& task);
  void PostDelayedTask(const StdClosure& task, TimeDelta delay);
  void PostNonNestableTask(const StdClosure& task);
  void PostNonNestableDelayedTask(const StdClosure& task, TimeDelta delay);

  // Runs until the pump quits; may nest (a window message handler that
  // enters a run of its own, outside any task).
  void Run();
  // Ends the current run once no immediate, due delayed or deferred work is
  // left; delayed tasks not yet due do not hold it back.
  void QuitWhenIdle();

  int type() const { return type_; }
  std::shared_ptr<MessageLoopProxy> message_loop_proxy() const { return proxy_; }
  MessagePump* pump() const { return pump_.get(); }

  void AddTaskObserver(TaskObserver* observer) { task_observers_.AddObserver(observer); }
  void RemoveTaskObserver(TaskObserver* observer) { task_observers_.RemoveObserver(observer); }
  void AddDestructionObserver(DestructionObserver* observer) {
    destruction_observers_.AddObserver(observer);
  }
  void RemoveDestructionObserver(DestructionObserver* observer) {
    destruction_observers_.RemoveObserver(observer);
  }

 protected:
  struct RunState {
    int run_depth;
    bool quit_when_idle;
  };

  MessageLoop(int type, std::shared_ptr<MessagePump> pump);

  // MessagePump::Delegate
  bool DoWork() override;
  bool DoDelayedWork(TimeTicks* next_delayed_work_time) override;
  bool DoIdleWork() override;

  virtual void AddToIncomingQueue(PendingTask&& task);

 private:
  typedef std::queue<PendingTask> TaskQueue;
  typedef std::priority_queue<PendingTask> DelayedTaskQueue;

  void RunTask(const PendingTask& task);
  // Runs |task| now when nesting allows it, else defers it; true when it ran.
  bool DeferOrRunPendingTask(PendingTask&& task);
  void AddToDelayedWorkQueue(PendingTask&& task);
  void ReloadWorkQueue();
  // Destroys every queued task unrun; true when the delayed heap held any.
  bool DeletePendingTasks();

  int type_;
  RunState* state_ = nullptr;
  std::shared_ptr<MessagePump> pump_;
  bool nestable_tasks_allowed_ = true;

  Lock incoming_queue_lock_;
  TaskQueue incoming_queue_;  // the only queue other threads touch
  TaskQueue work_queue_;
  TaskQueue deferred_non_nestable_work_queue_;
  DelayedTaskQueue delayed_work_queue_;
  int next_sequence_num_ = 0;
  TimeTicks recent_time_;

  ObserverList<TaskObserver> task_observers_;
  ObserverList<DestructionObserver> destruction_observers_;

  std::shared_ptr<MessageLoopProxy> proxy_;
};

// The UI thread's loop, pumped by WinUIMessagePump.
class UIMessageLoop : public MessageLoop {
 public:
  UIMessageLoop();
};

// A loop pumped by WinIOMessagePump (an I/O completion port).
class IOMessageLoop : public MessageLoop {
 public:
  IOMessageLoop();
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_MESSAGE_LOOP_H_
