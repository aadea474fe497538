#ifndef UI_ANIMATION_TIMER_MANAGER_H_
#define UI_ANIMATION_TIMER_MANAGER_H_

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/callback/weak_callback.h"

namespace ui {

// The toolkit's single timer: a multimedia timer wakes a message-only window,
// so every callback runs on the UI thread in its message loop. It ticks each
// frame only while something is due within a frame; otherwise it wakes the
// thread once, when the earliest entry is due.
class TimerManager {
 public:
  typedef std::function<void()> TimerCallback;
  static const UINT kPollMessage = 0x2B0F;

  static TimerManager* GetInstance();

  // Runs |callback| after |interval_ms|, |repeat| times (-1: until the flag
  // expires). Resetting the owner of |flag| cancels the timer.
  bool AddTimer(const std::weak_ptr<vbase::WeakFlag>& flag, const TimerCallback& callback,
                UINT interval_ms, int repeat);
  void Poll();

  // For tests: pending entries and the multimedia timer state.
  size_t GetPendingCount() const { return queue_.size(); }
  bool HasMultimediaTimer() const { return timer_id_ != 0; }
  bool IsMinPeriodMode() const { return min_period_mode_; }
  UINT GetTimerPeriod() const { return timer_period_; }
  // The multimedia timer's ticks so far, merged or not.
  LONG GetTicks() const { return ticks_; }
  HWND GetWindow() const { return window_; }

 private:
  struct Entry {
    TimerCallback callback;
    LONGLONG interval = 0;
    LONGLONG due_time = 0;
    std::weak_ptr<vbase::WeakFlag> flag;
    int repeat = -1;
  };

  TimerManager();
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static void CALLBACK OnMultimediaTimer(UINT id, UINT message, DWORD_PTR user, DWORD_PTR dw1,
                                         DWORD_PTR dw2);
  static LONGLONG Now();
  void Push(Entry entry);
  Entry PopFront();
  // Sets the timer for the earliest entry: a tick each frame while one is
  // due within a frame, else a wake-up when it is due (none when empty).
  void ArmFor(LONGLONG now);
  void StartPeriodic(UINT period_ms, bool min_period);
  void KillTimer();

  std::vector<Entry> queue_;
  LONGLONG frequency_ = 0;
  bool min_period_mode_ = true;
  UINT timer_id_ = 0;
  UINT timer_period_ = 0;
  // When the timer set for a far entry wakes the thread (counter units).
  LONGLONG wake_time_ = 0;
  HWND window_ = nullptr;
  // Set by the timer thread while a wake-up is queued, cleared by its poll.
  volatile LONG poll_posted_ = 0;
  volatile LONG ticks_ = 0;
};

}  // namespace ui

#endif  // UI_ANIMATION_TIMER_MANAGER_H_
