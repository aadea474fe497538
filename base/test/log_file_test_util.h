// Sends the log to a file for the life of a test, so that the test can read
// back what the code under test logged.
#ifndef BASE_TEST_LOG_FILE_TEST_UTIL_H_
#define BASE_TEST_LOG_FILE_TEST_UTIL_H_

#include <string>
#include <utility>

#include "base/file/file_util.h"
#include "base/log/log.h"

namespace vbase_test {

class ScopedLogFile {
 public:
  explicit ScopedLogFile(std::wstring path) : path_(std::move(path)) {
    LogFile::GetInstance()->SetLogLevel(LV_PRO);
    LogFile::GetInstance()->SetLogFile(path_);
  }
  ~ScopedLogFile() { LogFile::GetInstance()->SetLogFile(L""); }
  ScopedLogFile(const ScopedLogFile&) = delete;
  ScopedLogFile& operator=(const ScopedLogFile&) = delete;

  // What has been logged so far.
  std::string Text() const {
    std::string text;
    vbase::ReadFileData(path_, text);
    return text;
  }

 private:
  std::wstring path_;
};

}  // namespace vbase_test

#endif  // BASE_TEST_LOG_FILE_TEST_UTIL_H_
