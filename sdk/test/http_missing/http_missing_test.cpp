// Runs from a folder without the HTTP library: nothing is initialised and
// every request fails at once instead of calling through a missing function.
#include <gtest/gtest.h>

#include "sdk/http_tool.h"

namespace {

TEST(HttpToolMissingTest, RequestsFailAtOnce) {
  testing::internal::CaptureStdout();
  vel_http::Init();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(vel_http::IsAvailable());

  std::vector<std::string> results;
  vel_http::HttpRequest request("https://host", "{}", 2, [&](bool ok, int status, const std::string& body) {
    results.push_back(std::to_string(ok) + " " + std::to_string(status) + " [" + body + "]");
  });
  request.AddHeader("a", "b");
  request.SetMethodAsPost();
  request.SetProxy();
  EXPECT_TRUE(results.empty());
  request.Post();
  EXPECT_EQ(std::vector<std::string>{"0 0 []"}, results);
  request.Post();  // the completion runs once
  EXPECT_EQ(1u, results.size());

  vel_http::HttpRequest silent("https://host", "", 0, nullptr);
  silent.Post();
}

}  // namespace
