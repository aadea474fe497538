/*
 * Start makes a stop event and a thread; the thread ticks on a schedule until Stop signals the
 * event, joins it and closes both handles. The wait between ticks is a wait on that event, so a
 * stop cuts it short.
 */
#include "localcloud/libs/media/frame_clock.h"

#include <mmsystem.h>

#include <chrono>

#include "localcloud/libs/common/library_thread.h"
#include "localcloud/libs/media/audio_thread_priority.h"

namespace localcloud::media {

namespace {
constexpr int kMaxLatePeriods = 10;
}  // namespace

bool FrameClock::Start(int period_ms, std::function<void()> tick) {
  if (thread_ || period_ms <= 0) return false;
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stop_) return false;
  // Set before the thread starts, since Run calls it without a lock.
  tick_ = std::move(tick);
  if (!StartLibraryThread([this, period_ms] { Run(period_ms); }, &thread_)) {
    CloseHandle(stop_);
    stop_ = nullptr;
    thread_ = nullptr;
    return false;
  }
  return true;
}

void FrameClock::Stop() {
  if (!thread_) return;
  SetEvent(stop_);
  // The tick may still be running: it uses what its owner frees next.
  JoinThreads({thread_});
  CloseHandle(thread_);
  CloseHandle(stop_);
  thread_ = nullptr;
  stop_ = nullptr;
}

void FrameClock::Run(int period_ms) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(period_ms);
  const HANDLE stop = stop_;
  const AudioThreadPriority priority;
  // Waits end to the millisecond, not to the scheduler's default tick.
  timeBeginPeriod(1);
  auto next = Clock::now() + period;
  for (;;) {
    const auto now = Clock::now();
    const auto wait = next > now ? std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() : 0;
    if (WaitForSingleObject(stop, static_cast<DWORD>(wait)) == WAIT_OBJECT_0) break;
    tick_();
    next += period;
    // A short delay is made up by ticks with a wait of zero. With a 20 ms period, being over 200
    // ms behind drops the missed ticks and starts the schedule afresh.
    if (Clock::now() - next > period * kMaxLatePeriods) next = Clock::now() + period;
  }
  timeEndPeriod(1);
}

}  // namespace localcloud::media
