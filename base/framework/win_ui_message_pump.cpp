#include "base/framework/win_ui_message_pump.h"

#include <stdio.h>

#include "base/framework/current_module.h"

namespace vbase {

namespace {

// The largest time-out SetTimer accepts without clamping it.
const UINT kMaxTimerDelayMs = 0xFFFFFFFE;

}  // namespace

WinUIMessagePump::WinUIMessagePump() { InitMessageWnd(); }

WinUIMessagePump::~WinUIMessagePump() {
  ::DestroyWindow(message_hwnd_);
  ::UnregisterClassW(class_name_.c_str(), GetCurrentModuleHandle());
}

void WinUIMessagePump::InitMessageWnd() {
  // A class per pump: every UI loop of the process gets a hidden window of
  // its own, whatever thread it runs on.
  wchar_t name[64];
  swprintf(name, sizeof(name) / sizeof(name[0]), L"VelMessagePumpWindow_%p", static_cast<void*>(this));
  class_name_ = name;

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = WndProcThunk;
  wc.hInstance = GetCurrentModuleHandle();
  wc.lpszClassName = class_name_.c_str();
  ::RegisterClassExW(&wc);
  message_hwnd_ = ::CreateWindowW(class_name_.c_str(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, wc.hInstance, nullptr);
}

UINT WinUIMessagePump::TimerDelayFor(int delay_ms) {
  if (delay_ms < kMinTimerDelayMs)
    return kMinTimerDelayMs;
  return static_cast<UINT>(delay_ms) > kMaxTimerDelayMs ? kMaxTimerDelayMs : static_cast<UINT>(delay_ms);
}

void WinUIMessagePump::ScheduleWork() {
  // Keeps at most one wake message in flight however many tasks are posted.
  if (::InterlockedExchange(&have_work_, 1))
    return;
  // Should the post fail (a full message queue), a later post must be able
  // to try again, or the loop would never be woken for its tasks.
  if (!::PostMessageW(message_hwnd_, kWakeMessage, reinterpret_cast<WPARAM>(this), 0))
    ::InterlockedExchange(&have_work_, 0);
}

void WinUIMessagePump::ScheduleDelayedWork(const TimeTicks& delayed_work_time) {
  // The timer backs delayed work up while a modal loop of the operating
  // system owns the thread; the pump's own loop keeps the precision through
  // its wait time-out.
  delayed_work_time_ = delayed_work_time;
  ArmBackingTimer();
}

void WinUIMessagePump::ArmBackingTimer() {
  // One timer for the earliest delay: each SetTimer is a round trip to
  // Wine's server, and one set anew would fire no sooner than the one that
  // fires within its smallest delay of when it is wanted.
  const UINT delay_ms = TimerDelayFor(GetCurrentDelay());
  const TimeTicks wanted = TimeTicks::Now() + TimeDelta::FromMilliseconds(delay_ms);
  if (timer_set_ && timer_due_ <= wanted &&
      wanted - timer_due_ < TimeDelta::FromMilliseconds(kMinTimerDelayMs))
    return;
  timer_set_ = ::SetTimer(message_hwnd_, timer_id(), delay_ms, nullptr) != 0;
  timer_interval_ms_ = delay_ms;
  timer_due_ = wanted;
  ++timer_sets_;
}

void WinUIMessagePump::KillBackingTimer() {
  if (!timer_set_)
    return;
  timer_set_ = false;
  ::KillTimer(message_hwnd_, timer_id());
}

LRESULT CALLBACK WinUIMessagePump::WndProcThunk(HWND hwnd, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  // The pump is the wake message's first parameter or the timer's id.
  switch (message) {
    case kWakeMessage:
      reinterpret_cast<WinUIMessagePump*>(wparam)->HandleWorkMessage();
      break;
    case WM_TIMER:
      reinterpret_cast<WinUIMessagePump*>(wparam)->HandleTimerMessage();
      break;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

void WinUIMessagePump::HandleWorkMessage() {
  // A wake message dispatched with no run active (a modal dialog shown
  // before the loop runs) does no work.
  if (!state_) {
    ::InterlockedExchange(&have_work_, 0);
    return;
  }
  // Reached here inside a modal loop of the operating system, or when our
  // own loop let the message through: let other messages in first, then run
  // one task, and re-arm the wake-up while work remains.
  ProcessPumpReplacementMessage();
  if (state_->delegate->DoWork())
    ScheduleWork();
}

void WinUIMessagePump::HandleTimerMessage() {
  // The system's timer fires again one interval from now unless set anew.
  if (timer_set_)
    timer_due_ = TimeTicks::Now() + TimeDelta::FromMilliseconds(timer_interval_ms_);
  if (!state_) {
    KillBackingTimer();
    return;
  }
  state_->delegate->DoDelayedWork(&delayed_work_time_);
  if (delayed_work_time_.is_null())
    KillBackingTimer();
  else
    ArmBackingTimer();
}

void WinUIMessagePump::DoRunLoop() {
  for (;;) {
    bool more_work_is_plausible = ProcessNextWindowsMessage();
    if (state_->should_quit)
      break;

    more_work_is_plausible |= state_->delegate->DoWork();
    if (state_->should_quit)
      break;

    // A backing timer left set when nothing delayed is left is killed when
    // it fires: a task delayed meanwhile finds it set, and sets none.
    more_work_is_plausible |= state_->delegate->DoDelayedWork(&delayed_work_time_);
    // Killed while a task held the others back (its modal loop's timer
    // message found no task to run): set again for those still waiting.
    if (!timer_set_ && !delayed_work_time_.is_null())
      ArmBackingTimer();
    if (state_->should_quit)
      break;

    if (more_work_is_plausible)
      continue;

    more_work_is_plausible = state_->delegate->DoIdleWork();
    if (state_->should_quit)
      break;

    if (more_work_is_plausible)
      continue;

    WaitForWork();
  }
}

void WinUIMessagePump::WaitForWork() {
  int delay = GetCurrentDelay();
  DWORD timeout = delay < 0 ? INFINITE : static_cast<DWORD>(delay);
  DWORD result = ::MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (result != WAIT_OBJECT_0)
    return;
  // Mouse input that no one can take (another thread's window captured it)
  // would report input again at once: block until a new message instead of
  // spinning. Looked for only once a wake-up has found no message since the
  // last one, so an ordinary wake-up costs no further round trip to Wine's
  // server.
  if (woke_without_message_) {
    DWORD queue_status = ::GetQueueStatus(QS_MOUSE);
    MSG msg;
    if ((HIWORD(queue_status) & QS_MOUSE) &&
        !::PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE))
      ::WaitMessage();
  }
  woke_without_message_ = true;
}

bool WinUIMessagePump::ProcessNextWindowsMessage() {
  // Sent messages are delivered inside PeekMessageW. One that comes while
  // the loop goes on to its tasks wakes its wait (QS_ALLINPUT takes them
  // in), so the queue need not be asked about them first.
  MSG msg;
  if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    return false;
  woke_without_message_ = false;
  return ProcessMessageHelper(msg);
}

bool WinUIMessagePump::ProcessMessageHelper(const MSG& msg) {
  if (msg.message == WM_QUIT) {
    // Ends this run, and through the re-posted quit the enclosing ones.
    state_->should_quit = true;
    ::PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }

  if (msg.message == kWakeMessage && msg.hwnd == message_hwnd_) {
    // Taken by our own loop, which runs a task next and takes the next
    // message after it: painting, timers and input are not starved, and no
    // further peek and wake-up (each a round trip to Wine's server) is
    // needed. A new wake message may be posted from now on.
    ::InterlockedExchange(&have_work_, 0);
    return true;
  }

  if (::CallMsgFilterW(const_cast<MSG*>(&msg), kMessageFilterCode))
    return true;

  WillProcessMessage(msg);
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
  DidProcessMessage(msg);
  return true;
}

bool WinUIMessagePump::ProcessPumpReplacementMessage() {
  // The wake message was just taken off the queue. Handle one other message
  // in its place so a steady stream of wake-ups never starves painting,
  // timers and input.
  MSG msg;
  bool have_message = ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
  // A new wake message may be posted from now on.
  ::InterlockedExchange(&have_work_, 0);
  if (!have_message)
    return false;
  // Should a modal loop be entered while |msg| is dispatched, it still needs
  // a wake message to run tasks.
  ScheduleWork();
  return ProcessMessageHelper(msg);
}

void WinUIMessagePump::WillProcessMessage(const MSG& message) {
  observers_.Notify([&message](UIObserver* observer) { observer->PreProcessMessage(message); });
}

void WinUIMessagePump::DidProcessMessage(const MSG& message) {
  observers_.Notify([&message](UIObserver* observer) { observer->PostProcessMessage(message); });
}

}  // namespace vbase
