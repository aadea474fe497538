// Small text helpers of the stand-in libraries.
#pragma once

#include <string>

namespace localcloud {

// A C text from the caller; null counts as empty.
inline std::string Str(const char* text) { return text ? std::string(text) : std::string(); }
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// A heap copy the caller gives back with the library's free function.
char* HeapText(const std::string& text);

}  // namespace localcloud
