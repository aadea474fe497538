/*
 * Converts between Windows file times, calendar fields and microsecond counts, and turns the
 * wrapping millisecond counter into steadily growing ticks. Wall-clock functions pass through the
 * two FILETIME helpers and keep no state. Tick readings go through one process-wide clock, whose
 * lock guards the last reading and the accumulated wraps.
 */
#include "base/time/time.h"

#include <windows.h>
#include <mmsystem.h>

namespace vbase {

namespace {

// The process-wide tick clock; created before the entry point runs.
WrappingTickClock& ProcessTickClock() {
  static WrappingTickClock clock;
  return clock;
}
// Forces construction during static initialisation; an earlier caller still gets a finished clock,
// as the local static is built on first use.
WrappingTickClock& g_tick_clock_at_startup = ProcessTickClock();

int64_t FileTimeToMicroseconds(const FILETIME& ft) {
  ULARGE_INTEGER value;
  value.LowPart = ft.dwLowDateTime;
  value.HighPart = ft.dwHighDateTime;
  // File times count 100 ns steps, ten to a microsecond; the remainder is dropped.
  return static_cast<int64_t>(value.QuadPart / 10);
}

// Needs a non-negative value, since the cast would turn a negative one into a huge unsigned
// number.
FILETIME MicrosecondsToFileTime(int64_t us) {
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<ULONGLONG>(us) * 10;
  FILETIME ft;
  ft.dwLowDateTime = value.LowPart;
  ft.dwHighDateTime = value.HighPart;
  return ft;
}

}  // namespace

Time Time::Now() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  return Time(FileTimeToMicroseconds(ft));
}

int64_t Time::ToTimeT() const {
  if (us_ == 0)
    return 0;
  return (us_ - kTimeTToMicrosecondsOffset) / TimeDelta::kMicrosecondsPerSecond;
}

Time Time::FromLocalTimeStruct(const TimeStruct& local) {
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(local.year_);
  st.wMonth = static_cast<WORD>(local.month_);
  st.wDayOfWeek = static_cast<WORD>(local.day_of_week_);
  st.wDay = static_cast<WORD>(local.day_of_month_);
  st.wHour = static_cast<WORD>(local.hour_);
  st.wMinute = static_cast<WORD>(local.minute_);
  st.wSecond = static_cast<WORD>(local.second_);
  st.wMilliseconds = static_cast<WORD>(local.millisecond_);
  FILETIME local_ft;
  // Rejects impossible fields such as month 13; the day of the week is ignored.
  if (!::SystemTimeToFileTime(&st, &local_ft))
    return Time();
  FILETIME utc_ft;
  if (!::LocalFileTimeToFileTime(&local_ft, &utc_ft))
    return Time();
  return Time(FileTimeToMicroseconds(utc_ft));
}

Time::TimeStruct Time::ToLocalTimeStruct() const {
  TimeStruct result = {};
  if (us_ < 0)
    return result;
  FILETIME utc_ft = MicrosecondsToFileTime(us_);
  FILETIME local_ft;
  SYSTEMTIME st;
  // Both directions use the current daylight saving setting, not that of the converted date, which
  // lets them undo each other.
  if (!::FileTimeToLocalFileTime(&utc_ft, &local_ft) || !::FileTimeToSystemTime(&local_ft, &st))
    return result;
  result.year_ = st.wYear;
  result.month_ = st.wMonth;
  result.day_of_week_ = st.wDayOfWeek;
  result.day_of_month_ = st.wDay;
  result.hour_ = st.wHour;
  result.minute_ = st.wMinute;
  result.second_ = st.wSecond;
  result.millisecond_ = st.wMilliseconds;
  return result;
}

TimeTicks WrappingTickClock::FromRawMilliseconds(uint32_t raw_ms) {
  ScopedLock lock(lock_);
  return AdvanceLocked(raw_ms);
}

TimeTicks WrappingTickClock::ReadSystemClock() {
  ScopedLock lock(lock_);
  // Read outside the lock, a thread holding 100 could arrive after another stored 101, and the
  // drop would count as a wrap.
  return AdvanceLocked(::timeGetTime());
}

// The caller must hold lock_. Any drop counts as one wrap, so the counter must be read at least
// once per 2^32 ms. After one wrap, a reading of 5 gives 4294967301 ms, times 1000.
TimeTicks WrappingTickClock::AdvanceLocked(uint32_t raw_ms) {
  if (raw_ms < last_raw_ms_)
    rollover_ms_ += 0x100000000ULL;
  last_raw_ms_ = raw_ms;
  return TimeTicks::FromInternalValue(static_cast<int64_t>((raw_ms + rollover_ms_) * 1000));
}

TimeTicks TimeTicks::Now() { return ProcessTickClock().ReadSystemClock(); }

}  // namespace vbase
