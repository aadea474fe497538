// Threads that run a library's code. Each holds a reference on the library
// module while it runs and drops it as its very last act
// (FreeLibraryAndExitThread), so a caller that unloads the library while
// such a thread is still finishing never pulls the code from under it.
#pragma once

#include <functional>

namespace localcloud {

// False when the thread could not be started (the task is then not run).
bool StartLibraryThread(std::function<void()> task);

}  // namespace localcloud
