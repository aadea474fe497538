#include "gui/profile_form/birthday.h"

#include <cstdio>

namespace vel_comp {

namespace {

// A plain decimal number of at most four digits, else 0.
int ReadPart(const std::string& text) {
  if (text.empty() || text.size() > 4) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  switch (month) {
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return IsLeapYear(year) ? 29 : 28;
    default:
      return 31;
  }
}

Birthday ParseBirthday(const std::string& text) {
  int parts[3] = {0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 3 && start <= text.size(); ++i) {
    const size_t dash = text.find('-', start);
    parts[i] = ReadPart(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  Birthday birthday;
  birthday.year = parts[0];
  birthday.month = parts[1] >= 1 && parts[1] <= 12 ? parts[1] : 0;
  birthday.day = parts[2] >= 1 && parts[2] <= 31 ? parts[2] : 0;
  return birthday;
}

std::string FormatBirthday(int year, int month, int day) {
  char text[32];
  snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
  return text;
}

}  // namespace vel_comp
