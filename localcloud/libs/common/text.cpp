/*
 * Converts between UTF-8 and UTF-16 and makes heap copies for C callers. Each conversion calls the
 * Windows function twice, first without a buffer to learn the length, then to fill the string.
 */
#include "localcloud/libs/common/text.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace localcloud {

std::wstring Utf8ToWide(const std::string& text) {
  // Windows reports a length of 0 as an error, so empty text returns early.
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

char* HeapText(const std::string& text) {
  // One byte more for the terminating zero; the result is null when malloc fails.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace localcloud
