// A function of a library loaded at run time, null when the library or the
// function is missing.
#pragma once

#include <windows.h>

namespace localcloud::media {

template <typename F>
void FindLibraryFunction(HMODULE module, const char* name, F* fn) {
  *fn = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace localcloud::media
