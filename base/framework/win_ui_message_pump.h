// The UI thread's pump: pumps the thread's window messages and wakes through
// a hidden message-only window, so tasks keep running while a modal loop of
// the operating system (a message box, a menu, a window being dragged) owns
// the thread.
#ifndef BASE_FRAMEWORK_WIN_UI_MESSAGE_PUMP_H_
#define BASE_FRAMEWORK_WIN_UI_MESSAGE_PUMP_H_

#include <windows.h>

#include <string>

#include "base/framework/observer_list.h"
#include "base/framework/win_message_pump.h"

namespace vbase {

class WinUIMessagePump : public WinMessagePump {
 public:
  class UIObserver {
   public:
    virtual ~UIObserver() = default;
    virtual void PreProcessMessage(const MSG& message) = 0;
    virtual void PostProcessMessage(const MSG& message) = 0;
  };

  // The wake-up message posted to the hidden window.
  static const UINT kWakeMessage = WM_USER + 1;
  // Code handed to CallMsgFilterW so message hooks can consume a message.
  static const int kMessageFilterCode = 0x5001;
  // The system timer that backs delayed work in modal loops fires no sooner.
  static const int kMinTimerDelayMs = 10;

  WinUIMessagePump();
  ~WinUIMessagePump() override;

  void ScheduleWork() override;
  void ScheduleDelayedWork(const TimeTicks& delayed_work_time) override;

  void AddObserver(UIObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(UIObserver* observer) { observers_.RemoveObserver(observer); }

  HWND message_hwnd() const { return message_hwnd_; }

  // The delay the backing timer is set to for a wait of |delay_ms| (which is
  // -1 for none): never below the minimum, never above the timer's maximum.
  static UINT TimerDelayFor(int delay_ms);
  // For tests: the times the backing timer was set so far.
  int backing_timer_sets() const { return timer_sets_; }

 protected:
  void DoRunLoop() override;
  virtual void WillProcessMessage(const MSG& message);
  virtual void DidProcessMessage(const MSG& message);

 private:
  static LRESULT CALLBACK WndProcThunk(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void HandleWorkMessage();
  void HandleTimerMessage();
  void InitMessageWnd();
  void WaitForWork();
  bool ProcessNextWindowsMessage();
  bool ProcessMessageHelper(const MSG& message);
  bool ProcessPumpReplacementMessage();
  UINT_PTR timer_id() const { return reinterpret_cast<UINT_PTR>(this); }
  // Sets the backing timer for the earliest delayed work, unless the one
  // set already fires about then.
  void ArmBackingTimer();
  // Kills the backing timer when it is set: each kill is a call into the
  // system (a round trip to Wine's server), and the loop would make one
  // after every task.
  void KillBackingTimer();

  std::wstring class_name_;
  HWND message_hwnd_ = nullptr;
  ObserverList<UIObserver> observers_;
  // The pump's own thread only: whether the backing timer is set, its
  // interval and when it fires next.
  bool timer_set_ = false;
  // The last wake-up of the wait has found no message yet.
  bool woke_without_message_ = false;
  UINT timer_interval_ms_ = 0;
  TimeTicks timer_due_;
  int timer_sets_ = 0;
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_WIN_UI_MESSAGE_PUMP_H_
