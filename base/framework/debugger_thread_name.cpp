#include "base/framework/debugger_thread_name.h"

namespace vbase {

namespace {

// The record a debugger reads from the exception's arguments.
struct ThreadNameInfo {
  DWORD type;         // always 0x1000
  const char* name;
  DWORD thread_id;
  DWORD flags;        // reserved, 0
};

LONG CALLBACK SwallowThreadNameException(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == kThreadNameException)
    return EXCEPTION_CONTINUE_EXECUTION;
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void RaiseThreadNameException(DWORD thread_id, const char* name) {
  ThreadNameInfo info;
  info.type = 0x1000;
  info.name = name;
  info.thread_id = thread_id;
  info.flags = 0;
  // First in line, so no other handler sees the exception.
  PVOID handler = ::AddVectoredExceptionHandler(1, SwallowThreadNameException);
  ::RaiseException(kThreadNameException, 0, sizeof(info) / sizeof(ULONG_PTR),
                   reinterpret_cast<const ULONG_PTR*>(&info));
  if (handler)
    ::RemoveVectoredExceptionHandler(handler);
}

}  // namespace vbase
