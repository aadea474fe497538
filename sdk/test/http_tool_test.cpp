/*
 * Checks the HTTP wrapper by recording the C calls it makes into a test double that is loaded
 * under the real library's name. The suite loads the double first and then binds the wrapper, so
 * each test can build an HttpRequest and inspect the calls. To play the library's part, a test
 * takes the callback and user_data out of a recorded call and fires them on the double's own
 * thread. The results show what reaches the C++ handlers, on which thread, and when their captured
 * state is released.
 */
#include "sdk/http_tool.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/sdk_test_support.h"

namespace sdk_test {
namespace {

using vel_http::HttpRequest;

// The recorded callbacks are untyped, so these signatures must match the binding's exactly,
// calling convention included. The compiler cannot check the casts. User data comes first here.
typedef void(__cdecl* CompletedCb)(const void*, bool, int, const char*);
typedef void(__cdecl* ProgressCb)(const void*, double, double, double, double);
typedef void(__cdecl* SpeedCb)(const void*, double, double);

class HttpToolTest : public ::testing::Test {
 protected:
  // Loaded before vel_http::Init looks the library up by name, so that the
  // binding finds the double.
  static SdkDouble& Double() {
    // Created on first use and not deleted, so the module stays loaded while the wrapper holds
    // function pointers into it.
    static SdkDouble* library = new SdkDouble(L"vel_tools_http.dll");
    return *library;
  }

  static void SetUpTestSuite() {
    // Calling Double() here is what loads the module, so this line has to stay ahead of Init.
    ASSERT_NE(nullptr, Double().module());
    Double().Reset();
    vel_http::Init();
  }

  // The call log and the global proxy outlive a single test. Clearing both lets tests index calls
  // from zero and keeps a proxy type set by one test out of the next.
  void SetUp() override {
    ASSERT_TRUE(vel_http::IsAvailable());
    Double().Reset();
    vel_http::GlobalProxy() = vel_http::ProxySetting();
  }
};

// SetUpTestSuite has already run Init once. After the reset, the count of one belongs to this
// second call, which shows that Init reaches the library again and does not uninitialise it first.
TEST_F(HttpToolTest, InitCallsTheLibraryInitialisation) {
  Double().Reset();
  vel_http::Init();
  EXPECT_EQ(1u, Double().CallsOf("vel_http_init").size());
  EXPECT_TRUE(Double().CallsOf("vel_http_uninit").empty());
}

TEST_F(HttpToolTest, RequestWithOnlyACompletion) {
  const std::string body = "{\"a\":1}";
  std::vector<std::string> results;
  std::vector<DWORD> threads;
  // The use count shows how many copies of the completion are alive, because the lambda captures
  // the token by value.
  auto token = std::make_shared<int>(0);
  HttpRequest request("https://host/api", body.data(), body.size(),
                      [&, token](bool ok, int status, const std::string& reply) {
                        results.push_back(std::to_string(ok) + " " + std::to_string(status) + " " + reply);
                        threads.push_back(::GetCurrentThreadId());
                      });
  request.AddHeader("Content-Type", "application/json");
  request.AddHeader("charset", "utf-8");
  request.Post();
  const std::vector<RecordedCall> calls = Double().Calls();
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ("vel_http_create_request", calls[0].name);
  // The handle's value is not known in advance, so it is taken from the create call. Comparing it
  // with itself below proves nothing, but the later calls must carry the same text.
  const std::string handle = calls[0].args[3];
  // The body {"a":1} has seven characters, hence the length "7".
  EXPECT_EQ((std::vector<std::string>{"https://host/api", body, "7", handle}), calls[0].args);
  EXPECT_EQ((std::vector<std::string>{handle, "Content-Type", "application/json"}), calls[1].args);
  EXPECT_EQ((std::vector<std::string>{handle, "charset", "utf-8"}), calls[2].args);
  EXPECT_EQ("vel_http_post_request", calls[3].name);
  EXPECT_EQ(std::vector<std::string>{handle}, calls[3].args);
  // One reference is the local token and the other is the completion held for the library.
  EXPECT_EQ(2, token.use_count());

  const RecordedCall create = calls[0];
  Double().FireOnLibraryThread([create] {
    reinterpret_cast<CompletedCb>(create.callback)(create.user_data, true, 200, "reply");
  });
  EXPECT_EQ(std::vector<std::string>{"1 200 reply"}, results);
  EXPECT_EQ(std::vector<DWORD>{Double().LibraryThreadId()}, threads);
  EXPECT_EQ(1, token.use_count());  // the completion released its record
}

TEST_F(HttpToolTest, FormPostAndAbsentBody) {
  std::vector<std::string> results;
  HttpRequest request("https://host/form", "a=1", 3, [&](bool ok, int status, const std::string& reply) {
    results.push_back(std::to_string(ok) + " " + std::to_string(status) + " [" + reply + "]");
  });
  request.SetMethodAsPost();
  request.Post();
  const RecordedCall create = Double().LastCall("vel_http_create_request");
  EXPECT_EQ(std::vector<std::string>{create.args[3]},
            Double().LastCall("vel_http_set_request_method_as_post").args);
  // A null reply must arrive as an empty string, since the handler takes a std::string reference.
  Double().FireOnLibraryThread([create] {
    reinterpret_cast<CompletedCb>(create.callback)(create.user_data, false, 0, nullptr);
  });
  EXPECT_EQ(std::vector<std::string>{"0 0 []"}, results);
}

// The proxy is read while the request is constructed, as neither request here is posted. A host
// and port alone are not enough: with the type at its default nothing is sent, and with type 6 the
// proxy call appears.
TEST_F(HttpToolTest, ProxyIsAppliedOnlyWhenItHasAType) {
  vel_http::GlobalProxy().host = "proxy";
  vel_http::GlobalProxy().port = 1080;
  HttpRequest plain("https://host", "", 0, nullptr);
  EXPECT_TRUE(Double().CallsOf("vel_http_set_proxy").empty());

  vel_http::GlobalProxy().type = 6;
  HttpRequest proxied("https://host", "", 0, nullptr);
  const RecordedCall create = Double().LastCall("vel_http_create_request");
  // The last two arguments are empty because the test sets only host, port and type.
  EXPECT_EQ((std::vector<std::string>{create.args[3], "6", "proxy", "1080", "", ""}),
            Double().LastCall("vel_http_set_proxy").args);
  EXPECT_EQ(nullptr, create.user_data);  // empty completion: no record
}

TEST_F(HttpToolTest, ProgressSpeedAndTransferRunOnTheLibraryThread) {
  std::vector<std::string> events;
  HttpRequest request(
      "https://host", "", 0, [&](bool, int, const std::string&) { events.push_back("done"); },
      [&](double a, double b, double c, double d) {
        events.push_back("progress " + std::to_string(int(a + b + c + d)));
      },
      [&](double a, double b) { events.push_back("speed " + std::to_string(int(a + b))); },
      [&](double a, double, double, double) { events.push_back("transfer " + std::to_string(int(a))); });
  const RecordedCall create = Double().LastCall("vel_http_create_request");
  const RecordedCall progress = Double().LastCall("vel_http_set_request_progress_cb");
  const RecordedCall speed = Double().LastCall("vel_http_set_request_speed_cb");
  const RecordedCall transfer = Double().LastCall("vel_http_set_request_transfer_cb");
  EXPECT_EQ(std::vector<std::string>{create.args[3]}, progress.args);
  // As the function pointer is shared, only user_data tells a progress report from a transfer
  // report. Firing one with the other's user_data would run the wrong handler.
  EXPECT_EQ(progress.callback, transfer.callback);  // one C callback serves both
  Double().FireOnLibraryThread([=] {
    reinterpret_cast<ProgressCb>(progress.callback)(progress.user_data, 1, 2, 3, 4);
    reinterpret_cast<SpeedCb>(speed.callback)(speed.user_data, 5, 6);
    reinterpret_cast<ProgressCb>(transfer.callback)(transfer.user_data, 7, 0, 0, 0);
    // Fired last because the completion releases its record.
    reinterpret_cast<CompletedCb>(create.callback)(create.user_data, true, 200, "");
  });
  EXPECT_EQ((std::vector<std::string>{"progress 10", "speed 11", "transfer 7", "done"}), events);
}

// The library is given no callback for a handler that was left out, so it has nothing empty to
// call.
TEST_F(HttpToolTest, OnlyACompletionRegistersNoOtherCallback) {
  HttpRequest request("https://host", "", 0, [](bool, int, const std::string&) {});
  EXPECT_TRUE(Double().CallsOf("vel_http_set_request_progress_cb").empty());
  EXPECT_TRUE(Double().CallsOf("vel_http_set_request_speed_cb").empty());
  EXPECT_TRUE(Double().CallsOf("vel_http_set_request_transfer_cb").empty());
}

}  // namespace
}  // namespace sdk_test
