// Time values: wall-clock time (Time), the monotonic tick clock (TimeTicks)
// and durations (TimeDelta), all signed 64-bit microsecond counts.
#ifndef BASE_TIME_TIME_H_
#define BASE_TIME_TIME_H_

#include <stdint.h>

#include "base/synchronization/lock.h"

namespace vbase {

class TimeDelta {
 public:
  constexpr TimeDelta() : delta_(0) {}

  static constexpr TimeDelta FromDays(int64_t days) { return TimeDelta(days * kMicrosecondsPerDay); }
  static constexpr TimeDelta FromHours(int64_t hours) { return TimeDelta(hours * kMicrosecondsPerHour); }
  static constexpr TimeDelta FromMinutes(int64_t minutes) { return TimeDelta(minutes * kMicrosecondsPerMinute); }
  static constexpr TimeDelta FromSeconds(int64_t seconds) { return TimeDelta(seconds * kMicrosecondsPerSecond); }
  static constexpr TimeDelta FromMilliseconds(int64_t ms) { return TimeDelta(ms * kMicrosecondsPerMillisecond); }
  static constexpr TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }
  static constexpr TimeDelta FromInternalValue(int64_t us) { return TimeDelta(us); }

  constexpr int64_t ToInternalValue() const { return delta_; }
  constexpr int64_t InSeconds() const { return delta_ / kMicrosecondsPerSecond; }
  constexpr int64_t InMilliseconds() const { return delta_ / kMicrosecondsPerMillisecond; }
  constexpr int64_t InMicroseconds() const { return delta_; }
  constexpr double InMillisecondsF() const {
    return static_cast<double>(delta_) / kMicrosecondsPerMillisecond;
  }

  constexpr TimeDelta operator+(TimeDelta other) const { return TimeDelta(delta_ + other.delta_); }
  constexpr TimeDelta operator-(TimeDelta other) const { return TimeDelta(delta_ - other.delta_); }
  constexpr TimeDelta operator-() const { return TimeDelta(-delta_); }
  constexpr TimeDelta operator*(int64_t factor) const { return TimeDelta(delta_ * factor); }
  constexpr TimeDelta operator/(int64_t divisor) const { return TimeDelta(delta_ / divisor); }
  TimeDelta& operator+=(TimeDelta other) { delta_ += other.delta_; return *this; }
  TimeDelta& operator-=(TimeDelta other) { delta_ -= other.delta_; return *this; }

  constexpr bool operator==(TimeDelta other) const { return delta_ == other.delta_; }
  constexpr bool operator!=(TimeDelta other) const { return delta_ != other.delta_; }
  constexpr bool operator<(TimeDelta other) const { return delta_ < other.delta_; }
  constexpr bool operator<=(TimeDelta other) const { return delta_ <= other.delta_; }
  constexpr bool operator>(TimeDelta other) const { return delta_ > other.delta_; }
  constexpr bool operator>=(TimeDelta other) const { return delta_ >= other.delta_; }

  static constexpr int64_t kMicrosecondsPerMillisecond = 1000;
  static constexpr int64_t kMicrosecondsPerSecond = 1000 * kMicrosecondsPerMillisecond;
  static constexpr int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
  static constexpr int64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;
  static constexpr int64_t kMicrosecondsPerDay = 24 * kMicrosecondsPerHour;

 private:
  explicit constexpr TimeDelta(int64_t us) : delta_(us) {}
  int64_t delta_;
};

// Wall-clock time: microseconds since 1601-01-01 00:00:00 UTC, the epoch of
// the Windows file time. 0 means no time.
class Time {
 public:
  // Calendar form; the fields follow the order of the system's SYSTEMTIME.
  struct TimeStruct {
    int year_;
    int month_;          // 1 to 12
    int day_of_week_;    // 0 = Sunday
    int day_of_month_;
    int hour_;
    int minute_;
    int second_;
    int millisecond_;
  };

  // Microseconds from 1601-01-01 to 1970-01-01.
  static constexpr int64_t kTimeTToMicrosecondsOffset = 11644473600000000LL;

  constexpr Time() : us_(0) {}

  static Time Now();
  static constexpr Time FromInternalValue(int64_t us) { return Time(us); }
  // 0 when the operating system cannot convert the calendar form.
  static Time FromLocalTimeStruct(const TimeStruct& local);

  constexpr int64_t ToInternalValue() const { return us_; }
  constexpr bool is_null() const { return us_ == 0; }
  // Seconds since 1970-01-01 00:00:00 UTC, truncated toward zero; 0 stays 0.
  int64_t ToTimeT() const;
  // All fields 0 for a negative time or one the system cannot convert.
  TimeStruct ToLocalTimeStruct() const;

  constexpr Time operator+(TimeDelta delta) const { return Time(us_ + delta.ToInternalValue()); }
  constexpr Time operator-(TimeDelta delta) const { return Time(us_ - delta.ToInternalValue()); }
  constexpr TimeDelta operator-(Time other) const {
    return TimeDelta::FromMicroseconds(us_ - other.us_);
  }
  constexpr bool operator==(Time other) const { return us_ == other.us_; }
  constexpr bool operator!=(Time other) const { return us_ != other.us_; }
  constexpr bool operator<(Time other) const { return us_ < other.us_; }
  constexpr bool operator<=(Time other) const { return us_ <= other.us_; }
  constexpr bool operator>(Time other) const { return us_ > other.us_; }
  constexpr bool operator>=(Time other) const { return us_ >= other.us_; }

 private:
  explicit constexpr Time(int64_t us) : us_(us) {}
  int64_t us_;
};

// The tick clock: microseconds since the operating system started, extended
// past the 32-bit wrap of its millisecond source. 0 means none.
class TimeTicks {
 public:
  constexpr TimeTicks() : ticks_(0) {}

  static TimeTicks Now();
  static constexpr TimeTicks FromInternalValue(int64_t us) { return TimeTicks(us); }

  constexpr int64_t ToInternalValue() const { return ticks_; }
  constexpr bool is_null() const { return ticks_ == 0; }

  constexpr TimeTicks operator+(TimeDelta delta) const {
    return TimeTicks(ticks_ + delta.ToInternalValue());
  }
  constexpr TimeTicks operator-(TimeDelta delta) const {
    return TimeTicks(ticks_ - delta.ToInternalValue());
  }
  constexpr TimeDelta operator-(TimeTicks other) const {
    return TimeDelta::FromMicroseconds(ticks_ - other.ticks_);
  }
  TimeTicks& operator+=(TimeDelta delta) { ticks_ += delta.ToInternalValue(); return *this; }
  constexpr bool operator==(TimeTicks other) const { return ticks_ == other.ticks_; }
  constexpr bool operator!=(TimeTicks other) const { return ticks_ != other.ticks_; }
  constexpr bool operator<(TimeTicks other) const { return ticks_ < other.ticks_; }
  constexpr bool operator<=(TimeTicks other) const { return ticks_ <= other.ticks_; }
  constexpr bool operator>(TimeTicks other) const { return ticks_ > other.ticks_; }
  constexpr bool operator>=(TimeTicks other) const { return ticks_ >= other.ticks_; }

 private:
  explicit constexpr TimeTicks(int64_t us) : ticks_(us) {}
  int64_t ticks_;
};

// Extends a 32-bit millisecond counter that wraps every 2^32 ms (~49.7 days)
// into a 64-bit tick value. TimeTicks::Now feeds the process-wide instance
// with timeGetTime(); tests feed their own instance chosen values.
class WrappingTickClock {
 public:
  WrappingTickClock() = default;
  WrappingTickClock(const WrappingTickClock&) = delete;
  WrappingTickClock& operator=(const WrappingTickClock&) = delete;

  // Feeds one raw reading of the millisecond counter.
  TimeTicks FromRawMilliseconds(uint32_t raw_ms);
  // Reads timeGetTime() under the lock, so that readers on several threads
  // see the raw values in order and count each wrap exactly once.
  TimeTicks ReadSystemClock();

 private:
  TimeTicks AdvanceLocked(uint32_t raw_ms);

  Lock lock_;
  uint32_t last_raw_ms_ = 0;
  uint64_t rollover_ms_ = 0;
};

}  // namespace vbase

#endif  // BASE_TIME_TIME_H_
