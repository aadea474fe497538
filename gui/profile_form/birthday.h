// The birthday of a name card as the profile editor shows it: the card
// holds "YYYY-MM-DD" text (other clients may write single-digit parts or
// only some parts); the editor offers a year, a month and a day, with as many
// days as the month has.
#ifndef GUI_PROFILE_FORM_BIRTHDAY_H_
#define GUI_PROFILE_FORM_BIRTHDAY_H_

#include <string>

namespace vel_comp {

struct Birthday {
  int year = 0;   // 0: not given
  int month = 0;  // 1..12, 0: not given
  int day = 0;    // 1..31, 0: not given
};

bool IsLeapYear(int year);
// Days of |month| (1..12) in |year|: 28 to 31; 31 for a month outside 1..12.
int DaysInMonth(int year, int month);
// Reads up to three parts split at "-"; a part that is not a plain decimal
// number (or is missing) reads as 0, and so does a number out of its range.
Birthday ParseBirthday(const std::string& text);
// "%04d-%02d-%02d".
std::string FormatBirthday(int year, int month, int day);

}  // namespace vel_comp

#endif  // GUI_PROFILE_FORM_BIRTHDAY_H_
