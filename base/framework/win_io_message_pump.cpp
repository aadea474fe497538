#include "base/framework/win_io_message_pump.h"

#include <string.h>

namespace vbase {

namespace {

// The longest finite wait GetQueuedCompletionStatus is given.
const DWORD kMaxWaitMs = 0xFFFFFFFE;

}  // namespace

WinIOMessagePump::WinIOMessagePump() {
  port_ = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
}

WinIOMessagePump::~WinIOMessagePump() {
  if (port_)
    ::CloseHandle(port_);
}

void WinIOMessagePump::ScheduleWork() {
  // One wake packet in flight at most; the pump's address as both key and
  // overlapped pointer tells it from real completions.
  if (::InterlockedExchange(&have_work_, 1))
    return;
  ::PostQueuedCompletionStatus(port_, 0, reinterpret_cast<ULONG_PTR>(this),
                               reinterpret_cast<OVERLAPPED*>(this));
}

void WinIOMessagePump::ScheduleDelayedWork(const TimeTicks& delayed_work_time) {
  // Called on the pump's own thread: the next wait's time-out follows it.
  delayed_work_time_ = delayed_work_time;
}

bool WinIOMessagePump::RegisterIOHandler(HANDLE file, IOHandler* handler) {
  HANDLE port = ::CreateIoCompletionPort(file, port_, reinterpret_cast<ULONG_PTR>(handler), 1);
  return port == port_;
}

void WinIOMessagePump::DoRunLoop() {
  bool more_work_is_plausible = state_->delegate->DoWork();
  for (;;) {
    if (state_->should_quit)
      break;
    more_work_is_plausible |= WaitForIOCompletion(0);
    if (state_->should_quit)
      break;
    more_work_is_plausible |= state_->delegate->DoDelayedWork(&delayed_work_time_);
    if (state_->should_quit)
      break;
    if (!more_work_is_plausible) {
      more_work_is_plausible = state_->delegate->DoIdleWork();
      if (state_->should_quit)
        break;
      if (!more_work_is_plausible) {
        int delay = GetCurrentDelay();
        DWORD timeout = delay < 0 ? INFINITE
                                  : (static_cast<DWORD>(delay) > kMaxWaitMs ? kMaxWaitMs : static_cast<DWORD>(delay));
        WaitForIOCompletion(timeout);
        if (state_->should_quit)
          break;
      }
    }
    more_work_is_plausible = state_->delegate->DoWork();
  }
}

bool WinIOMessagePump::WaitForIOCompletion(DWORD timeout) {
  IOItem item;
  if (!GetIOItem(timeout, &item))
    return false;
  if (ProcessInternalIOItem(item))
    return true;
  if (item.context->handler) {
    observers_.Notify([](IOObserver* observer) { observer->WillProcessIOEvent(); });
    item.context->handler->OnIOCompleted(item.context, item.bytes_transfered, item.error);
    observers_.Notify([](IOObserver* observer) { observer->DidProcessIOEvent(); });
  } else {
    // A context whose operation no longer has a handler belongs to no one.
    delete item.context;
  }
  return true;
}

bool WinIOMessagePump::GetIOItem(DWORD timeout, IOItem* item) {
  memset(item, 0, sizeof(*item));
  ULONG_PTR key = 0;
  OVERLAPPED* overlapped = nullptr;
  if (!::GetQueuedCompletionStatus(port_, &item->bytes_transfered, &key, &overlapped, timeout)) {
    if (!overlapped)
      return false;  // time-out: nothing was dequeued
    item->bytes_transfered = 0;
    item->error = ::GetLastError();
  }
  item->handler = reinterpret_cast<IOHandler*>(key);
  item->context = reinterpret_cast<IOContext*>(overlapped);
  return true;
}

bool WinIOMessagePump::ProcessInternalIOItem(const IOItem& item) {
  if (reinterpret_cast<void*>(item.context) == this &&
      reinterpret_cast<void*>(item.handler) == this) {
    // The wake packet: a post arriving during the work wakes the pump again.
    ::InterlockedExchange(&have_work_, 0);
    return true;
  }
  return false;
}

}  // namespace vbase
