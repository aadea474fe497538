// Everyday string helpers: ASCII case folding, trimming, splitting a path at
// backslashes, replacing all occurrences and hexadecimal encoding.
#ifndef BASE_UTIL_STRING_UTIL_H_
#define BASE_UTIL_STRING_UTIL_H_

#include <stddef.h>

#include <list>
#include <string>

namespace vbase {

// Only A-Z and a-z change; every other character stays as it is.
void LowerString(std::wstring& text);
void LowerString(std::string& text);
void UpperString(std::string& text);
std::wstring MakeLowerString(const std::wstring& text);
std::string MakeLowerString(const std::string& text);

// Trimmed characters: the blank and every code below 0x1E (0x1E and 0x1F
// stay). The narrow form keeps every byte from 0x80 up, so UTF-8 sequences
// are never cut.
void StringTrim(std::wstring& text);
void StringTrimLeft(std::wstring& text);
void StringTrimRight(std::wstring& text);
void StringTrim(std::string& text);
std::wstring StringTrimLeft(const wchar_t* text);
std::wstring StringTrimRight(const wchar_t* text);

// Pieces between backslashes, empty pieces dropped; '/' is not a separator.
std::list<std::wstring> SplitStringByBackslash(const std::wstring& path);

// Replaces every occurrence of find, left to right and without overlap;
// returns the number of replacements (0 when find or text is empty).
int StringReplaceAll(const std::wstring& find, const std::wstring& replace, std::wstring& text);

// Two lower-case digits per byte, high nibble first.
std::string BinaryToHexString(const std::string& bytes);
std::string BinaryToHexString(const void* bytes, size_t size);
// Converts pairs of hexadecimal digits (0-9, a-f, A-F) until the first pair
// holding anything else; a final odd character is ignored. Writes at most
// length / 2 bytes to output and returns the number converted.
int HexStringToBinary(const char* hex, size_t length, char* output);
std::string HexStringToBinary(const std::string& hex);

}  // namespace vbase

#endif  // BASE_UTIL_STRING_UTIL_H_
