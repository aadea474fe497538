// Common part of the Windows pumps (UI and I/O): nested run states, the
// have-work flag that keeps one wake-up in flight, and the wait time-out.
#ifndef BASE_FRAMEWORK_WIN_MESSAGE_PUMP_H_
#define BASE_FRAMEWORK_WIN_MESSAGE_PUMP_H_

#include <windows.h>

#include "base/framework/message_pump.h"

namespace vbase {

class WinMessagePump : public MessagePump {
 public:
  struct RunState {
    int run_depth;
    bool should_quit;
    Delegate* delegate;
  };

  WinMessagePump() = default;

  void Run(Delegate* delegate) override;
  void Quit() override;

 protected:
  virtual void DoRunLoop() = 0;

  // Milliseconds until the delayed work is due, rounded up so delayed tasks
  // never wake early; 0 when already due, -1 (infinite) when there is none.
  int GetCurrentDelay() const;

  TimeTicks delayed_work_time_;
  // 1 while a wake-up (message or completion packet) is in flight; changed
  // only by interlocked exchange.
  volatile LONG have_work_ = 0;
  RunState* state_ = nullptr;
};

// Converts a remaining time into a wait in milliseconds, rounded up; 0 when
// it has already passed. Shared by the pumps that wait with a time-out.
int DelayToMilliseconds(TimeDelta remaining);

}  // namespace vbase

#endif  // BASE_FRAMEWORK_WIN_MESSAGE_PUMP_H_
