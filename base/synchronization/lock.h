// The lock of every shared structure of the base library: one critical
// section with a spin count, entered for the length of a scope.
#ifndef BASE_SYNCHRONIZATION_LOCK_H_
#define BASE_SYNCHRONIZATION_LOCK_H_

#include <windows.h>

namespace vbase {

class Lock {
 public:
  // Short waits spin before sleeping: the guarded sections are a few
  // instructions long (a queue append, a map lookup).
  static const DWORD kSpinCount = 2000;

  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Acquire();
  void Release();
  bool Try();

 private:
  CRITICAL_SECTION section_;
};

class ScopedLock {
 public:
  explicit ScopedLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~ScopedLock() { lock_.Release(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Lock& lock_;
};

}  // namespace vbase

#endif  // BASE_SYNCHRONIZATION_LOCK_H_
