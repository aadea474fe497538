#include "base/framework/win_message_pump.h"

#include <math.h>

namespace vbase {

int DelayToMilliseconds(TimeDelta remaining) {
  // Rounded up: waking a fraction of a millisecond early would find the
  // delayed task not yet due and cost another wait.
  double ms = ceil(remaining.ToInternalValue() / 1000.0);
  if (ms < 0)
    return 0;
  if (ms > 0x7FFFFFFF)
    return 0x7FFFFFFF;
  return static_cast<int>(ms);
}

void WinMessagePump::Run(Delegate* delegate) {
  RunState run_state;
  run_state.run_depth = state_ ? state_->run_depth + 1 : 1;
  run_state.should_quit = false;
  run_state.delegate = delegate;
  RunState* previous_state = state_;
  state_ = &run_state;
  DoRunLoop();
  state_ = previous_state;
}

void WinMessagePump::Quit() {
  if (state_)
    state_->should_quit = true;
}

int WinMessagePump::GetCurrentDelay() const {
  if (delayed_work_time_.is_null())
    return -1;
  return DelayToMilliseconds(delayed_work_time_ - TimeTicks::Now());
}

}  // namespace vbase
