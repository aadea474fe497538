// Encrypting and decrypting pages allocates nothing: the codec keeps one AES
// context and one page buffer per database. OpenSSL's allocator can only be
// replaced before its first allocation, so the counting half runs in a
// fresh copy of this test program.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <windows.h>

#include <stdlib.h>

#include <string>

#include "base/db/sqlite_page_crypto.h"

namespace {

const wchar_t kChildVariable[] = L"VEL_CODEC_ALLOCATION_CHILD";
volatile LONG g_allocations = 0;

void* CountingMalloc(size_t size, const char*, int) {
  InterlockedIncrement(&g_allocations);
  return malloc(size);
}
void* CountingRealloc(void* pointer, size_t size, const char*, int) {
  InterlockedIncrement(&g_allocations);
  return realloc(pointer, size);
}
void CountingFree(void* pointer, const char*, int) { free(pointer); }

TEST(DbCodecAllocation, PagesAreEncryptedWithoutAllocating) {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(program) +
                         L"\" --gtest_also_run_disabled_tests --gtest_filter=DbCodecAllocationChild.DISABLED_Count";
  SetEnvironmentVariableW(kChildVariable, L"1");
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessW(program, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  SetEnvironmentVariableW(kChildVariable, nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
  DWORD exit_code = 1;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(0u, exit_code) << "the counting run failed: see its output above";
}

TEST(DbCodecAllocationChild, DISABLED_Count) {
  if (GetEnvironmentVariableW(kChildVariable, nullptr, 0) == 0) GTEST_SKIP() << "run by the test above";
  ASSERT_EQ(1, CRYPTO_set_mem_functions(CountingMalloc, CountingRealloc, CountingFree))
      << "OpenSSL allocated before the test";
  unsigned char key[16];
  PageCodecDeriveKey("key", 3, key);
  EVP_CIPHER_CTX* aes = PageCodecNewAesContext();
  ASSERT_NE(nullptr, aes);
  std::string page(4096, 'p');
  unsigned char* data = reinterpret_cast<unsigned char*>(&page[0]);
  // The first use may set up lazily; the steady state is what counts.
  ASSERT_TRUE(PageCodecEncryptPage(aes, key, 1, data, 4096));
  ASSERT_TRUE(PageCodecDecryptPage(aes, key, 1, data, 4096));
  const LONG before = g_allocations;
  ASSERT_GT(before, 0) << "the counting allocator is not in use";
  for (unsigned int page_number = 1; page_number <= 200; ++page_number) {
    ASSERT_TRUE(PageCodecEncryptPage(aes, key, page_number, data, 4096));
    ASSERT_TRUE(PageCodecDecryptPage(aes, key, page_number, data, 4096));
  }
  EXPECT_EQ(before, g_allocations);
  EXPECT_EQ(std::string(4096, 'p'), page);
  EVP_CIPHER_CTX_free(aes);
}

}  // namespace
