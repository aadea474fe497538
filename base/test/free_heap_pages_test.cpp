#include "base/memory/free_heap_pages.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <cstring>
#include <vector>

namespace {

// The committed private bytes of this process (Wine reports them as the
// page-file usage and leaves PrivateUsage 0).
double PrivateMegabytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof(counters));
  const SIZE_T bytes = counters.PrivateUsage > counters.PagefileUsage ? counters.PrivateUsage : counters.PagefileUsage;
  return bytes / (1024.0 * 1024.0);
}

// Most of 64 MB of small blocks freed, one block of every 64 kept: the
// freed pages go back to the system, and the heap, the kept blocks and new
// allocations in the returned places stay sound.
TEST(FreeHeapPagesTest, FreedPagesGoBackAndTheHeapStaysSound) {
  HANDLE heap = ::HeapCreate(0, 0, 0);
  ASSERT_TRUE(heap);
  const size_t kBlock = 1024, kBlocks = 64 * 1024;
  std::vector<unsigned char*> blocks(kBlocks);
  for (size_t i = 0; i < kBlocks; ++i) {
    blocks[i] = static_cast<unsigned char*>(::HeapAlloc(heap, 0, kBlock));
    ASSERT_TRUE(blocks[i]);
    std::memset(blocks[i], static_cast<int>(i & 0xFF), kBlock);
  }
  std::vector<size_t> kept;
  for (size_t i = 0; i < kBlocks; ++i) {
    if (i % 64 == 0) kept.push_back(i);
    else ::HeapFree(heap, 0, blocks[i]);
  }
  const double before = PrivateMegabytes();
  const size_t returned = vbase::ReturnFreeHeapPages(heap);
  const double after = PrivateMegabytes();
  EXPECT_GT(returned, 40u * 1024 * 1024);
  EXPECT_GT(before - after, 40.0) << before << " MB before, " << after << " MB after";

  EXPECT_TRUE(::HeapValidate(heap, 0, nullptr));
  for (size_t i : kept) {
    for (size_t b = 0; b < kBlock; b += 97) ASSERT_EQ(blocks[i][b], static_cast<unsigned char>(i & 0xFF)) << i;
  }
  // The returned places are used again, and read back what was written.
  std::vector<unsigned char*> again;
  for (size_t i = 0; i < kBlocks / 2; ++i) {
    unsigned char* block = static_cast<unsigned char*>(::HeapAlloc(heap, 0, 2 * kBlock));
    ASSERT_TRUE(block);
    std::memset(block, 0x5A, 2 * kBlock);
    again.push_back(block);
  }
  for (unsigned char* block : again) ASSERT_EQ(block[2 * kBlock - 1], 0x5A);
  EXPECT_TRUE(::HeapValidate(heap, 0, nullptr));
  ::HeapDestroy(heap);
}

// A heap with nothing free and the process's own heaps are walked without
// harm.
TEST(FreeHeapPagesTest, BusyHeapsAndTheProcessHeaps) {
  HANDLE heap = ::HeapCreate(0, 0, 0);
  ASSERT_TRUE(heap);
  void* block = ::HeapAlloc(heap, 0, 100);
  vbase::ReturnFreeHeapPages(heap);
  EXPECT_TRUE(::HeapValidate(heap, 0, nullptr));
  ::HeapFree(heap, 0, block);
  ::HeapDestroy(heap);
  EXPECT_EQ(vbase::ReturnFreeHeapPages(nullptr), 0u);

  std::vector<char*> freed;
  for (int i = 0; i < 10000; ++i) freed.push_back(new char[512]);
  for (char* p : freed) delete[] p;
  vbase::ReturnFreeHeapPagesOfProcess();
  EXPECT_TRUE(::HeapValidate(::GetProcessHeap(), 0, nullptr));
  std::vector<char> after(1 << 20, 'x');
  EXPECT_EQ(after.back(), 'x');
}

}  // namespace
