/*
 * Edits strings in place or on a copy, and converts between bytes and hexadecimal text. Small
 * templates hold the trimming and lower-casing rules, so that the narrow and wide overloads behave
 * alike. The replace function works inside the string's own buffer with a read and a write
 * position, and takes a different route depending on whether the text has to grow. No function
 * here consults the locale.
 */
#include "base/util/string_util.h"

#include <string.h>
#include <wchar.h>

#include <type_traits>

namespace vbase {
namespace {

template <typename Char>
bool IsTrimmed(Char c) {
  // Unsigned so that bytes of UTF-8 sequences (0x80 and up) never qualify.
  using Unsigned = typename std::make_unsigned<Char>::type;
  const Unsigned code = static_cast<Unsigned>(c);
  // The limit is decimal 30, so tabs, line breaks and null characters are trimmed along with the
  // blank.
  return code == 0x20 || code < 30;
}

template <typename Char>
void TrimLeft(std::basic_string<Char>& text) {
  // Counting first and erasing once moves the remaining text a single time. If everything
  // qualifies, start reaches size() and the string becomes empty.
  size_t start = 0;
  while (start < text.size() && IsTrimmed(text[start])) ++start;
  text.erase(0, start);
}

template <typename Char>
void TrimRight(std::basic_string<Char>& text) {
  size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  text.erase(end);
}

template <typename Char>
void Lower(std::basic_string<Char>& text) {
  for (Char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<Char>(c - 'A' + 'a');
  }
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // No digit has a negative value, so callers can test the sign to detect a bad character.
  return -1;
}

}  // namespace

void LowerString(std::wstring& text) { Lower(text); }
void LowerString(std::string& text) { Lower(text); }

void UpperString(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::wstring MakeLowerString(const std::wstring& text) {
  std::wstring copy(text);
  Lower(copy);
  return copy;
}

std::string MakeLowerString(const std::string& text) {
  std::string copy(text);
  Lower(copy);
  return copy;
}

void StringTrimLeft(std::wstring& text) { TrimLeft(text); }
void StringTrimRight(std::wstring& text) { TrimRight(text); }

void StringTrim(std::wstring& text) {
  // With the right end cut first, the left erase has fewer characters to move.
  TrimRight(text);
  TrimLeft(text);
}

void StringTrim(std::string& text) {
  TrimRight(text);
  TrimLeft(text);
}

std::wstring StringTrimLeft(const wchar_t* text) {
  // A null pointer is treated as an empty string, since constructing a std::wstring from null is
  // undefined.
  std::wstring copy(text != nullptr ? text : L"");
  TrimLeft(copy);
  return copy;
}

std::wstring StringTrimRight(const wchar_t* text) {
  std::wstring copy(text != nullptr ? text : L"");
  TrimRight(copy);
  return copy;
}

std::list<std::wstring> SplitStringByBackslash(const std::wstring& path) {
  std::list<std::wstring> pieces;
  size_t start = 0;
  // After the last piece, end is size(), so start becomes size() + 1 and the loop ends. The path
  // "C:\a\" gives "C:" and "a"; the empty piece after the final backslash fails the test end >
  // start.
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    if (end > start) pieces.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

int StringReplaceAll(const std::wstring& find, const std::wstring& replace, std::wstring& text) {
  // An empty find would match at every position without moving forward, so the loops below rely on
  // this check.
  if (find.empty() || text.empty()) return 0;
  const size_t find_length = find.size();
  const size_t replace_length = replace.size();

  if (replace_length > find_length) {
    // Count first, grow once, move the current text to the end of the
    // buffer, and rebuild from the front: the write position never passes
    // the read position.
    int count = 0;
    // Skipping the whole match gives the same left-to-right, non-overlapping matches as the
    // rebuild below. The two must agree, because the growth is computed from this count.
    for (size_t pos = text.find(find); pos != std::wstring::npos;
         pos = text.find(find, pos + find_length)) {
      ++count;
    }
    if (count == 0) return 0;
    const size_t old_length = text.size();
    const size_t growth = static_cast<size_t>(count) * (replace_length - find_length);
    text.resize(old_length + growth);
    // Taken after resize, which may reallocate. The move then needs wmemmove, as source and
    // destination overlap when growth is less than the old length.
    wchar_t* buffer = &text[0];
    wmemmove(buffer + growth, buffer, old_length);
    size_t read = growth;
    size_t write = 0;
    const size_t end = old_length + growth;
    // The gap between read and write starts at growth and shrinks by the length difference with
    // each replacement, reaching 0 at the last. Replacing "a" with "bcd" in "xaya" has growth 4:
    // read goes from 4 to 8 while write goes from 0 to 8.
    while (read < end) {
      if (end - read >= find_length && wmemcmp(buffer + read, find.data(), find_length) == 0) {
        wmemcpy(buffer + write, replace.data(), replace_length);
        write += replace_length;
        read += find_length;
      } else {
        buffer[write++] = buffer[read++];
      }
    }
    return count;
  }

  // Not longer: rebuild in place and shrink once at the end.
  int count = 0;
  wchar_t* buffer = &text[0];
  const size_t end = text.size();
  size_t read = 0;
  size_t write = 0;
  while (read < end) {
    // The remaining length is tested first so that the comparison stays inside the text.
    if (end - read >= find_length && wmemcmp(buffer + read, find.data(), find_length) == 0) {
      if (replace_length > 0) wmemcpy(buffer + write, replace.data(), replace_length);
      write += replace_length;
      read += find_length;
      ++count;
    } else {
      buffer[write++] = buffer[read++];
    }
  }
  text.resize(write);
  return count;
}

std::string BinaryToHexString(const void* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  // Unsigned bytes keep the shift result within 0 to 15, a valid index into the digits.
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  std::string hex(size * 2, '\0');
  for (size_t i = 0; i < size; ++i) {
    hex[2 * i] = kDigits[in[i] >> 4];
    hex[2 * i + 1] = kDigits[in[i] & 0x0F];
  }
  return hex;
}

std::string BinaryToHexString(const std::string& bytes) {
  return BinaryToHexString(bytes.data(), bytes.size());
}

int HexStringToBinary(const char* hex, size_t length, char* output) {
  int converted = 0;
  for (size_t i = 0; i + 1 < length; i += 2) {
    const int high = HexDigitValue(hex[i]);
    const int low = HexDigitValue(hex[i + 1]);
    // Both digits are checked before anything is stored, so a half-valid pair such as "1g" writes
    // no byte.
    if (high < 0 || low < 0) break;
    output[converted++] = static_cast<char>((high << 4) | low);
  }
  return converted;
}

std::string HexStringToBinary(const std::string& hex) {
  std::string bytes(hex.size() / 2, '\0');
  // Inputs of zero or one character hold no pair and skip the call.
  const int converted = bytes.empty() ? 0 : HexStringToBinary(hex.data(), hex.size(), &bytes[0]);
  // Drops the unused tail when conversion stopped early: "12zz" reserves two bytes and keeps one.
  bytes.resize(converted);
  return bytes;
}

}  // namespace vbase
