// The driven client program (velmora_driven.exe) with its libraries, skins,
// language tables and images in a temporary folder of its own, with settings
// that point at the local service of the stand-in libraries' test fixture.
#ifndef APP_TEST_DRIVEN_CLIENT_COPY_H_
#define APP_TEST_DRIVEN_CLIENT_COPY_H_

#include <string>

#include "app/test/app_test_support.h"

namespace localcloud::testing {
struct ServiceInfo;
}

namespace app_test {

// Copies |from| (a folder ending in a separator) into |to|.
void CopyFolder(const std::wstring& from, const std::wstring& to);

class ClientCopy {
 public:
  // Against the fixture's own lesson web service.
  ClientCopy();
  // |lesson_address| is the lesson web service's base address, for instance
  // a relay of the test ("http://127.0.0.1:port").
  explicit ClientCopy(const std::string& lesson_address);
  // Against |service| (link and lesson web service), with |trust| as the
  // settings' attributes on how its libraries trust it (for instance
  // kVELServerCertSha256="...").
  ClientCopy(const localcloud::testing::ServiceInfo& service, const std::string& trust);
  const std::wstring& folder() const { return folder_.path(); }

 private:
  void CopyProgram();
  void WriteSettings(const localcloud::testing::ServiceInfo& service, const std::string& lesson_address,
                     const std::string& trust);

  TempFolder folder_;
};

}  // namespace app_test

#endif  // APP_TEST_DRIVEN_CLIENT_COPY_H_
