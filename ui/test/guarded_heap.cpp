/*
 * Backs the program's new and delete with two heaps: malloc, and a region where each object has
 * pages of its own. Allocate picks the guarded heap while at least one scope is alive and falls
 * back to malloc when the region cannot serve the request. Free goes by the address alone, so an
 * object may be deleted after its scope has ended or inside a scope that began after it was made.
 * The fault handler tells by the same address test whether an access violation is its own to
 * report.
 */
#include "ui/test/guarded_heap.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const size_t kPage = 4096;
// Address space only: pages are committed one allocation at a time.
const size_t kRegionBytes = sizeof(void*) == 8 ? size_t(1) << 30 : size_t(1) << 28;
const size_t kAlignment = 16;

// Placed just before each guarded object.
struct Header {
  char* first_page;
  size_t span;  // committed bytes from first_page
};

std::atomic<int> g_scopes{0};
SRWLOCK g_lock = SRWLOCK_INIT;
// Null until the first guarded allocation reserves it. g_lock covers the reservation and
// g_region_used, which only grows, so no address is handed out twice.
char* g_region = nullptr;
size_t g_region_used = 0;
PVOID g_fault_handler = nullptr;

bool InRegion(const void* p) {
  const char* c = static_cast<const char*>(p);
  return g_region && c >= g_region && c < g_region + kRegionBytes;
}

// The object ends where its last page ends, and an uncommitted page follows
// it, so reads past its end fault as well.
void* GuardedAllocate(size_t size) {
  // For size 20 on a 64-bit build, body is 32 and span is one page of 4096. The object then starts
  // at first_page + 4064, with its 16-byte header at 4048. For size 4096 the header no longer fits
  // beside the object, so span becomes 8192.
  size_t body = (size + kAlignment - 1) / kAlignment * kAlignment;
  if (body == 0) body = kAlignment;
  const size_t span = (body + sizeof(Header) + kPage - 1) / kPage * kPage;
  char* first_page = nullptr;
  ::AcquireSRWLockExclusive(&g_lock);
  if (!g_region) {
    g_region = static_cast<char*>(
        ::VirtualAlloc(nullptr, kRegionBytes, MEM_RESERVE, PAGE_NOACCESS));
  }
  // The extra kPage is the gap that stays uncommitted. A small object therefore uses 8192 bytes of
  // address space, which lets the 64-bit region hold 131072 of them.
  if (g_region && g_region_used + span + kPage <= kRegionBytes) {
    first_page = g_region + g_region_used;
    g_region_used += span + kPage;
  }
  ::ReleaseSRWLockExclusive(&g_lock);
  // Committing needs no lock, because this range already belongs to the calling thread alone. If
  // it fails, the range stays used up and Allocate turns to malloc.
  if (!first_page || !::VirtualAlloc(first_page, span, MEM_COMMIT, PAGE_READWRITE)) return nullptr;
  char* object = first_page + span - body;
  Header* header = reinterpret_cast<Header*>(object) - 1;
  header->first_page = first_page;
  header->span = span;
  return object;
}

void GuardedFree(void* p) {
  const Header* header = static_cast<const Header*>(p) - 1;
  ::VirtualFree(header->first_page, header->span, MEM_DECOMMIT);
}

void* Allocate(size_t size) {
  if (g_scopes.load(std::memory_order_relaxed) > 0) {
    if (void* p = GuardedAllocate(size)) return p;
  }
  // malloc(0) may return null, which operator new would take for a failure.
  return std::malloc(size ? size : 1);
}

void Free(void* p) {
  if (!p) return;
  if (InRegion(p)) {
    GuardedFree(p);
  } else {
    std::free(p);
  }
}

// Writes to the handle without stdio buffering, since TerminateProcess would not flush such
// buffers.
void WriteError(const char* text, int length) {
  DWORD written = 0;
  if (length > 0) {
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written,
                nullptr);
  }
}

// One code address as module and offset, for addr2line.
void WriteFrame(int frame, uintptr_t address) {
  // Stays null for an address outside all modules; the line then shows "?" and the absolute
  // address.
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(address), &module);
  char name[MAX_PATH] = "?";
  if (module) ::GetModuleFileNameA(module, name, MAX_PATH);
  const char* base = std::strrchr(name, '\\');
  char line[MAX_PATH + 64];
  WriteError(line, std::snprintf(line, sizeof(line), "  #%d %s+0x%llx\n", frame,
                                 base ? base + 1 : name,
                                 static_cast<unsigned long long>(
                                     address - reinterpret_cast<uintptr_t>(module))));
}

// The faulting call stack (the faulting address alone where the unwinder
// is not at hand).
void WriteStack(const CONTEXT& fault_context) {
#if defined(__x86_64__)
  CONTEXT context = fault_context;
  for (int frame = 0; frame < 24 && context.Rip; ++frame) {
    WriteFrame(frame, context.Rip);
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
    // On x64 a function without unwind data is a leaf that leaves the stack pointer alone, so its
    // return address lies at Rsp.
    if (!function) {
      context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
      context.Rsp += 8;
      continue;
    }
    void* handler_data = nullptr;
    DWORD64 establisher = 0;
    ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context,
                       &handler_data, &establisher, nullptr);
  }
#else
  WriteFrame(0, fault_context.Eip);
#endif
}

LONG CALLBACK OnFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const void* address = reinterpret_cast<const void*>(record->ExceptionInformation[1]);
  if (!InRegion(address)) return EXCEPTION_CONTINUE_SEARCH;
  char text[160];
  WriteError(text, std::snprintf(text, sizeof(text), "use of freed memory: %s of %p\n",
                                 record->ExceptionInformation[0] ? "write" : "read", address));
  WriteStack(*info->ContextRecord);
  ::TerminateProcess(::GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

namespace ui_test {

GuardedHeapScope::GuardedHeapScope() {
  // Installed before the count rises, and kept after the last scope, so late uses of freed objects
  // are still reported.
  if (!g_fault_handler) g_fault_handler = ::AddVectoredExceptionHandler(1, &OnFault);
  g_scopes.fetch_add(1);
}

GuardedHeapScope::~GuardedHeapScope() { g_scopes.fetch_sub(1); }

bool GuardedHeapScope::IsGuarded(const void* p) { return InRegion(p); }

bool GuardedHeapScope::IsFreed(const void* p) {
  if (!InRegion(p)) return false;
  MEMORY_BASIC_INFORMATION info = {};
  if (!::VirtualQuery(p, &info, sizeof(info))) return false;
  // Decommitted pages go back to the reserved state, and since addresses are not reused, a freed
  // object keeps this answer.
  return info.State != MEM_COMMIT;
}

}  // namespace ui_test

// The test program's allocation functions: every new and delete of the
// program goes through them.
void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
