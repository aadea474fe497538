#include "base/framework/lazy_tls_slot.h"

#include "base/framework/exit_callback_stack.h"

namespace vbase {

DWORD LazyTlsSlot::index() {
  if (state_ == 2)
    return index_;
  if (::InterlockedCompareExchange(&state_, 1, 0) == 0) {
    index_ = ::TlsAlloc();
    DWORD allocated = index_;
    ExitCallbackStack::RegisterCallback([allocated]() { ::TlsFree(allocated); });
    ::InterlockedExchange(&state_, 2);
  } else {
    // Another thread is allocating the slot: wait until it is done.
    while (::InterlockedCompareExchange(&state_, 2, 2) != 2)
      ::Sleep(0);
  }
  return index_;
}

}  // namespace vbase
