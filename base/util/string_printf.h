// printf-style formatting into std::string and std::wstring.
#ifndef BASE_UTIL_STRING_PRINTF_H_
#define BASE_UTIL_STRING_PRINTF_H_

#include <stdarg.h>

#include <string>

namespace vbase {

// "%s" takes wide strings in the wide forms and narrow strings in the
// narrow forms. Output longer than 2^25 characters, or a formatting failure,
// gives an empty string (the appending form leaves its string unchanged).
std::wstring StringPrintf(const wchar_t* format, ...);
std::string StringPrintf(const char* format, ...);

// Clears the string, then formats into it.
void StringPrintfInto(std::wstring& output, const wchar_t* format, ...);
void StringPrintfInto(std::string& output, const char* format, ...);

// Appends the formatted text to output.
void StringAppendV(const wchar_t* format, va_list args, std::wstring& output);
void StringAppendV(const char* format, va_list args, std::string& output);

}  // namespace vbase

#endif  // BASE_UTIL_STRING_PRINTF_H_
