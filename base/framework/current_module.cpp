#include "base/framework/current_module.h"

namespace vbase {

HMODULE GetCurrentModuleHandle() {
  // The allocation base of the region holding this very function is the
  // module that contains the base library's code.
  MEMORY_BASIC_INFORMATION info = {};
  if (!::VirtualQuery(reinterpret_cast<const void*>(&GetCurrentModuleHandle), &info, sizeof(info)))
    return nullptr;
  return static_cast<HMODULE>(info.AllocationBase);
}

}  // namespace vbase
