#ifndef UI_CORE_SCREEN_METRICS_H_
#define UI_CORE_SCREEN_METRICS_H_

#include <windows.h>

#include <functional>

namespace ui {

// The primary screen's size, read once and kept: every screen query makes
// Wine check the display settings again (a round trip to its server), and a
// window asks on each paint. Windows forget it when the display or its
// settings change, and the next paint reads it anew.
class ScreenMetrics {
 public:
  static SIZE PrimaryScreenSize();
  // Forgets the size read so far.
  static void Refresh();
  // Whether |message| tells a window that the display's size, resolution or
  // settings may have changed.
  static bool IsDisplayChange(UINT message);
  // For tests: where the size is read from (null: the system again).
  static void SetSourceForTesting(std::function<SIZE()> source);
};

}  // namespace ui

#endif  // UI_CORE_SCREEN_METRICS_H_
