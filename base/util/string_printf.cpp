#include "base/util/string_printf.h"

#include <stdio.h>
#include <wchar.h>

#include <memory>

namespace vbase {
namespace {

const size_t kStackBufferChars = 1024;
const size_t kMaxOutputChars = 1u << 25;

// Formats into buffer[size]; returns true when the output and its
// terminator fit.
bool FormatInto(char* buffer, size_t size, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int written = vsnprintf(buffer, size, format, copy);
  va_end(copy);
  return written >= 0 && static_cast<size_t>(written) < size;
}

bool FormatInto(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The Windows runtime's own wide formatter, so that "%s" takes a wide
  // string as every caller expects (MinGW's C99 vswprintf reads it as
  // narrow). It gives -1 both for a failure and for output that does not fit.
  const int written = _vsnwprintf(buffer, size, format, copy);
  va_end(copy);
  return written >= 0 && static_cast<size_t>(written) < size;
}

// Stack buffer first; then heap buffers of 2048, 4096, ... characters up to
// 2^25, the output appended as soon as it fits with its terminator.
template <typename Char>
void AppendFormatted(const Char* format, va_list args, std::basic_string<Char>& output) {
  if (format == nullptr) return;
  Char stack_buffer[kStackBufferChars];
  if (FormatInto(stack_buffer, kStackBufferChars, format, args)) {
    output.append(stack_buffer);
    return;
  }
  for (size_t size = kStackBufferChars * 2; size <= kMaxOutputChars; size *= 2) {
    std::unique_ptr<Char[]> heap_buffer(new Char[size]);
    if (FormatInto(heap_buffer.get(), size, format, args)) {
      output.append(heap_buffer.get());
      return;
    }
  }
}

}  // namespace

void StringAppendV(const wchar_t* format, va_list args, std::wstring& output) {
  AppendFormatted(format, args, output);
}

void StringAppendV(const char* format, va_list args, std::string& output) {
  AppendFormatted(format, args, output);
}

std::wstring StringPrintf(const wchar_t* format, ...) {
  std::wstring output;
  va_list args;
  va_start(args, format);
  StringAppendV(format, args, output);
  va_end(args);
  return output;
}

std::string StringPrintf(const char* format, ...) {
  std::string output;
  va_list args;
  va_start(args, format);
  StringAppendV(format, args, output);
  va_end(args);
  return output;
}

void StringPrintfInto(std::wstring& output, const wchar_t* format, ...) {
  output.clear();
  va_list args;
  va_start(args, format);
  StringAppendV(format, args, output);
  va_end(args);
}

void StringPrintfInto(std::string& output, const char* format, ...) {
  output.clear();
  va_list args;
  va_start(args, format);
  StringAppendV(format, args, output);
  va_end(args);
}

}  // namespace vbase
