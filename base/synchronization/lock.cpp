/*
 * Wraps a Windows critical section, which its owning thread may enter again; each successful entry
 * needs its own release.
 */
#include "base/synchronization/lock.h"

namespace vbase {

Lock::Lock() { ::InitializeCriticalSectionAndSpinCount(&section_, kSpinCount); }

Lock::~Lock() { ::DeleteCriticalSection(&section_); }

void Lock::Acquire() { ::EnterCriticalSection(&section_); }

void Lock::Release() { ::LeaveCriticalSection(&section_); }

bool Lock::Try() { return ::TryEnterCriticalSection(&section_) != FALSE; }

}  // namespace vbase
