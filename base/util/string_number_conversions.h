// Decimal text from integers and integers from decimal text.
#ifndef BASE_UTIL_STRING_NUMBER_CONVERSIONS_H_
#define BASE_UTIL_STRING_NUMBER_CONVERSIONS_H_

#include <stdint.h>

#include <string>

namespace vbase {

std::string IntToString(int32_t value);
std::string Int64ToString(int64_t value);
std::wstring IntToWString(int32_t value);
std::wstring UintToWString(uint32_t value);
std::wstring Int64ToWString(int64_t value);

// The parsers take the range [begin, end) and return true only when the
// whole range was a clean number. Leading white space is skipped (but makes
// the result false), a '+' is skipped, digits are read up to the first other
// character; the out value receives what was read (0 for no digits), clamped
// to the type's limits on overflow. The unsigned parsers refuse a leading
// '-' (false, value 0).
bool ParseInt32(const char* begin, const char* end, int32_t* value);
bool ParseInt32W(const wchar_t* begin, const wchar_t* end, int32_t* value);
bool ParseUint32W(const wchar_t* begin, const wchar_t* end, uint32_t* value);
bool ParseInt64(const char* begin, const char* end, int64_t* value);
bool ParseUint64(const char* begin, const char* end, uint64_t* value);
bool ParseUint64W(const wchar_t* begin, const wchar_t* end, uint64_t* value);

// Whole-string forms of the same parsers.
bool ParseInt32(const std::string& text, int32_t* value);
bool ParseInt32W(const std::wstring& text, int32_t* value);
bool ParseUint32W(const std::wstring& text, uint32_t* value);
bool ParseInt64(const std::string& text, int64_t* value);
bool ParseUint64(const std::string& text, uint64_t* value);
bool ParseUint64W(const std::wstring& text, uint64_t* value);
bool WStringToInt(const std::wstring& text, int32_t* value);

}  // namespace vbase

#endif  // BASE_UTIL_STRING_NUMBER_CONVERSIONS_H_
