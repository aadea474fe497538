// The demo registration's request address and its reading of the HTTP
// tool's outcome.
#include "module/service/demo_user_registration.h"

#include <gtest/gtest.h>

#include <string>

#include "app/server_conf.h"
#include "base/util/unicode_conversion.h"
#include "module/service/test/service_test_support.h"

namespace service_test {
namespace {

using vel_comp::ParseCreateDemoUserReply;

// The server's own code and text count only when the request succeeded with HTTP status 200. A 404
// gives code 0 and the network text even though its body says 200.
TEST(DemoUserRegistrationTest, RepliesBecomeACodeAndAText) {
  const std::string network = vbase::UTF16ToUTF8(L"网络出现问题，请确认网络连接");
  struct Case {
    bool success;
    int status;
    const char* body;
    int code;
    std::string text;
  } cases[] = {
      {true, 200, R"({"res":200,"errmsg":""})", 200, ""},
      {true, 200, R"({"res":602,"errmsg":"account exists"})", 602, "account exists"},
      {true, 200, R"({"errmsg":"no code"})", 0, "no code"},
      {true, 200, "<html>busy</html>", 0, "未知错误"},
      {true, 404, R"({"res":200})", 0, network},
      {false, 0, "", 0, network},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(std::make_pair(c.code, c.text), ParseCreateDemoUserReply(c.success, c.status, c.body));
  }
}

TEST(DemoUserRegistrationTest, TheSettingNamesTheServerAndEveryValueIsEncoded) {
  ScopedTempFolder folder;
  const std::wstring path = folder.path() + L"server_conf.txt";
  // The address ends in a slash, and the expected URL still has just one before "api".
  WriteFileBytes(path, "<config kAppServerAddress=\"http://apps.example:8080/\" />");
  SetServerConfPathForTesting(path);
  EXPECT_EQ("http://apps.example:8080/api/createDemoUser", vel_comp::GetCreateDemoUserUrl());
  // Rewriting the file is enough for the next call to see the change, and an empty address falls
  // back to the local one.
  WriteFileBytes(path, "<config kAppServerAddress=\"\" />");
  EXPECT_EQ("http://127.0.0.1:37181/api/createDemoUser", vel_comp::GetCreateDemoUserUrl());
  // The path override must not outlive the temporary folder.
  SetServerConfPathForTesting(L"");

  // é is two UTF-8 bytes and so becomes %C3%A9. With & and = encoded, the nickname cannot turn
  // into a second password field.
  EXPECT_EQ("username=a%20b&password=%C3%A9&nickname=x%26password%3Dy%2B1",
            vel_comp::BuildCreateDemoUserBody("a b", "\xC3\xA9", "x&password=y+1"));
}

}  // namespace
}  // namespace service_test
