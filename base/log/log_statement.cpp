/*
 * Builds one log line from a format and its streamed arguments. The constructor fixes the time and
 * source position, each << operator turns its argument into text and passes it to AppendArgument,
 * and the destructor joins the parts and hands the line to LogFile. Text moves from fmt_ to text_
 * as placeholders are filled, so arguments must be streamed in placeholder order.
 */
#include "base/log/log.h"

#include <assert.h>

#include "base/file/file_path.h"
#include "base/log/log_escape.h"
#include "base/time/time.h"
#include "base/util/string_number_conversions.h"
#include "base/util/string_printf.h"
#include "base/util/unicode_conversion.h"

namespace {

const int kMaxPlaceholder = 20;

const wchar_t* LevelTag(int level) {
  switch (level) {
    case LV_ERR: return L"LV_ERR";
    case LV_WAR: return L"LV_WAR";
    case LV_APP: return L"LV_APP";
    case LV_PRO: return L"LV_PRO";
    default: return nullptr;
  }
}

}  // namespace

LogStatement::LogStatement(const char* file, long line) {
  const vbase::Time::TimeStruct now = vbase::Time::Now().ToLocalTimeStruct();
  time_ = vbase::StringPrintf(L"[%04d-%02d-%02d %02d:%02d:%02d", now.year_, now.month_,
                              now.day_of_month_, now.hour_, now.minute_, now.second_);
  std::wstring file_name;
  if (!vbase::GetFileNameFromPath(vbase::UTF8ToUTF16(file != nullptr ? file : ""), file_name)) {
    file_name.clear();
  }
  location_ = vbase::StringPrintf(L" %s:%ld ", file_name.c_str(), line);
}

LogStatement& LogStatement::operator<<(const std::wstring& argument) {
  return AppendArgument(vbase::EscapeForLog(argument));
}

// Arguments arrive escaped: whatever they hold stays inside this one line.
LogStatement& LogStatement::AppendArgument(const std::wstring& argument) {
  assert(!fmt_.empty());
  assert(index_ >= 0 && index_ <= kMaxPlaceholder);
  // Repeats the asserts' conditions because NDEBUG builds drop them; a surplus argument is then
  // left out of the line.
  if (!fmt_.empty() && index_ >= 0 && index_ <= kMaxPlaceholder) {
    const std::wstring placeholder = vbase::StringPrintf(L"{%d}", index_);
    const size_t pos = fmt_.find(placeholder);
    assert(pos != std::wstring::npos);
    if (pos != std::wstring::npos) {
      // With "login {0} result {1}" and ann, text_ becomes "login ann" and fmt_ " result {1}";
      // braces inside an argument are never searched.
      text_.append(fmt_, 0, pos);
      text_.append(argument);
      fmt_.erase(0, pos + placeholder.size());
    }
  }
  ++index_;
  return *this;
}

LogStatement& LogStatement::operator<<(const std::string& utf8_argument) {
  return AppendArgument(vbase::EscapeForLog(utf8_argument));
}

LogStatement& LogStatement::operator<<(int64_t argument) {
  return AppendArgument(vbase::Int64ToWString(argument));
}

LogStatement::~LogStatement() {
  const wchar_t* tag = LevelTag(level_);
  assert(tag != nullptr);
  text_.append(fmt_);
  std::wstring line;
  // Twelve covers the six-character tag, the bracket and space, and CR LF.
  line.reserve(time_.size() + location_.size() + text_.size() + 12);
  line.append(time_).append(location_).append(tag != nullptr ? tag : L"").append(L"] ");
  line.append(text_).append(L"\r\n");
  LogFile::GetInstance()->WriteLine(level_, line);
}
