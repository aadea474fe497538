/*
 * Vets a text, then has the shell open it. The overloads and aliases for addresses all end in the
 * wide OpenUrl, so IsWebAddress is their one gate; OpenLocalPage has its own in
 * IsOpenableLocalPage. The fallback command lines rely on these checks having removed the
 * characters that would split an argument.
 */
#include "base/file/url_open.h"

#include <windows.h>
#include <shellapi.h>

#include "base/log/log.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"

namespace vbase {
namespace {

// Characters that never occur in a well-formed address and that would let
// the text break out of the browser's command line.
bool IsUnsafeAddressCharacter(wchar_t c) {
  return c <= 0x20 || c == 0x7F || c == L'"' || c == L'<' || c == L'>' || c == L'`';
}

bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix) {
  // Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
  // prefix compares unequal.
  const std::wstring lower = MakeLowerString(text);
  return lower.compare(0, wcslen(prefix), prefix) == 0;
}

}  // namespace

bool IsWebAddress(const std::wstring& url) {
  size_t host_start = 0;
  if (StartsWithIgnoringCase(url, L"http://")) {
    host_start = 7;
  } else if (StartsWithIgnoringCase(url, L"https://")) {
    host_start = 8;
  } else {
    return false;
  }
  if (host_start >= url.size() || url[host_start] == L'/') return false;
  for (wchar_t c : url) {
    if (IsUnsafeAddressCharacter(c)) return false;
  }
  return true;
}

bool OpenUrl(const std::wstring& url, int show_command) {
  const std::wstring trimmed = StringTrimRight(StringTrimLeft(url.c_str()).c_str());
  // Only web addresses: a path, a program or another protocol handed to
  // the shell would run whatever the text names.
  if (!IsWebAddress(trimmed)) {
    VLOG_WAR(L"refused to open a link that is not an http or https address: {0}") << trimmed;
    return false;
  }
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", trimmed.c_str(), nullptr, nullptr, show_command);
  // The result is no real handle: ShellExecuteW reports success by a value above 32.
  if (reinterpret_cast<INT_PTR>(result) <= 32) {
    // Needs no quotes, since IsWebAddress has refused blanks and quotes.
    ShellExecuteW(nullptr, L"open", L"IEXPLORE.EXE", trimmed.c_str(), nullptr, show_command);
  }
  return true;
}

bool IsOpenableLocalPage(const std::wstring& path) {
  // "C:\..." only: no relative path, no share, no device name.
  const wchar_t drive = static_cast<wchar_t>(path.empty() ? 0 : (path[0] | 0x20));
  // Bit 0x20 folds the drive letter to lower case: 'C' (0x43) becomes 'c' (0x63). The size test
  // comes first so that indexes 1 and 2 exist; a bare "C:\" has length 3 and fails.
  if (path.size() < 4 || drive < L'a' || drive > L'z' || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/'))
    return false;
  for (wchar_t c : path) {
    if (c < 0x20 || c == L'"' || c == L'<' || c == L'>' || c == L'|' || c == L'*' || c == L'?') return false;
  }
  const std::wstring lower = MakeLowerString(path);
  // For "C:\m.html", length 9, the comparison starts at index 4.
  const bool page = (lower.size() > 5 && lower.compare(lower.size() - 5, 5, L".html") == 0) ||
                    (lower.size() > 4 && lower.compare(lower.size() - 4, 4, L".htm") == 0);
  if (!page) return false;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool OpenLocalPage(const std::wstring& path, int show_command) {
  if (!IsOpenableLocalPage(path)) {
    VLOG_WAR(L"refused to open a file that is not a local web page: {0}") << path;
    return false;
  }
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, show_command);
  if (reinterpret_cast<INT_PTR>(result) <= 32) {
    // Unlike an address, an accepted path may contain spaces, so it is quoted to stay one
    // argument.
    const std::wstring quoted = L"\"" + path + L"\"";
    ShellExecuteW(nullptr, L"open", L"IEXPLORE.EXE", quoted.c_str(), nullptr, show_command);
  }
  return true;
}

bool OpenUrl(const std::string& utf8_url, int show_command) {
  return OpenUrl(UTF8ToUTF16(utf8_url), show_command);
}

bool OpenUrlWithShell(const std::wstring& url, int show_command) {
  return OpenUrl(url, show_command);
}

bool ShellOpen(const std::string& utf8_url, int show_command) {
  return OpenUrl(UTF8ToUTF16(utf8_url), show_command);
}

}  // namespace vbase
