// Reading of skin attribute values shared by the builder, images and controls.
#ifndef UI_UTILS_ATTRIBUTE_PARSE_H_
#define UI_UTILS_ATTRIBUTE_PARSE_H_

#include <windows.h>

#include <cwchar>
#include <string>

namespace ui {

// Four decimal numbers, each followed by one separator character of any
// kind ("1,2,3,4"); missing numbers read as 0 and the end of the text is
// never passed.
inline RECT ParseRectAttribute(const wchar_t* p) {
  LONG numbers[4] = {0, 0, 0, 0};
  for (LONG& number : numbers) {
    if (!*p) break;
    wchar_t* end = nullptr;
    number = wcstol(p, &end, 10);
    p = end;
    if (*p) ++p;
  }
  return RECT{numbers[0], numbers[1], numbers[2], numbers[3]};
}

inline RECT ParseRectAttribute(const std::wstring& value) { return ParseRectAttribute(value.c_str()); }

}  // namespace ui

#endif  // UI_UTILS_ATTRIBUTE_PARSE_H_
