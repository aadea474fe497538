// Naming a thread for an attached debugger: the Windows convention raises
// the software exception 0x406D1388 and expects it to be swallowed. GCC has
// no __try, so a vectored handler that handles exactly that code stands in.
#ifndef BASE_FRAMEWORK_DEBUGGER_THREAD_NAME_H_
#define BASE_FRAMEWORK_DEBUGGER_THREAD_NAME_H_

#include <windows.h>

namespace vbase {

const DWORD kThreadNameException = 0x406D1388;

// Raises the naming exception for |thread_id| and swallows it.
void RaiseThreadNameException(DWORD thread_id, const char* name);

}  // namespace vbase

#endif  // BASE_FRAMEWORK_DEBUGGER_THREAD_NAME_H_
