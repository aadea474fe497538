/*
 * Checks the time types: unit conversion, wall-clock time against the C runtime and the calendar
 * form, and tick values across counter wraps. Wrap tests feed a clock of their own with chosen
 * readings, so they need no waiting and leave the process-wide clock alone.
 */
#include <gtest/gtest.h>

#include <time.h>

#include "base/time/time.h"

namespace {

using vbase::Time;
using vbase::TimeDelta;
using vbase::TimeTicks;
using vbase::WrappingTickClock;

// The instant 1970-01-01 on the 1601-based scale, used to build inputs around it.
const int64_t kEpoch1970 = Time::kTimeTToMicrosecondsOffset;

TEST(TimeDeltaTest, ConvertsUnits) {
  EXPECT_EQ(2000000, TimeDelta::FromSeconds(2).ToInternalValue());
  EXPECT_EQ(600000000, TimeDelta::FromMinutes(10).ToInternalValue());
  EXPECT_EQ(1500, TimeDelta::FromMicroseconds(1500).InMicroseconds());
  EXPECT_EQ(1, TimeDelta::FromMicroseconds(1999).InMilliseconds());
  EXPECT_EQ(-1, TimeDelta::FromMilliseconds(-1999).InSeconds());  // toward zero
}

TEST(TimeTest, ToTimeTTruncatesTowardZero) {
  // 1.5 seconds before 1970 gives -1 and not -2. A value of 1 microsecond lies just under
  // 11644473600 seconds before 1970, so truncation gives -11644473599.
  struct Case {
    int64_t us;
    int64_t time_t_value;
  } cases[] = {
      {0, 0},  // no time, not -11644473600
      {kEpoch1970, 0},
      {kEpoch1970 + 1, 0},
      {kEpoch1970 - 1500000, -1},
      {kEpoch1970 + 1500000, 1},
      {kEpoch1970 + 1700000000LL * 1000000, 1700000000LL},
      {1, -11644473599LL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.time_t_value, Time::FromInternalValue(c.us).ToTimeT()) << c.us;
}

// The system clock read through Time agrees with the C runtime's seconds
// since 1970: a wrong epoch offset or unit shows here.
TEST(TimeTest, NowAgreesWithTheRuntimeClock) {
  // Readings on both sides allow for a second that ticks over between the calls.
  const int64_t before = static_cast<int64_t>(time(nullptr));
  const int64_t now = Time::Now().ToTimeT();
  const int64_t after = static_cast<int64_t>(time(nullptr));
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST(TimeTest, LocalTimeStructRoundTripDropsSubMilliseconds) {
  // Of the 123456 extra microseconds the calendar form keeps 123 milliseconds, so the way back
  // loses exactly 456.
  Time original = Time::FromInternalValue(kEpoch1970 + 1700000000LL * 1000000 + 123456);
  Time::TimeStruct local = original.ToLocalTimeStruct();
  EXPECT_EQ(123, local.millisecond_);
  EXPECT_GE(local.year_, 2023);
  Time back = Time::FromLocalTimeStruct(local);
  EXPECT_EQ(original.ToInternalValue() - 456, back.ToInternalValue());
}

TEST(TimeTest, UnconvertibleTimesGiveZero) {
  Time::TimeStruct zero = {};
  Time::TimeStruct negative = Time::FromInternalValue(-1).ToLocalTimeStruct();
  EXPECT_EQ(0, memcmp(&zero, &negative, sizeof(zero)));

  // The third field is the day of the week, so 13 is the month here, and 25 below is the hour.
  Time::TimeStruct bad_month = {2024, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_TRUE(Time::FromLocalTimeStruct(bad_month).is_null());
  Time::TimeStruct bad_hour = {2024, 1, 0, 1, 25, 0, 0, 0};
  EXPECT_TRUE(Time::FromLocalTimeStruct(bad_hour).is_null());
}

TEST(TimeTicksTest, WrapOfMillisecondCounterKeepsTicksIncreasing) {
  WrappingTickClock clock;
  // This reading is 16 ms before the wrap and the next is 5 ms after it, which makes the 21 ms
  // expected below.
  TimeTicks before = clock.FromRawMilliseconds(0xFFFFFFF0u);
  TimeTicks after = clock.FromRawMilliseconds(5u);
  EXPECT_GT(after, before);
  // 2^32 ms more than the raw value suggests, in microseconds.
  EXPECT_EQ((0x100000000LL + 5) * 1000, after.ToInternalValue());
  EXPECT_EQ(TimeDelta::FromMilliseconds(21), after - before);
  // Later readings of the same lap add no second rollover.
  EXPECT_EQ((0x100000000LL + 6) * 1000, clock.FromRawMilliseconds(6u).ToInternalValue());
  // A second wrap adds another 2^32 ms.
  clock.FromRawMilliseconds(0xFFFFFFFFu);
  EXPECT_EQ((0x200000000LL + 1) * 1000, clock.FromRawMilliseconds(1u).ToInternalValue());
}

TEST(TimeTicksTest, NowNeverGoesBackwards) {
  TimeTicks previous = TimeTicks::Now();
  EXPECT_FALSE(previous.is_null());
  for (int i = 0; i < 1000; ++i) {
    TimeTicks now = TimeTicks::Now();
    // Equality is allowed because the source counts milliseconds and many passes fall within one.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
