// The waiting part of a thread's run: a pump asks its delegate (the thread's
// message loop) for work and sleeps when there is none.
#ifndef BASE_FRAMEWORK_MESSAGE_PUMP_H_
#define BASE_FRAMEWORK_MESSAGE_PUMP_H_

#include "base/time/time.h"

namespace vbase {

class MessagePump {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Runs at most one immediate task; true when one ran.
    virtual bool DoWork() = 0;
    // Runs at most one due delayed task; |next_delayed_work_time| receives
    // the run time of the next delayed task, or zero when there is none.
    virtual bool DoDelayedWork(TimeTicks* next_delayed_work_time) = 0;
    // Runs deferred work once nothing else is left; true when it did work.
    virtual bool DoIdleWork() = 0;
  };

  MessagePump() = default;
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;
  virtual ~MessagePump() = default;

  // Runs until Quit; runs of the Windows pumps may nest.
  virtual void Run(Delegate* delegate) = 0;
  virtual void Quit() = 0;
  // The only operation called from other threads: wakes the pump soon.
  virtual void ScheduleWork() = 0;
  // Called on the pump's own thread: records when delayed work is due.
  virtual void ScheduleDelayedWork(const TimeTicks& delayed_work_time) = 0;
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_MESSAGE_PUMP_H_
