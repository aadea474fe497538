// Files, directories and module paths. Failures are reported through the
// result only (false, -1 or an empty string); nothing is logged or thrown.
#ifndef BASE_FILE_FILE_UTIL_H_
#define BASE_FILE_FILE_UTIL_H_

#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include <string>

namespace vbase {

// Full path of a module file (at most MAX_PATH characters).
std::wstring GetModuleFilePath(HMODULE module);
// Directory of a module file, ending in a separator; empty on failure.
std::wstring GetModuleDirectory(HMODULE module);
// Directory of the module that holds the program's own code, where the
// settings, version, language and pinyin files are read from.
std::wstring GetCurrentModuleDirectory();

// Creates every missing directory of the path; true when it is a directory
// afterwards. Levels created before a failure stay.
bool CreateDirectoryRecursively(const wchar_t* path);

// Writes the bytes to a temporary file beside the target and then replaces
// the target with it, so an existing file survives a failed write. Returns
// the number of bytes written, or -1.
int WriteFileData(const std::wstring& path, const std::string& data);
// Reads a whole file (other readers and writers allowed). False for a
// missing or unreadable file or one of 4 GB or more.
bool ReadFileData(const std::wstring& path, std::string& data);
// Size from the file's directory entry; -1 when nothing is found.
int64_t QueryFileSize(const std::wstring& path);
// Copies, overwriting the target; false at once for a path of MAX_PATH or
// more characters.
bool CopyFileTo(const std::wstring& source, const std::wstring& target);
bool RemoveFile(const std::wstring& path);
// True for an existing file or directory (UTF-8 path).
bool FileExists(const std::string& utf8_path);
// Converts to the system ANSI code page; unmappable characters become the
// system's replacement. Always true.
bool WideToAnsi(const std::wstring& text, std::string& ansi);

// Closes an owned stdio file when it goes out of scope.
class ScopedStdioFile {
 public:
  explicit ScopedStdioFile(FILE* file = nullptr) : file_(file) {}
  ~ScopedStdioFile() { Reset(); }
  ScopedStdioFile(const ScopedStdioFile&) = delete;
  ScopedStdioFile& operator=(const ScopedStdioFile&) = delete;

  FILE* get() const { return file_; }
  void Reset(FILE* file = nullptr) {
    if (file_ != nullptr) fclose(file_);
    file_ = file;
  }

 private:
  FILE* file_;
};

}  // namespace vbase

#endif  // BASE_FILE_FILE_UTIL_H_
