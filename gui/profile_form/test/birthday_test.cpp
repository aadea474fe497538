// The birthday rules of the profile editor: February of leap and common
// years, 30-day months, and the forms in which other clients store a date.
#include "gui/profile_form/birthday.h"

#include <gtest/gtest.h>

namespace vel_comp {
namespace {

TEST(BirthdayTest, DaysFollowTheMonthAndLeapYears) {
  const struct {
    int year, month, days;
  } cases[] = {
      {2000, 2, 29}, {2024, 2, 29}, {1900, 2, 28}, {2023, 2, 28}, {2100, 2, 28},
      {2023, 4, 30}, {2023, 6, 30}, {2023, 9, 30}, {2023, 11, 30},
      {2023, 1, 31}, {2023, 7, 31}, {2023, 8, 31}, {2023, 12, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(c.days, DaysInMonth(c.year, c.month)) << c.year << "-" << c.month;
}

TEST(BirthdayTest, StoredTextsInAnyForm) {
  const struct {
    const char* text;
    int year, month, day;
  } cases[] = {
      {"1990-05-07", 1990, 5, 7}, {"1990-5-7", 1990, 5, 7}, {"1990", 1990, 0, 0},
      {"1990-13-40", 1990, 0, 0}, {"abcd-5-x", 0, 5, 0},   {"", 0, 0, 0},
      {"-3-", 0, 3, 0},           {"+1990-05-07", 0, 5, 7}, {"99999-1-1", 0, 1, 1},
  };
  for (const auto& c : cases) {
    const Birthday b = ParseBirthday(c.text);
    EXPECT_EQ(c.year, b.year) << c.text;
    EXPECT_EQ(c.month, b.month) << c.text;
    EXPECT_EQ(c.day, b.day) << c.text;
  }
  EXPECT_EQ("1990-05-07", FormatBirthday(1990, 5, 7));
}

}  // namespace
}  // namespace vel_comp
