#include <winsock2.h>  // first: the link code needs it before windows.h

#include "app/test/driven/client_copy.h"

#include <windows.h>

#include <cstdio>

#include "localcloud/libs/test/standin_harness.h"

namespace app_test {
namespace {

// Copies one file; says why on the error stream when it cannot (a full disk,
// say), since the test then only sees its client not start.
void CopyOneFile(const std::wstring& from, const std::wstring& to) {
  if (!::CopyFileW(from.c_str(), to.c_str(), FALSE))
    fprintf(stderr, "copying %ls failed: error %lu\n", from.c_str(), ::GetLastError());
}

}  // namespace

void CopyFolder(const std::wstring& from, const std::wstring& to) {
  ::CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((from + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE)
    return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..")
      continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      CopyFolder(from + name + L"\\", to + name + L"\\");
    else
      CopyOneFile(from + name, to + name);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
}

ClientCopy::ClientCopy()
    : ClientCopy("http://" + localcloud::testing::Service().http_host + ":" +
                 std::to_string(localcloud::testing::Service().http_port)) {}

ClientCopy::ClientCopy(const std::string& lesson_address) {
  CopyProgram();
  WriteSettings(localcloud::testing::Service(), lesson_address, "kVELLinkTransport=\"plain\"");
}

ClientCopy::ClientCopy(const localcloud::testing::ServiceInfo& service, const std::string& trust) {
  CopyProgram();
  WriteSettings(service, service.http, trust);
}

void ClientCopy::CopyProgram() {
  const std::wstring bin = ProgramFolder();
  // Only the driven program runs from a copy: the plain one would be some
  // hundred megabytes more per client for nothing.
  for (const wchar_t* file : {L"velmora_driven.exe", L"vel.dll",
                              L"vel_chatroom.dll", L"vel_tools_http.dll", L"vel_audio.dll",
                              L"image_ole.dll", L"app_ver.dll"}) {
    CopyOneFile(bin + file, folder_.path() + file);
  }
  for (const wchar_t* sub : {L"themes", L"lang", L"res"})
    CopyFolder(bin + sub + L"\\", folder_.path() + sub + L"\\");
}

void ClientCopy::WriteSettings(const localcloud::testing::ServiceInfo& service, const std::string& lesson_address,
                               const std::string& trust) {
  WriteTextFile(folder_.path() + L"server_conf.txt",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config kAppKey=\"" + service.app_key +
                    "\" kVELDefaultLinkAddress=\"" + service.link + "\" kLessonServerAddress=\"" +
                    lesson_address + "\" " + trust + " kVELSDKLogLevel=\"5\" kVELDbEncryptKey=\"test\" />\n");
}

}  // namespace app_test
