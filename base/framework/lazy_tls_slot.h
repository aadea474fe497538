// A thread-local storage slot allocated once per process on first use and
// released by the exit-callback stack.
#ifndef BASE_FRAMEWORK_LAZY_TLS_SLOT_H_
#define BASE_FRAMEWORK_LAZY_TLS_SLOT_H_

#include <windows.h>

namespace vbase {

class LazyTlsSlot {
 public:
  // Usable as a zero-initialised global: no constructor runs.
  DWORD index();
  void* Get() { return ::TlsGetValue(index()); }
  void Set(void* value) { ::TlsSetValue(index(), value); }

  // Only the members below, all zero at start.
  volatile LONG state_;  // 0 none, 1 being allocated, 2 allocated
  DWORD index_;
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_LAZY_TLS_SLOT_H_
