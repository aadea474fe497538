/*
 * Checks that a Windows call works from the test program.
 */
#include <gtest/gtest.h>
#include <windows.h>

TEST(Smoke, RunsOnWindows) { EXPECT_NE(GetCurrentProcessId(), 0u); }
