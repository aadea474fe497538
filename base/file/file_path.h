// Splitting paths into directory, file name, extension and components.
// Backslash and slash both count as separators; nothing touches the disk.
#ifndef BASE_FILE_FILE_PATH_H_
#define BASE_FILE_FILE_PATH_H_

#include <list>
#include <string>

namespace vbase {

// Text up to and including the last separator (the whole path when the
// separator is its last character). False for a path of fewer than two
// characters or without a separator after its first character; the out
// string is then left untouched.
bool GetDirectoryFromPath(const std::wstring& path, std::wstring& directory);
bool GetDirectoryFromPath(const std::string& path, std::string& directory);

// Text after the last separator. False when the path ends with a separator,
// has none, or has its only separator as the first character.
bool GetFileNameFromPath(const std::wstring& path, std::wstring& name);

// The last component's text from its last dot on, dot included. False for
// an empty path or a last component without a dot.
bool GetFileExtension(const std::wstring& path, std::wstring& extension);

// Components in order, each followed by a backslash when a separator
// followed it (C:/a//b/ gives C:\ a\ b\). False only for a null path.
bool ParsePathComponents(const wchar_t* path, std::list<std::wstring>& components);

}  // namespace vbase

#endif  // BASE_FILE_FILE_PATH_H_
