#include "base/log/log.h"

#include <windows.h>

#include "base/util/unicode_conversion.h"

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const DWORD kTrimCopyBlock = 0x3000;

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void Close() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

bool WriteBytes(HANDLE file, const char* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, data, size, &written, nullptr) && written == size;
}

}  // namespace

LogFile* LogFile::GetInstance() {
  // Never destroyed: statements made by other objects' destructors at exit
  // still find it.
  static LogFile* instance = new LogFile();
  return instance;
}

void LogFile::SetLogFile(const std::wstring& path) {
  vbase::ScopedLock guard(lock_);
  CloseFile();
  path_ = path;
}

void LogFile::SetLogLevel(int level) {
  vbase::ScopedLock guard(lock_);
  level_ = level;
}

void LogFile::CloseFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

void LogFile::WriteLine(int level, const std::wstring& line) {
  {
    vbase::ScopedLock guard(lock_);
    if (level > level_ || path_.empty()) return;
  }
  const std::string utf8 = vbase::UTF16ToUTF8(line);

  vbase::ScopedLock guard(lock_);
  if (path_.empty()) return;
  // The file stays open between lines: opening it for each one cost three
  // round trips to the Wine server. Each line is still written at once.
  if (file_ == INVALID_HANDLE_VALUE) {
    file_ = CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) WriteBytes(file_, kByteOrderMark, 3);
  }
  // A write that fails (the file removed, the disk full) opens the file
  // anew for the next line.
  if (!WriteBytes(file_, utf8.data(), static_cast<DWORD>(utf8.size()))) CloseFile();
}

void LogFile::TrimToLimit() {
  vbase::ScopedLock guard(lock_);
  if (path_.empty()) return;
  // The log is replaced by its cut copy below; the next line opens that.
  CloseFile();
  ScopedHandle log(CreateFileW(path_.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log.valid()) return;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(log.get(), &size) || size.QuadPart <= kMaxSize) return;
  LARGE_INTEGER start;
  start.QuadPart = size.QuadPart - kMaxSize;
  if (!SetFilePointerEx(log.get(), start, nullptr, FILE_BEGIN)) return;

  const std::wstring kept_path = path_ + L".old";
  ScopedHandle kept(CreateFileW(kept_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!kept.valid()) return;
  char block[kTrimCopyBlock];
  bool copied = true;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(log.get(), block, kTrimCopyBlock, &read, nullptr)) {
      copied = false;
      break;
    }
    if (read == 0) break;
    if (!WriteBytes(kept.get(), block, read)) {
      copied = false;
      break;
    }
  }
  kept.Close();
  log.Close();
  // Replace the log only with a complete copy, in one step, so a failure
  // never leaves the application without its log.
  if (!copied ||
      !MoveFileExW(kept_path.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(kept_path.c_str());
  }
}
