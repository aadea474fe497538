// The process's text log: one UTF-8 file, one line per statement.
//
//   VLOG_APP(L"login {0} result {1}") << account << code;
//
// writes "[2016-03-01 10:20:30 login.cpp:24 LV_APP] login ann result 200"
// followed by CR LF, when the level is within the file's threshold and the
// application has set the file's path (at login); otherwise nothing.
#ifndef BASE_LOG_LOG_H_
#define BASE_LOG_LOG_H_

#include <stdint.h>

#include <string>

#include "base/synchronization/lock.h"

enum LogLevel {
  LV_ERR = 0,
  LV_WAR = 1,
  LV_APP = 2,
  LV_PRO = 3,
};

class LogFile {
 public:
  // Log files above this size are cut to their last kMaxSize bytes.
  static const int64_t kMaxSize = 0x200000;

  static LogFile* GetInstance();

  void SetLogFile(const std::wstring& path);
  void SetLogLevel(int level);
  // Appends a finished line when the level is within the threshold and a
  // path is set; a new file starts with the UTF-8 byte-order mark.
  void WriteLine(int level, const std::wstring& line);
  // Keeps only the last kMaxSize bytes of a larger file (from wherever the
  // cut falls; the result has no byte-order mark).
  void TrimToLimit();

 private:
  LogFile() = default;
  // Closes the kept file; the lock is held.
  void CloseFile();

  vbase::Lock lock_;
  std::wstring path_;
  int level_ = 0;
  HANDLE file_ = INVALID_HANDLE_VALUE;  // the log file, kept open between lines
};

// One log line, built while its arguments are streamed in and written when
// the statement ends. Placeholders "{0}" to "{20}" in fmt_ take the
// arguments in order.
class LogStatement {
 public:
  LogStatement(const char* file, long line);
  ~LogStatement();
  LogStatement(const LogStatement&) = delete;
  LogStatement& operator=(const LogStatement&) = delete;

  // Sets the level and the format in one step (used by the VLOG macros).
  LogStatement& With(int level, const std::wstring& format) {
    level_ = level;
    fmt_ = format;
    return *this;
  }

  // Text arguments are escaped (base/log/log_escape.h): a line break,
  // control character or invalid UTF-8 in them cannot start a new line.
  LogStatement& operator<<(const std::wstring& argument);
  LogStatement& operator<<(const std::string& utf8_argument);
  LogStatement& operator<<(int64_t argument);

  std::wstring fmt_;   // the part of the format not consumed yet
  int index_ = 0;      // number of the next placeholder
  int level_ = LV_PRO;

 private:
  LogStatement& AppendArgument(const std::wstring& argument);

  std::wstring text_;
  std::wstring time_;
  std::wstring location_;
};

#define VLOG_ERR(format) LogStatement(__FILE__, __LINE__).With(LV_ERR, format)
#define VLOG_WAR(format) LogStatement(__FILE__, __LINE__).With(LV_WAR, format)
#define VLOG_APP(format) LogStatement(__FILE__, __LINE__).With(LV_APP, format)
#define VLOG_PRO(format) LogStatement(__FILE__, __LINE__).With(LV_PRO, format)

#endif  // BASE_LOG_LOG_H_
