#ifndef UI_TEST_GUARDED_HEAP_H_
#define UI_TEST_GUARDED_HEAP_H_

#include <cstddef>

namespace ui_test {

// A heap checker for code that may free an object while it is still in use.
// The test program replaces the global operator new and delete: while a
// scope lives, every new takes pages of its own from a reserved region, and
// deleting such an object takes its pages away instead of reusing them, so
// any later read or write of the freed object faults at once. The fault is
// reported as "use of freed memory" and ends the program with a failure.
// The region stays reserved until the program ends; objects that outlive the
// scope keep their pages.
class GuardedHeapScope {
 public:
  GuardedHeapScope();
  ~GuardedHeapScope();
  GuardedHeapScope(const GuardedHeapScope&) = delete;
  GuardedHeapScope& operator=(const GuardedHeapScope&) = delete;

  // Whether |p| was allocated from the guarded region.
  static bool IsGuarded(const void* p);
  // Whether the guarded object at |p| has been freed (its pages are gone).
  static bool IsFreed(const void* p);
};

}  // namespace ui_test

#endif  // UI_TEST_GUARDED_HEAP_H_
