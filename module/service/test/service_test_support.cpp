/*
 * Gives tests a blocking hand-over to thread 0 and throwaway files on disk. A posted task signals
 * a Windows event on which the caller waits. The folder class creates its folder in the
 * constructor and hands it to the recursive removal in the destructor, the same removal that tests
 * can call directly.
 */
#include "module/service/test/service_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"

namespace service_test {

// The event is manual-reset, so a task that ends before the wait begins still releases it. Never
// call this on thread 0, since the wait would block the thread that has to run the task.
void RunOnUi(const std::function<void()>& work) {
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(vbase::ThreadManager::PostTask(0, [&work, done] {
    work();
    ::SetEvent(done);
  }));
  // A safety bound only: the step normally runs at once.
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(done, 60000));
  ::CloseHandle(done);
}

// Paths of MAX_PATH characters or more need the "\\?\" form.
void RemoveTree(const std::wstring& folder) {
  if (folder.empty())
    return;
  std::wstring path = folder;
  // Child names are appended with their own separator, and Windows does not tidy up doubled ones
  // under the prefix.
  if (path.back() == L'\\')
    path.pop_back();
  // Recursive calls arrive with the prefix already in place.
  if (path.compare(0, 4, L"\\\\?\\") != 0)
    path = L"\\\\?\\" + path;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..")
        continue;
      const std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        ::DeleteFileW(child.c_str());
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(path.c_str());
}

ScopedTempFolder::ScopedTempFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  GUID guid;
  ::CoCreateGuid(&guid);
  wchar_t name[64] = {};
  ::StringFromGUID2(guid, name, 64);
  // GetTempPathW ends its result with a backslash, so the name follows directly.
  path_ = std::wstring(temp) + L"svc" + name + L"\\";
  ::CreateDirectoryW(path_.c_str(), nullptr);
}

ScopedTempFolder::~ScopedTempFolder() { RemoveTree(path_); }

std::string ScopedTempFolder::utf8_path() const { return vbase::UTF16ToUTF8(path_); }

std::string TinyPng() {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
      0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A,
      0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
      0x44, 0x0C, 0x10, 0x0A, 0x00, 0x1F, 0xEE, 0x03, 0xFD, 0x8B, 0x5F, 0x14, 0xD4, 0x00, 0x00, 0x00,
      0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // The size is passed because the bytes contain zeros, where a C string would end.
  return std::string(reinterpret_cast<const char*>(kPng), sizeof(kPng));
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // A folder of that name does not count as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace service_test
