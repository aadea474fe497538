/*
 * Splits paths purely as text. The directory and file name functions share one backward search for
 * the last separator, which ignores the first character. The extension and component functions
 * scan for themselves and do count a separator there.
 */
#include "base/file/file_path.h"

namespace vbase {
namespace {

template <typename Char>
bool IsSeparator(Char c) {
  return c == '\\' || c == '/';
}

// Position of the last separator, examined from the last character back to
// the second one (NUL characters skipped); npos when there is none.
template <typename Char>
size_t FindLastSeparator(const std::basic_string<Char>& path) {
  if (path.size() < 2) return std::basic_string<Char>::npos;
  // Stopping at index 1 also keeps the unsigned counter from wrapping below zero.
  for (size_t i = path.size() - 1; i >= 1; --i) {
    if (path[i] == 0) continue;
    if (IsSeparator(path[i])) return i;
  }
  return std::basic_string<Char>::npos;
}

template <typename Char>
bool DirectoryOf(const std::basic_string<Char>& path, std::basic_string<Char>& directory) {
  const size_t separator = FindLastSeparator(path);
  if (separator == std::basic_string<Char>::npos) return false;
  directory = path.substr(0, separator + 1);
  return true;
}

}  // namespace

bool GetDirectoryFromPath(const std::wstring& path, std::wstring& directory) {
  return DirectoryOf(path, directory);
}

bool GetDirectoryFromPath(const std::string& path, std::string& directory) {
  return DirectoryOf(path, directory);
}

bool GetFileNameFromPath(const std::wstring& path, std::wstring& name) {
  const size_t separator = FindLastSeparator(path);
  if (separator == std::wstring::npos || separator == path.size() - 1) return false;
  name = path.substr(separator + 1);
  return true;
}

bool GetFileExtension(const std::wstring& path, std::wstring& extension) {
  if (path.empty()) return false;
  // Only the last component counts: a dot in a directory name is no
  // extension of the file.
  size_t component_start = 0;
  // i is one past the character examined, so on a match it is the start of the last component.
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      component_start = i;
      break;
    }
  }
  const size_t dot = path.rfind(L'.');
  // In C:\a.b\c the last dot is at 4 but the component starts at 7, so there is no extension.
  if (dot == std::wstring::npos || dot < component_start) return false;
  extension = path.substr(dot);
  return true;
}

bool ParsePathComponents(const wchar_t* path, std::list<std::wstring>& components) {
  components.clear();
  if (path == nullptr) return false;
  const wchar_t* pos = path;
  while (*pos != 0) {
    const wchar_t* start = pos;
    while (*pos != 0 && !IsSeparator(*pos)) ++pos;
    components.push_back(std::wstring(start, pos));
    if (*pos != 0) {
      // A run of separators, of either kind, becomes a single backslash.
      components.back().push_back(L'\\');
      while (*pos != 0 && IsSeparator(*pos)) ++pos;
    }
  }
  return true;
}

}  // namespace vbase
