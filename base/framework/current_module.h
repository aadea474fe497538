#ifndef BASE_FRAMEWORK_CURRENT_MODULE_H_
#define BASE_FRAMEWORK_CURRENT_MODULE_H_

#include <windows.h>

namespace vbase {

// The module (executable) that holds the base library's code.
HMODULE GetCurrentModuleHandle();

}  // namespace vbase

#endif  // BASE_FRAMEWORK_CURRENT_MODULE_H_
