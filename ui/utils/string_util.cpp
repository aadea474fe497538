/*
 * Rewrites, splits and converts strings without shared state, so the calls need no order. Results
 * come back by value or through an output argument, which the conversions overwrite and the
 * replacement edits in place. Path clean-up builds on that replacement, and placeholder filling
 * scans its text by itself.
 */
#include "ui/utils/string_util.h"

#include <windows.h>

#include <cwchar>

#include "base/util/unicode_conversion.h"

namespace ui {

int StringUtil::ReplaceAll(const std::wstring& find, const std::wstring& replace,
                           std::wstring& output) {
  // An empty search text would match without moving forward, and the loop below would never end.
  if (find.empty()) return 0;
  // Build the result in one pass; the replacement text is never searched.
  std::wstring result;
  int count = 0;
  size_t from = 0;
  for (;;) {
    size_t pos = output.find(find, from);
    if (pos == std::wstring::npos) break;
    if (count == 0) result.reserve(output.size());
    result.append(output, from, pos - from);
    result.append(replace);
    from = pos + find.size();
    ++count;
  }
  // Without a match the caller's string is left untouched.
  if (count == 0) return 0;
  result.append(output, from, std::wstring::npos);
  output.swap(result);
  return count;
}

std::wstring StringUtil::NormalizePath(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // One pass only: three backslashes in a row become two, as the result is not searched again.
  ReplaceAll(L"\\\\", L"\\", path);
  return path;
}

std::wstring StringUtil::ToLower(const std::wstring& str) {
  std::wstring result(str);
  for (wchar_t& c : result) {
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
  }
  return result;
}

std::list<std::wstring> StringUtil::Split(const std::wstring& str,
                                          const std::wstring& delimiters) {
  std::list<std::wstring> parts;
  size_t pos = 0;
  while (pos < str.size()) {
    // Skipping the whole run of delimiters is what prevents empty parts: "a==b" split at "=" gives
    // "a" and "b".
    size_t begin = str.find_first_not_of(delimiters, pos);
    if (begin == std::wstring::npos) break;
    size_t end = str.find_first_of(delimiters, begin);
    if (end == std::wstring::npos) end = str.size();
    parts.push_back(str.substr(begin, end - begin));
    pos = end;
  }
  return parts;
}

bool StringUtil::UTF8ToUTF16(const char* utf8, std::wstring& output) {
  output.clear();
  if (!utf8 || !*utf8) return false;
  // Without MB_ERR_INVALID_CHARS every ill-formed sequence becomes U+FFFD,
  // so one bad byte cannot empty a label, a name or a language-table line.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (length <= 1) return false;  // the count includes the terminator
  output.resize(length);
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &output[0], length);
  // The length of -1 made the call write the terminator too, so "ab" counts 3 and is cut back to
  // 2.
  output.resize(length - 1);
  return true;
}

bool StringUtil::UTF16ToUTF8(const std::wstring& utf16, std::string& output) {
  output = vbase::UTF16ToUTF8(utf16);
  return !output.empty();
}

bool StringUtil::MBCSToUnicode(const std::string& input, std::wstring& output) {
  output.clear();
  // Unlike in UTF8ToUTF16, empty input counts as success here.
  if (input.empty()) return true;
  int length = ::MultiByteToWideChar(CP_ACP, 0, input.data(), static_cast<int>(input.size()),
                                     nullptr, 0);
  output.resize(length);
  if (length > 0) {
    ::MultiByteToWideChar(CP_ACP, 0, input.data(), static_cast<int>(input.size()), &output[0],
                          length);
  }
  return true;
}

std::wstring StringUtil::FillByPosition(const std::wstring& text, const std::vector<std::wstring>& values) {
  std::wstring out;
  out.reserve(text.size());
  size_t next_value = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    // Flags, width, precision and length, then the conversion letter.
    size_t end = i + 1;
    // wcschr also finds the terminator of the set, so a zero character has to be ruled out first.
    auto one_of = [](const wchar_t* set, wchar_t c) { return c != 0 && wcschr(set, c) != nullptr; };
    while (end < text.size() && one_of(L"-+#0123456789.hlLqjzt", text[end]))
      ++end;
    if (end >= text.size() || !one_of(L"sSdiuoxXfFeEgGcp", text[end])) {
      // Only the percent sign is copied and i stays on it, so the characters after it come out as
      // ordinary text.
      out += text[i];  // a lone percent sign stays as it is
      continue;
    }
    if (next_value < values.size())
      out += values[next_value];
    // Counted even when the values have run out, so "%d of %s" with the single value "3" gives "3
    // of ".
    ++next_value;
    // end is on the conversion letter, and the loop's own step moves past it: for "%.1lf" that is
    // the f.
    i = end;
  }
  return out;
}

}  // namespace ui
