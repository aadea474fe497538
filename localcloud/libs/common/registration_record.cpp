#include "localcloud/libs/common/registration_record.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "localcloud/libs/common/text.h"

namespace localcloud {

void RecordRegistration(const char* export_name) {
  wchar_t path[MAX_PATH];
  const DWORD length =
      ::GetEnvironmentVariableW(Utf8ToWide(kRegistrationRecordVariable).c_str(), path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return;
  // Appends are serialised within one library; the libraries of a client
  // register from one thread, one call after the other.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return;
  const std::string line = Str(export_name) + "\n";
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace localcloud
