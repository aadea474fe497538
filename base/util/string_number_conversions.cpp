/*
 * Turns integers into decimal text and decimal text back into integers, for narrow and wide
 * strings alike. Two templates do the work: one builds the digits from the right, the other scans
 * a character range from the left. The public functions only fix the character and integer types.
 * The parser reports through two channels, so after a false result the out value still holds
 * whatever was read or the limit it was clamped to.
 */
#include "base/util/string_number_conversions.h"

#include <limits>
#include <type_traits>

namespace vbase {
namespace {

template <typename Char, typename Int>
std::basic_string<Char> IntegerToText(Int value) {
  using Unsigned = typename std::make_unsigned<Int>::type;
  // Work on the magnitude as unsigned, so that the most negative value of
  // each width converts without overflow.
  const bool negative = value < 0;
  // For -5 in 32 bits the cast gives 4294967291, and 0 minus that wraps around to 5.
  Unsigned magnitude = negative ? static_cast<Unsigned>(0) - static_cast<Unsigned>(value)
                                : static_cast<Unsigned>(value);
  // The longest text here, -9223372036854775808, takes 20 characters. No terminator is stored,
  // because the string is built from a pointer pair.
  Char digits[24];
  Char* end = digits + sizeof(digits) / sizeof(digits[0]);
  Char* pos = end;
  // Testing after the first digit makes 0 come out as "0" instead of an empty string.
  do {
    *--pos = static_cast<Char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--pos = '-';
  return std::basic_string<Char>(pos, end);
}

bool IsWhiteSpace(wchar_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Char, typename Int>
bool ParseRange(const Char* begin, const Char* end, Int* value) {
  using Limits = std::numeric_limits<Int>;
  // Leading white space lowers this flag without stopping the scan, so " 42" stores 42 and returns
  // false.
  bool clean = true;
  const Char* pos = begin;
  while (pos != end && IsWhiteSpace(static_cast<wchar_t>(*pos))) {
    clean = false;
    ++pos;
  }
  bool negative = false;
  if (pos != end && *pos == '-') {
    // Unsigned types stop here, which keeps the negative branches below for signed types only.
    if (!Limits::is_signed) {
      *value = 0;
      return false;
    }
    negative = true;
    ++pos;
  } else if (pos != end && *pos == '+') {
    ++pos;
  }
  *value = 0;
  // Reached by an empty range, by white space alone and by a lone sign.
  if (pos == end) return false;

  Int result = 0;
  for (const Char* first = pos; pos != end; ++pos) {
    if (*pos < '0' || *pos > '9') {
      *value = result;
      return false;
    }
    const Int digit = static_cast<Int>(*pos - '0');
    // A single digit fits every type, so the limit checks start with the second one. They run
    // before the multiplication, since signed overflow would be undefined. For int32_t, 214748364
    // followed by 8 exceeds the last digit 7 and clamps to 2147483647.
    if (pos != first) {
      if (!negative && (result > Limits::max() / 10 ||
                        (result == Limits::max() / 10 && digit > Limits::max() % 10))) {
        *value = Limits::max();
        return false;
      }
      if (negative && (result < Limits::min() / 10 ||
                       (result == Limits::min() / 10 && digit > -(Limits::min() % 10)))) {
        *value = Limits::min();
        return false;
      }
    }
    // Negative numbers are built downwards, so "-12" goes 0, -1, -12. That reaches -2147483648,
    // whose magnitude has no positive int32_t.
    result = negative ? static_cast<Int>(result * 10 - digit) : static_cast<Int>(result * 10 + digit);
  }
  *value = result;
  return clean;
}

template <typename Char, typename Int>
bool ParseText(const std::basic_string<Char>& text, Int* value) {
  // The length comes from size(), so an embedded null character is met as a non-digit and ends the
  // number.
  return ParseRange(text.data(), text.data() + text.size(), value);
}

}  // namespace

std::string IntToString(int32_t value) { return IntegerToText<char>(value); }
std::string Int64ToString(int64_t value) { return IntegerToText<char>(value); }
std::wstring IntToWString(int32_t value) { return IntegerToText<wchar_t>(value); }
std::wstring UintToWString(uint32_t value) { return IntegerToText<wchar_t>(value); }
std::wstring Int64ToWString(int64_t value) { return IntegerToText<wchar_t>(value); }

bool ParseInt32(const char* begin, const char* end, int32_t* value) { return ParseRange(begin, end, value); }
bool ParseInt32W(const wchar_t* begin, const wchar_t* end, int32_t* value) { return ParseRange(begin, end, value); }
bool ParseUint32W(const wchar_t* begin, const wchar_t* end, uint32_t* value) { return ParseRange(begin, end, value); }
bool ParseInt64(const char* begin, const char* end, int64_t* value) { return ParseRange(begin, end, value); }
bool ParseUint64(const char* begin, const char* end, uint64_t* value) { return ParseRange(begin, end, value); }
bool ParseUint64W(const wchar_t* begin, const wchar_t* end, uint64_t* value) { return ParseRange(begin, end, value); }

bool ParseInt32(const std::string& text, int32_t* value) { return ParseText(text, value); }
bool ParseInt32W(const std::wstring& text, int32_t* value) { return ParseText(text, value); }
bool ParseUint32W(const std::wstring& text, uint32_t* value) { return ParseText(text, value); }
bool ParseInt64(const std::string& text, int64_t* value) { return ParseText(text, value); }
bool ParseUint64(const std::string& text, uint64_t* value) { return ParseText(text, value); }
bool ParseUint64W(const std::wstring& text, uint64_t* value) { return ParseText(text, value); }
bool WStringToInt(const std::wstring& text, int32_t* value) { return ParseText(text, value); }

}  // namespace vbase
