// A thread that calls a task at a steady pace (every 20 ms for sound),
// keeping to its own schedule rather than to the length of each wait, and
// catching up by skipping when it fell far behind (a stalled machine). Its
// thread runs at the system's real-time sound priority.
#pragma once

#include <windows.h>

#include <functional>

namespace localcloud::media {

class FrameClock {
 public:
  FrameClock() = default;
  ~FrameClock() { Stop(); }
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // False when the thread could not start or the clock runs already.
  bool Start(int period_ms, std::function<void()> tick);
  // Ends the ticks and waits for the thread, however long the tick running
  // takes; never called from a tick.
  void Stop();
  bool running() const { return thread_ != nullptr; }

 private:
  void Run(int period_ms);

  std::function<void()> tick_;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
};

}  // namespace localcloud::media
