/*
 * Loads the chat-room test double through SDKInstance and checks how its functions are found by
 * name: what a miss returns, whether threads agree, and what a call to an absent function does. In
 * these tests a library must load before a lookup can succeed, and it is unloaded at the end.
 */
#include "sdk/sdk_instance.h"

#include <gtest/gtest.h>

#include <thread>

#include "sdk/test/sdk_test_support.h"

namespace sdk_test {
namespace {

TEST(SDKInstanceTest, LooksFunctionsUpAndRemembersMissingOnes) {
  vel::SDKInstance instance;
  EXPECT_FALSE(instance.LoadSdkDll(DoubleFolder(), "no_such_library.dll"));
  EXPECT_EQ(nullptr, instance.GetFunction("vel_client_init"));
  ASSERT_TRUE(instance.LoadSdkDll(DoubleFolder(), "vel_chatroom.dll"));
  void* init = instance.GetFunction("vel_chatroom_init");
  EXPECT_NE(nullptr, init);  // the earlier miss belonged to no library
  EXPECT_EQ(init, instance.GetFunction("vel_chatroom_init"));
  EXPECT_EQ(nullptr, instance.GetFunction("vel_chatroom_no_such_function"));
  EXPECT_EQ(nullptr, instance.GetFunction("vel_chatroom_no_such_function"));
  instance.UnloadSdkDll();
  EXPECT_FALSE(instance.IsLoaded());
}

TEST(SDKInstanceTest, ConcurrentLookupsAgree) {
  vel::SDKInstance instance;
  ASSERT_TRUE(instance.LoadSdkDll(DoubleFolder(), "vel_chatroom.dll"));
  const char* const names[] = {"vel_chatroom_enter", "vel_chatroom_exit", "vel_chatroom_send_msg",
                               "vel_chatroom_missing"};
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread appends to its own element and needs no lock.
  std::vector<std::vector<void*>> seen(4);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes t while the thread runs.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        for (const char* name : names)
          seen[t].push_back(instance.GetFunction(name));
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 1; t < 4; ++t)
    EXPECT_EQ(seen[0], seen[t]);
  // Index 3 is the first round's lookup of the missing name.
  EXPECT_EQ(nullptr, seen[0][3]);
  instance.UnloadSdkDll();
}

TEST(SDKInstanceTest, MissingFunctionIsReportedAndStubbed) {
  vel::SDKInstance instance;
  ASSERT_TRUE(instance.LoadSdkDll(DoubleFolder(), "vel_chatroom.dll"));
  typedef bool(__cdecl * BoolFn)(const char*);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(vel::CallSdkFunction(&instance, "vel_chatroom_missing", static_cast<BoolFn>(nullptr), "x"));
  EXPECT_FALSE(vel::CallSdkFunction(&instance, "vel_chatroom_missing", static_cast<BoolFn>(nullptr), "x"));
  // Two calls give two lines, so the message is not limited to the first miss.
  EXPECT_EQ("function [ vel_chatroom_missing ] not found \nfunction [ vel_chatroom_missing ] not found \n",
            testing::internal::GetCapturedStdout());
  instance.UnloadSdkDll();
}

}  // namespace
}  // namespace sdk_test
