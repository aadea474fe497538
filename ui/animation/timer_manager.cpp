#include "ui/animation/timer_manager.h"

#include <mmsystem.h>

#include <algorithm>

namespace ui {

namespace {

const wchar_t kWindowClassName[] = L"UI_ANIMATION_TIMERMANAGER_H_";
const UINT kMinPeriodMs = 16;

// Earlier due times go to the front of the heap.
bool DueLater(const LONGLONG& a, const LONGLONG& b) { return a > b; }

}  // namespace

TimerManager* TimerManager::GetInstance() {
  static TimerManager* instance = new TimerManager();
  return instance;
}

TimerManager::TimerManager() {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  frequency_ = frequency.QuadPart;

  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &TimerManager::WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWindowClassName;
  ::RegisterClassExW(&window_class);
  window_ = ::CreateWindowW(kWindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                            nullptr);
}

LRESULT CALLBACK TimerManager::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kPollMessage) {
    TimerManager* self = GetInstance();
    // Cleared first: a tick during the poll wakes the thread once more.
    ::InterlockedExchange(&self->poll_posted_, 0);
    self->Poll();
    return 1;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

void CALLBACK TimerManager::OnMultimediaTimer(UINT id, UINT message, DWORD_PTR user,
                                              DWORD_PTR dw1, DWORD_PTR dw2) {
  // Runs on the system's timer thread: only wakes the UI thread, and only
  // when no wake-up waits for it yet. A UI thread slower than the period
  // would otherwise find a growing backlog of them queued ahead of the
  // paints and input posted after them (due times are read from the clock,
  // so a merged tick loses nothing).
  auto* self = reinterpret_cast<TimerManager*>(user);
  ::InterlockedIncrement(&self->ticks_);
  if (::InterlockedExchange(&self->poll_posted_, 1) != 0) return;
  if (!::PostMessageW(self->window_, kPollMessage, 0, 0)) ::InterlockedExchange(&self->poll_posted_, 0);
}

LONGLONG TimerManager::Now() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart;
}

bool TimerManager::AddTimer(const std::weak_ptr<vbase::WeakFlag>& flag,
                            const TimerCallback& callback, UINT interval_ms, int repeat) {
  Entry entry;
  entry.callback = callback;
  // At least one tick, so that a repeating entry cannot run twice in one poll.
  entry.interval = std::max<LONGLONG>(1, frequency_ * interval_ms / 1000);
  entry.due_time = Now() + entry.interval;
  entry.flag = flag;
  entry.repeat = repeat;
  const LONGLONG due_time = entry.due_time;
  Push(std::move(entry));
  // The timer already wakes the thread in time unless this is due sooner.
  if (timer_id_ == 0 || (!min_period_mode_ && due_time < wake_time_)) ArmFor(Now());
  return true;
}

void TimerManager::Push(Entry entry) {
  queue_.push_back(std::move(entry));
  std::push_heap(queue_.begin(), queue_.end(),
                 [](const Entry& a, const Entry& b) { return DueLater(a.due_time, b.due_time); });
}

TimerManager::Entry TimerManager::PopFront() {
  std::pop_heap(queue_.begin(), queue_.end(),
                [](const Entry& a, const Entry& b) { return DueLater(a.due_time, b.due_time); });
  Entry entry = std::move(queue_.back());
  queue_.pop_back();
  return entry;
}

void TimerManager::Poll() {
  const LONGLONG now = Now();
  while (!queue_.empty()) {
    const Entry& front = queue_.front();
    if (front.due_time > now) break;
    Entry entry = PopFront();
    if (entry.flag.expired()) continue;
    entry.callback();
    bool again = false;
    if (entry.repeat == -1) {
      again = true;
    } else if (entry.repeat > 0) {
      --entry.repeat;
      again = entry.repeat >= 1;
    }
    // The callback may have cancelled its own timer.
    if (again && !entry.flag.expired()) {
      entry.due_time = now + entry.interval;
      Push(std::move(entry));
    }
  }
  ArmFor(Now());
}

void TimerManager::ArmFor(LONGLONG now) {
  if (queue_.empty()) {
    KillTimer();
    return;
  }
  const LONGLONG remaining = queue_.front().due_time - now;
  const LONGLONG frame = frequency_ * kMinPeriodMs / 1000;
  if (remaining <= frame) {
    // Something animates: a tick each frame.
    if (!(min_period_mode_ && timer_id_ != 0)) StartPeriodic(kMinPeriodMs, true);
    return;
  }
  // Nothing is due within a frame (a caret's blink, a delay): one wake-up
  // when the earliest is due, the periodic timer only a fallback should
  // that wake-up be lost (its post refused by a full queue).
  const UINT period = static_cast<UINT>(remaining * 1000 / frequency_ + 2);
  StartPeriodic(period, false);
  wake_time_ = now + frequency_ * period / 1000;
}

void TimerManager::StartPeriodic(UINT period_ms, bool min_period) {
  KillTimer();
  timer_id_ = ::timeSetEvent(period_ms, 1, &TimerManager::OnMultimediaTimer,
                             reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
  timer_period_ = period_ms;
  min_period_mode_ = min_period;
}

void TimerManager::KillTimer() {
  if (timer_id_ != 0) ::timeKillEvent(timer_id_);
  timer_id_ = 0;
}

}  // namespace ui
