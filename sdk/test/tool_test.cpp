/*
 * Checks the vel::Tool wrappers against the recording double of the SDK. The synchronous getters
 * must copy the SDK's text and give the buffer back, while the audio-to-text request must be
 * complete before it is sent and must answer through a closure on the UI thread. The asynchronous
 * test calls first, copies the recorded calls and only then fires their callbacks.
 */
#include "sdk/tool.h"

#include <gtest/gtest.h>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::Tool;

// Must match the C callback exactly, because the recorded pointer is untyped and the cast is
// unchecked.
typedef void(__cdecl* AudioTextCb)(int, const char*, const char*, const void*);

class ToolTest : public VelDllTest {};

TEST_F(ToolTest, SynchronousTextsAreCopiedAndGivenBack) {
  // The double returns these texts whatever the arguments are, so the arguments are checked
  // separately further down.
  Double().SetReturn("vel_tool_get_user_appdata_dir", "C:\\data\\acc\\");
  Double().SetReturn("vel_tool_get_local_appdata_dir", "C:\\local\\");
  Double().SetReturn("vel_tool_get_md5", "900150983cd24fb0d6963f7d28e17f72");
  Double().SetReturn("vel_tool_get_file_md5", "d41d8cd98f00b204e9800998ecf8427e");
  Double().SetReturn("vel_tool_get_uuid", "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  EXPECT_EQ("C:\\data\\acc\\", Tool::GetUserAppdataDir("acc"));
  EXPECT_EQ("C:\\local\\", Tool::GetLocalAppdataDir());
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Tool::GetMd5("abc"));
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Tool::GetFileMd5("C:\\f.txt"));
  EXPECT_EQ("1b4e28ba-2fa1-11d2-883f-0016d3cca427", Tool::GetUuid());
  EXPECT_EQ(std::vector<std::string>{"acc"}, Double().LastCall("vel_tool_get_user_appdata_dir").args);
  EXPECT_EQ(std::vector<std::string>{"abc"}, Double().LastCall("vel_tool_get_md5").args);
  EXPECT_EQ(std::vector<std::string>{"C:\\f.txt"}, Double().LastCall("vel_tool_get_file_md5").args);
  // One buffer for each of the five getters called above; a lower count would mean a leak.
  EXPECT_EQ(5u, Double().CallsOf("vel_global_free_buf").size());
}

// Each attempt spoils a single field: first the duration is 0, which counts as missing, then the
// duration is valid but the sample rate is empty. Neither may reach the SDK.
TEST_F(ToolTest, AudioTextNeedsEveryValue) {
  vel::AudioToTextInfo info;
  info.mime_type = "aac";
  info.sample_rate = "16000";
  info.url = "https://x/a.aac";
  info.duration = 0;
  EXPECT_FALSE(Tool::GetAudioTextAsync(info, nullptr));
  info.duration = 3000;
  info.sample_rate = "";
  EXPECT_FALSE(Tool::GetAudioTextAsync(info, nullptr));
  EXPECT_TRUE(Double().Calls().empty());
}

TEST_F(ToolTest, AudioTextArrivesOnTheUiThread) {
  vel::AudioToTextInfo info;
  info.mime_type = "aac";
  info.sample_rate = "16000";
  info.url = "https://x/a.aac";
  // Larger than 4294967295, so the duration would arrive changed if it passed through 32 bits on
  // its way into the JSON.
  info.duration = 5000000000ULL;
  std::vector<std::string> texts;
  std::vector<DWORD> threads;
  EXPECT_TRUE(Tool::GetAudioTextAsync(info, [&](int code, const std::string& text) {
    texts.push_back(std::to_string(code) + " " + text);
    threads.push_back(::GetCurrentThreadId());
  }, "x"));
  // A request without a closure is still sent; its null user data tells the trampoline that nobody
  // is waiting.
  EXPECT_TRUE(Tool::GetAudioTextAsync(info, nullptr));
  const std::vector<RecordedCall> calls = Double().CallsOf("vel_tool_get_audio_text_async");
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ((std::vector<std::string>{
                "{\"dur\":5000000000,\"mime\":\"aac\",\"samp\":\"16000\",\"url\":\"https://x/a.aac\"}", "x"}),
            calls[0].args);
  EXPECT_EQ(nullptr, calls[1].user_data);
  FireAndDeliver([=] {
    reinterpret_cast<AudioTextCb>(calls[0].callback)(200, "hello", "", calls[0].user_data);
    // Firing with null user data must be harmless and leave no trace, so only "200 hello" is
    // expected.
    reinterpret_cast<AudioTextCb>(calls[1].callback)(200, "nobody", "", calls[1].user_data);
  });
  EXPECT_EQ(std::vector<std::string>{"200 hello"}, texts);
  EXPECT_EQ(std::vector<DWORD>{UiThreadId()}, threads);
}

}  // namespace
}  // namespace sdk_test
