// A fresh folder under the system's temporary folder for one test, removed
// with its files when the test ends; and raw file access for checking what
// landed on disk.
#ifndef BASE_TEST_TEMP_DIR_TEST_UTIL_H_
#define BASE_TEST_TEMP_DIR_TEST_UTIL_H_

#include <windows.h>

#include <string>

#include "base/util/unicode_conversion.h"

namespace vbase_test {

// Owns the folder from construction to destruction. Copying is disabled because the copy's
// destructor would remove the same folder.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    // The process id separates test programs running at once, the atomic counter separates objects
    // within one process, and the tick count helps when an id is used again. The closing backslash
    // lets names be appended directly.
    path_ = std::wstring(temp) + L"vel_base_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(InterlockedIncrement(&counter)) + L"_" + std::to_wstring(GetTickCount()) +
            L"\\";
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScopedTempDir() { RemoveTree(path_); }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The folder, ending in a backslash.
  const std::wstring& path() const { return path_; }
  std::wstring Path(const std::wstring& name) const { return path_ + name; }
  std::string Utf8Path(const std::wstring& name) const { return vbase::UTF16ToUTF8(path_ + name); }

 private:
  // Works depth first, because RemoveDirectoryW removes only empty folders. The folder name must
  // end in a backslash.
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        // Following these entries would recurse into the same folder or climb to its parent. The
        // continue still evaluates the loop condition, so the search moves on.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(folder + name + L"\\");
        } else {
          // DeleteFileW refuses read-only files, so the attributes are reset first.
          SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW((folder + name).c_str());
        }
      } while (FindNextFileW(find, &data));
      // The search handle must be closed before the folder is removed, since it keeps the folder
      // in use.
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }

  std::wstring path_;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadRawFile(const std::wstring& path) {
  std::string data;
  // Full sharing lets a test read a file that the code under test still holds open for writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return data;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ReadFile(file, &data[0], static_cast<DWORD>(data.size()), &read, nullptr);
    // Cuts the string to what was really read; after a failed read that is 0 bytes, hence empty.
    data.resize(read);
  }
  CloseHandle(file);
  return data;
}

inline void WriteRawFile(const std::wstring& path, const std::string& data) {
  // Replaces earlier content, and shares the file with no one while writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace vbase_test

#endif  // BASE_TEST_TEMP_DIR_TEST_UTIL_H_
