#include "base/memory/free_heap_pages.h"

#include <malloc.h>

#include <cstdint>

namespace vbase {
namespace {

// Room left untouched at each end of a free block: its header and list
// links at the start, the back pointer some heaps keep at its end.
const uintptr_t kBookkeeping = 64;

uintptr_t PageSize() {
  SYSTEM_INFO info = {};
  ::GetSystemInfo(&info);
  return info.dwPageSize;
}

}  // namespace

size_t ReturnFreeHeapPages(HANDLE heap) {
  if (!heap || ::IsDebuggerPresent()) return 0;
  static const uintptr_t page = PageSize();
  if (!::HeapLock(heap)) return 0;
  size_t returned = 0;
  PROCESS_HEAP_ENTRY entry = {};
  while (::HeapWalk(heap, &entry)) {
    const WORD not_free = PROCESS_HEAP_ENTRY_BUSY | PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE;
    if ((entry.wFlags & not_free) != 0 || entry.cbData < 2 * kBookkeeping + page) continue;
    const uintptr_t data = reinterpret_cast<uintptr_t>(entry.lpData);
    const uintptr_t first = (data + kBookkeeping + page - 1) & ~(page - 1);
    const uintptr_t end = (data + entry.cbData - kBookkeeping) & ~(page - 1);
    if (end <= first) continue;
    if (::VirtualAlloc(reinterpret_cast<void*>(first), end - first, MEM_RESET, PAGE_READWRITE)) {
      returned += end - first;
    }
  }
  ::HeapUnlock(heap);
  return returned;
}

size_t ReturnFreeHeapPagesOfProcess() {
  HANDLE process_heap = ::GetProcessHeap();
  HANDLE runtime_heap = reinterpret_cast<HANDLE>(_get_heap_handle());
  size_t returned = ReturnFreeHeapPages(process_heap);
  if (runtime_heap != process_heap) returned += ReturnFreeHeapPages(runtime_heap);
  return returned;
}

}  // namespace vbase
