/*
 * Alternates between running the delegate's work and sleeping on an event. Each pass tries delayed
 * work, then idle work if nothing ran, and sleeps only if that found nothing either. ScheduleWork
 * sets the event, which stays set until a wait consumes it, so a post arriving just before the
 * sleep is not lost.
 */
#include "base/framework/default_message_pump.h"

#include "base/framework/win_message_pump.h"

namespace vbase {

DefaultMessagePump::DefaultMessagePump()
    : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

DefaultMessagePump::~DefaultMessagePump() { ::CloseHandle(event_); }

void DefaultMessagePump::Run(Delegate* delegate) {
  bool did_work = delegate->DoWork();
  while (!should_quit_) {
    did_work |= delegate->DoDelayedWork(&delayed_work_time_);
    if (should_quit_)
      break;
    if (!did_work) {
      did_work = delegate->DoIdleWork();
      if (should_quit_)
        break;
    }
    if (!did_work) {
      if (delayed_work_time_.is_null()) {
        Wait();
      } else {
        TimeDelta remaining = delayed_work_time_ - TimeTicks::Now();
        if (remaining > TimeDelta())
          WaitTimeout(static_cast<DWORD>(DelayToMilliseconds(remaining)));
        else
          delayed_work_time_ = TimeTicks();  // due: the next DoDelayedWork runs it
      }
    }
    did_work = delegate->DoWork();
  }
  // Ready for a later Run.
  should_quit_ = false;
}

// Sets a flag without signalling the event, so it is meant for calls made from within Run's
// delegate, which checks the flag before it sleeps.
void DefaultMessagePump::Quit() { should_quit_ = true; }

void DefaultMessagePump::ScheduleWork() { ::SetEvent(event_); }

void DefaultMessagePump::ScheduleDelayedWork(const TimeTicks& delayed_work_time) {
  // Called on the pump's own thread, which computes its next wait from it.
  delayed_work_time_ = delayed_work_time;
}

void DefaultMessagePump::Wait() { ::WaitForSingleObject(event_, INFINITE); }

void DefaultMessagePump::WaitTimeout(DWORD milliseconds) {
  ::WaitForSingleObject(event_, milliseconds);
}

}  // namespace vbase
