// Handing the pages of freed heap memory back to the system.
//
// The heaps keep what a closed window freed, ready for the next
// allocations. Windows decommits large free blocks by itself; Wine's heap
// keeps every free page committed, so a chat window of thousands of bubbles
// would leave its whole size behind once closed.
#ifndef BASE_MEMORY_FREE_HEAP_PAGES_H_
#define BASE_MEMORY_FREE_HEAP_PAGES_H_

#include <windows.h>

#include <cstddef>

namespace vbase {

// The whole pages inside |heap|'s free blocks are handed back (MEM_RESET):
// the heap keeps their addresses, and the system gives them zeroed pages
// when they are used again. The blocks' own bookkeeping at either end is
// left alone. Returns the bytes handed back. Does nothing while a debugger
// is attached: debug heaps fill free blocks and check the filling.
size_t ReturnFreeHeapPages(HANDLE heap);

// The same for the heaps this program allocates from: the process heap and
// the C runtime's.
size_t ReturnFreeHeapPagesOfProcess();

}  // namespace vbase

#endif  // BASE_MEMORY_FREE_HEAP_PAGES_H_
