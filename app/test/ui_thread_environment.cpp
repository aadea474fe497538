// Test programs that run a UI thread end it after their last test, before
// main returns: the process's exit would otherwise destroy the program's
// singletons, and cut the thread off, while the thread still handles timers
// and paints windows.
#include <gtest/gtest.h>

#include "app/test/app_test_support.h"

namespace {

class UiThreadEnd : public testing::Environment {
 public:
  void TearDown() override { app_test::StopUiThread(); }
};

const testing::Environment* const kUiThreadEnd = testing::AddGlobalTestEnvironment(new UiThreadEnd);

}  // namespace
