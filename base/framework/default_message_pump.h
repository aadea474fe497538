// The pump of worker threads: an auto-reset event and a wait.
#ifndef BASE_FRAMEWORK_DEFAULT_MESSAGE_PUMP_H_
#define BASE_FRAMEWORK_DEFAULT_MESSAGE_PUMP_H_

#include <windows.h>

#include "base/framework/message_pump.h"

namespace vbase {

class DefaultMessagePump : public MessagePump {
 public:
  DefaultMessagePump();
  ~DefaultMessagePump() override;

  void Run(Delegate* delegate) override;
  void Quit() override;
  void ScheduleWork() override;
  void ScheduleDelayedWork(const TimeTicks& delayed_work_time) override;

 private:
  void Wait();
  void WaitTimeout(DWORD milliseconds);

  // Several signals before a wait collapse into one wake-up; the loop drains
  // all queued work after each one.
  HANDLE event_;
  bool should_quit_ = false;
  TimeTicks delayed_work_time_;
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_DEFAULT_MESSAGE_PUMP_H_
