// The clock that the driven client's actions note times with and that its
// controllers compare them against.
#ifndef APP_TEST_DRIVEN_SHARED_CLOCK_H_
#define APP_TEST_DRIVEN_SHARED_CLOCK_H_

#include <windows.h>

namespace app_test {

// Milliseconds of QueryPerformanceCounter, which every process of the
// machine shares, so a time noted inside a client compares with one taken
// by the test or benchmark that drives it.
inline double SharedClockMs() {
  static const double ticks_per_ms = [] {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / ticks_per_ms;
}

}  // namespace app_test

#endif  // APP_TEST_DRIVEN_SHARED_CLOCK_H_
