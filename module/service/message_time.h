// The time label of a message as the chat and team windows show it: the
// clock time for today, else a date word (today, yesterday, the day before,
// a weekday earlier this week, "MM-DD" this year, "YYYY-MM-DD" before).
#ifndef MODULE_SERVICE_MESSAGE_TIME_H_
#define MODULE_SERVICE_MESSAGE_TIME_H_

#include <stdint.h>

#include <string>

#include "base/time/time.h"

namespace vel_comp {

// |ms| is the message time in milliseconds since 1970 (UTC). The short
// form is the clock time alone for a message of today and the date word
// alone otherwise; the long form is the date word, a blank and the time.
// Empty for 0 or a negative time.
std::wstring GetMessageTime(int64_t ms, bool short_form);
// The same, seen at |now| instead of the current time.
std::wstring GetMessageTimeAt(int64_t ms, bool short_form, vbase::Time now);

// True when |message_date| lies earlier in the week (Monday to Sunday) of
// |today|, at most seven days back.
bool IsWithinThisWeek(const vbase::Time::TimeStruct& message_date,
                      const vbase::Time::TimeStruct& today);

// The name of weekday 1 (Monday) to 7 (Sunday); empty for any other number.
std::wstring GetWeekdayName(int weekday);

}  // namespace vel_comp

#endif  // MODULE_SERVICE_MESSAGE_TIME_H_
