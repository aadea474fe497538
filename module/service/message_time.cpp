/*
 * Labels a message time by comparing local calendar dates rather than elapsed hours.
 * GetMessageTime passes the current time to GetMessageTimeAt, which picks a date word and then
 * joins it with the clock time or returns one of the two. The cases run from nearest to farthest
 * and the first match wins; the order matters, because yesterday can also lie within this week.
 */
#include "module/service/message_time.h"

#include "base/util/string_printf.h"
#include "module/service/lang_text.h"

namespace vel_comp {
namespace {

const int64_t kSecondsPerDay = 86400;

bool IsSameDay(const vbase::Time::TimeStruct& a, const vbase::Time::TimeStruct& b) {
  return a.year_ == b.year_ && a.month_ == b.month_ && a.day_of_month_ == b.day_of_month_;
}

// Monday 1 ... Sunday 7.
int MondayFirstWeekday(const vbase::Time::TimeStruct& date) {
  return date.day_of_week_ == 0 ? 7 : date.day_of_week_;
}

// Takes the date by value, so the caller's time of day stays as it was.
vbase::Time::TimeStruct StartOfDay(vbase::Time::TimeStruct date) {
  date.hour_ = 0;
  date.minute_ = 0;
  date.second_ = 0;
  date.millisecond_ = 0;
  return date;
}

}  // namespace

std::wstring GetWeekdayName(int weekday) {
  // Entry 0 is a filler that lets the weekday number serve as the index; the range check below
  // keeps it from being read.
  static const wchar_t* const kNames[] = {
      nullptr,
      L"STRID_SESSION_WEEKDAY_1", L"STRID_SESSION_WEEKDAY_2", L"STRID_SESSION_WEEKDAY_3",
      L"STRID_SESSION_WEEKDAY_4", L"STRID_SESSION_WEEKDAY_5", L"STRID_SESSION_WEEKDAY_6",
      L"STRID_SESSION_WEEKDAY_7"};
  if (weekday < 1 || weekday > 7) return std::wstring();
  return LangText(kNames[weekday]);
}

bool IsWithinThisWeek(const vbase::Time::TimeStruct& message_date,
                      const vbase::Time::TimeStruct& today) {
  // The message's weekday must come before today's. On a Wednesday (3) a Monday message (1) passes
  // with 2; on a Monday nothing passes, since 1 minus any weekday is at most 0.
  if (MondayFirstWeekday(today) - MondayFirstWeekday(message_date) <= 0) return false;
  const vbase::Time message_day = vbase::Time::FromLocalTimeStruct(StartOfDay(message_date));
  const vbase::Time this_day = vbase::Time::FromLocalTimeStruct(StartOfDay(today));
  // Weekdays alone would let older weeks through. Seen from a Wednesday, this week's Monday is 2
  // days back and passes, while the Monday before is 9 days back and is refused.
  const int64_t days = (this_day - message_day).InMicroseconds() / vbase::TimeDelta::kMicrosecondsPerDay;
  return days <= 7;
}

std::wstring GetMessageTime(int64_t ms, bool short_form) {
  return GetMessageTimeAt(ms, short_form, vbase::Time::Now());
}

std::wstring GetMessageTimeAt(int64_t ms, bool short_form, vbase::Time now) {
  if (ms <= 0) return std::wstring();
  // Whole seconds are enough for a label that shows minutes: 1500 ms counts as 1 s. The offset
  // below then moves the value from the 1970 epoch to the one vbase::Time uses internally.
  const int64_t seconds = ms / 1000;
  const vbase::Time message_time = vbase::Time::FromInternalValue(
      seconds * vbase::TimeDelta::kMicrosecondsPerSecond + vbase::Time::kTimeTToMicrosecondsOffset);
  const vbase::Time::TimeStruct message = message_time.ToLocalTimeStruct();
  const vbase::Time::TimeStruct today = now.ToLocalTimeStruct();
  const vbase::Time::TimeStruct yesterday =
      (now - vbase::TimeDelta::FromSeconds(kSecondsPerDay)).ToLocalTimeStruct();
  const vbase::Time::TimeStruct day_before =
      (now - vbase::TimeDelta::FromSeconds(2 * kSecondsPerDay)).ToLocalTimeStruct();

  bool is_today = false;
  std::wstring date_word;
  if (IsSameDay(message, today)) {
    date_word = LangText(L"STRID_SESSION_TIME_TODAY");
    is_today = true;
  } else if (IsSameDay(message, yesterday)) {
    date_word = LangText(L"STRID_SESSION_TIME_YESTERDAY");
  } else if (IsSameDay(message, day_before)) {
    date_word = LangText(L"STRID_SESSION_TIME_DAY_BEFORE_YESTERDAY");
  } else if (IsWithinThisWeek(message, today)) {
    date_word = GetWeekdayName(MondayFirstWeekday(message));
  } else if (message.year_ == today.year_) {
    // Month 3 and day 7 give "03-07".
    date_word = vbase::StringPrintf(L"%02d-%02d", message.month_, message.day_of_month_);
  } else {
    date_word = vbase::StringPrintf(L"%04d-%02d-%02d", message.year_, message.month_,
                                    message.day_of_month_);
  }
  const std::wstring clock = vbase::StringPrintf(L"%02d:%02d", message.hour_, message.minute_);
  // For 09:05 today the short form is "09:05"; for yesterday it is only the date word, while the
  // long form adds " 09:05" in both cases.
  if (short_form) return is_today ? clock : date_word;
  return date_word + L" " + clock;
}

}  // namespace vel_comp
