/*
 * Wraps Win32 file calls for module paths, directories and whole-file reads and writes. Writing
 * goes through a temporary file that replaces the target at the end, while reading asks for the
 * size first and then expects exactly that many bytes. Creating nested directories relies on the
 * path splitter to get each level.
 */
#include "base/file/file_util.h"

#include <share.h>

#include <algorithm>
#include <list>

#include "base/file/file_path.h"
#include "base/framework/current_module.h"
#include "base/util/unicode_conversion.h"

namespace vbase {
namespace {

// A path that is missing or cannot be queried counts as no directory.
bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteAll(HANDLE file, const std::string& data) {
  size_t written_total = 0;
  while (written_total < data.size()) {
    // WriteFile takes a 32-bit length, so the data goes out in pieces of at most 1 GiB.
    const DWORD chunk = static_cast<DWORD>(
        std::min<size_t>(data.size() - written_total, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data() + written_total, chunk, &written, nullptr) || written != chunk) {
      return false;
    }
    written_total += written;
  }
  return true;
}

}  // namespace

std::wstring GetModuleFilePath(HMODULE module) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  // On failure the length is 0 and the result empty. A path too long for the buffer comes back cut
  // off.
  return std::wstring(buffer, std::min<DWORD>(length, MAX_PATH));
}

std::wstring GetModuleDirectory(HMODULE module) {
  std::wstring directory;
  if (!GetDirectoryFromPath(GetModuleFilePath(module), directory)) return std::wstring();
  return directory;
}

std::wstring GetCurrentModuleDirectory() {
  return GetModuleDirectory(GetCurrentModuleHandle());
}

bool CreateDirectoryRecursively(const wchar_t* path) {
  if (path == nullptr) return false;
  if (IsDirectory(path)) return true;
  std::list<std::wstring> prefixes;
  ParsePathComponents(path, prefixes);
  if (prefixes.empty()) return false;
  std::wstring prefix;
  for (std::wstring& component : prefixes) {
    prefix += component;
    component = prefix;
  }
  // CreateDirectoryW makes one level at a time, so parents must come first. Levels already made
  // stay in place if a later one fails.
  for (const std::wstring& level : prefixes) {
    if (IsDirectory(level)) continue;
    if (!CreateDirectoryW(level.c_str(), nullptr)) {
      // Somebody may have created it meanwhile.
      if (GetLastError() != ERROR_ALREADY_EXISTS || !IsDirectory(level)) return false;
    }
  }
  return true;
}

int WriteFileData(const std::wstring& path, const std::string& data) {
  // The byte count is returned as an int, so larger data could not be reported.
  if (data.size() > 0x7FFFFFFF) return -1;
  // A temporary file in the target's directory, so that the final replace
  // stays on one volume and the old file is kept until the new one is whole.
  const std::wstring temporary = path + L".tmp" + std::to_wstring(GetCurrentProcessId()) +
                                 L"_" + std::to_wstring(GetCurrentThreadId());
  // CREATE_ALWAYS overwrites a leftover temporary file of the same name. The process and thread
  // ids keep simultaneous writers apart.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  // The data is flushed before the rename, so that the target name does not come to refer to
  // content still waiting in the cache.
  const bool written = WriteAll(file, data) && FlushFileBuffers(file);
  // The file was opened without sharing, so it must be closed before it can be moved.
  CloseHandle(file);
  if (!written ||
      !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    return -1;
  }
  // Empty data is a success that returns 0, so callers must test for -1.
  return static_cast<int>(data.size());
}

bool ReadFileData(const std::wstring& path, std::string& data) {
  const int64_t size = QueryFileSize(path);
  // A size below 4 GiB fits size_t even where that has 32 bits.
  if (size < 0 || size >= 0x100000000LL) return false;
  // _wfsopen with _SH_DENYNO: other readers and writers stay allowed.
  ScopedStdioFile file(_wfsopen(path.c_str(), L"rb", _SH_DENYNO));
  if (file.get() == nullptr) return false;
  data.resize(static_cast<size_t>(size));
  // An empty file is done here, with data already emptied by the resize.
  if (size == 0) return true;
  // If the file shrank after its size was taken, the read falls short and fails; bytes added since
  // then are not read.
  return fread(&data[0], 1, data.size(), file.get()) == data.size();
}

// Takes the size from the directory entry, without opening the file.
int64_t QueryFileSize(const std::wstring& path) {
  WIN32_FIND_DATAW find_data;
  HANDLE find = FindFirstFileW(path.c_str(), &find_data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  // The high half is widened before the shift: high 1 and low 5 give 4294967301.
  return (static_cast<int64_t>(find_data.nFileSizeHigh) << 32) | find_data.nFileSizeLow;
}

bool CopyFileTo(const std::wstring& source, const std::wstring& target) {
  // MAX_PATH counts the terminating zero, so at most 259 characters pass.
  if (source.size() >= MAX_PATH || target.size() >= MAX_PATH) return false;
  // FALSE lets the copy overwrite an existing target.
  return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

bool RemoveFile(const std::wstring& path) {
  return DeleteFileW(path.c_str()) != FALSE;
}

bool FileExists(const std::string& utf8_path) {
  const std::wstring path = UTF8ToUTF16(utf8_path);
  // Directories count as existing too.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WideToAnsi(const std::wstring& text, std::string& ansi) {
  ansi.clear();
  if (text.empty()) return true;
  // The first call just measures. With an explicit length no terminator is counted, and zero
  // characters inside the text are converted as well.
  const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return true;
  ansi.resize(length);
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &ansi[0], length,
                      nullptr, nullptr);
  return true;
}

}  // namespace vbase
