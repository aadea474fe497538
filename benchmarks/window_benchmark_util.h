// Timing and message pumping shared by the window benchmarks.
#ifndef BENCHMARKS_WINDOW_BENCHMARK_UTIL_H_
#define BENCHMARKS_WINDOW_BENCHMARK_UTIL_H_

#include <windows.h>

namespace benchmark_util {

// Performance-counter ticks converted to milliseconds.
inline double Milliseconds(LONGLONG ticks) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return ticks * 1000.0 / frequency.QuadPart;
}

inline LONGLONG Now() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// Dispatches every message waiting in the thread's queue.
inline void PumpPending() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

}  // namespace benchmark_util

#endif  // BENCHMARKS_WINDOW_BENCHMARK_UTIL_H_
