#ifndef UI_UTILS_STRING_UTIL_H_
#define UI_UTILS_STRING_UTIL_H_

#include <list>
#include <string>
#include <vector>

namespace ui {

// Stateless helpers on wide strings used for paths, texts and attributes.
class StringUtil {
 public:
  // Replaces every occurrence of |find| in |output| by |replace|, left to
  // right and without searching the replacement again; returns the count.
  static int ReplaceAll(const std::wstring& find, const std::wstring& replace,
                        std::wstring& output);
  // A language-table text with its placeholders ("%s", "%d", "%lld",
  // "%.1lf" and the like) filled in order with |values|, and "%%" made "%".
  // The text is never used as a format: a placeholder without a value is
  // dropped, and what the values hold is never read again.
  static std::wstring FillByPosition(const std::wstring& text, const std::vector<std::wstring>& values);
  // Slashes become backslashes, then each pair of backslashes one backslash.
  static std::wstring NormalizePath(std::wstring path);
  // Lowers only A to Z.
  static std::wstring ToLower(const std::wstring& str);
  // Non-empty parts between runs of any of the delimiter characters.
  static std::list<std::wstring> Split(const std::wstring& str, const std::wstring& delimiters);
  // Converts up to the terminator; ill-formed sequences become U+FFFD.
  // False (with an empty output) only when nothing was converted.
  static bool UTF8ToUTF16(const char* utf8, std::wstring& output);
  // The base library's conversion; false (with an empty output) for an empty
  // text or one that is not well formed.
  static bool UTF16ToUTF8(const std::wstring& utf16, std::string& output);
  static bool MBCSToUnicode(const std::string& input, std::wstring& output);
};

}  // namespace ui

#endif  // UI_UTILS_STRING_UTIL_H_
