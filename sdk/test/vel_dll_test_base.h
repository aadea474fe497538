// Fixture of the tests that run vel.dll's wrappers against its test double:
// the binding is initialised with the double's folder, and the double's
// records are cleared before each test.
#ifndef SDK_TEST_VEL_DLL_TEST_BASE_H_
#define SDK_TEST_VEL_DLL_TEST_BASE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/client.h"
#include "sdk/sdk_instance.h"
#include "sdk/test/sdk_test_support.h"

namespace sdk_test {

// C callback types of vel.dll, as the library calls them.
typedef void(__cdecl* JsonResultCb)(const char* json_result, const void* user_data);
typedef void(__cdecl* CodeTextExtCb)(int rescode, const char* text, const char* json_extension,
                                     const void* user_data);

class VelDllTest : public ::testing::Test {
 protected:
  static SdkDouble& Double() {
    static SdkDouble* library = new SdkDouble(L"vel.dll");
    return *library;
  }

  void SetUp() override {
    EnsureUiThread();
    ASSERT_NE(nullptr, Double().module());
    if (!vel::VelSdkInstance()) {
      ASSERT_TRUE(vel::Client::Init("app-key", "Velmora", DoubleFolder(), vel::SDKConfig()));
    }
    Double().Reset();
  }

  // Runs |fire| on the library's thread, then waits for what it posted.
  void FireAndDeliver(const std::function<void()>& fire) {
    Double().FireOnLibraryThread(fire);
    FlushUiThread();
  }
};

// A fixture whose callbacks note what arrived and on which thread, for the
// tests that check order and the thread of delivery.
class EventRecordingDllTest : public VelDllTest {
 protected:
  void Note(const std::string& event) {
    events_.push_back(event);
    threads_.push_back(::GetCurrentThreadId());
  }
  void ExpectUiThread() {
    for (DWORD thread : threads_)
      EXPECT_EQ(UiThreadId(), thread);
  }
  std::vector<std::string> events_;
  std::vector<DWORD> threads_;
};

}  // namespace sdk_test

#endif  // SDK_TEST_VEL_DLL_TEST_BASE_H_
