/*
 * Checks the vel::VChat wrappers against the SDK double, covering two kinds of callback. Plain C
 * function pointers for devices, video frames and events are passed to the SDK as they are, while
 * closures for recordings, rooms and the blacklist go through a trampoline with user data and
 * answer once on the UI thread. Further tests cover argument order, return values, the enumeration
 * that answers before it returns, and calls made after the client was cleaned up. Tests with
 * closures copy the recorded calls before they fire them.
 */
#include "sdk/vchat.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::VChat;

// Used to cast the untyped recorded callbacks back, so widths matter: the int64_t for times and
// channels must stay 64 bits, or the arguments after it would be misread.
typedef void(__cdecl* RecordCb)(bool, int, const char*, int64_t, const char*, const void*);
typedef void(__cdecl* OptCb)(bool, int, const char*, const void*);
typedef void(__cdecl* RoomCb)(int, int64_t, const char*, const void*);

class VChatTest : public VelDllTest {};

// The bodies of this and the next four functions are empty because the tests only compare their
// addresses; the signatures are what lets them be passed to the wrappers.
void __cdecl CaptureFrame(uint64_t, const char*, uint32_t, uint32_t, uint32_t, const char*,
                          const void*) {}
void __cdecl RemoteFrame(uint64_t, const char*, uint32_t, uint32_t, uint32_t, const char*,
                         const void*) {}
void __cdecl OnEvent(int, int64_t, int, const char*, const void*) {}
void __cdecl OnStartDevice(int, bool, const char*, const void*) {}
void __cdecl OnDeviceStatus(int, uint32_t, const char*, const char*, const void*) {}

// OnEnum is a plain function and cannot capture anything, so its results have to go through
// globals. A test that reads them must clear the vector first.
std::vector<std::string> g_enumerated;
DWORD g_enum_thread = 0;
// Writes the whole answer as one line, such as "1 3 [...] no-data", where 1 is the success flag
// and 3 the device type. The last word shows whether any user data came along.
void __cdecl OnEnum(bool ret, int type, const char* json, const void* user_data) {
  g_enumerated.push_back(std::to_string(ret) + " " + std::to_string(type) + " " + json +
                         (user_data ? " data" : " no-data"));
  g_enum_thread = ::GetCurrentThreadId();
}

// Here call returns nothing: some wrappers have no result, and the results of the others are
// checked in a separate test.
struct ArgsCase {
  const char* function;
  std::function<void()> call;
  std::vector<std::string> args;
};

TEST_F(VChatTest, OperationsPassTheirArgumentsInOrder) {
  // Static, so the lambdas below can use it without capturing, and so the address stays the same
  // for the whole test.
  static const char kFrame[6] = {1, 2, 3, 4, 5, 6};
  // The frame pointer is expected as a signed 64-bit decimal number, so the expected text is built
  // by the same conversion. This proves that the frame itself is passed on, not a copy of it.
  const std::string frame_address =
      std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(kFrame)));
  // StartDevice sends a size only if both sides are given: 640 by 480 becomes JSON, while 0 by 480
  // and 640 by 0 give an empty text. Some values are added by the wrapper and not by the caller,
  // such as the "50" for StartDevice and the leading "2" for JoinRoom. Ids like 9000000000 do not
  // fit 32 bits and so reveal any narrowing. In the CustomVideoData row "(null)" marks a null
  // text, as distinct from an empty one.
  const ArgsCase cases[] = {
      {"vel_vchat_init", [] { VChat::Init(""); }, {""}},
      {"vel_vchat_cleanup", [] { VChat::Cleanup(); }, {""}},
      {"vel_vchat_start_device",
       [] { VChat::StartDevice(vel::kVELDeviceTypeVideo, "cam", 640, 480, &OnStartDevice); },
       {"3", "cam", "50", R"({"height":480,"width":640})"}},
      {"vel_vchat_start_device",
       [] { VChat::StartDevice(vel::kVELDeviceTypeVideo, "cam", 0, 480, &OnStartDevice); },
       {"3", "cam", "50", ""}},
      {"vel_vchat_start_device",
       [] { VChat::StartDevice(vel::kVELDeviceTypeAudioIn, "", 640, 0, nullptr); },
       {"0", "", "50", ""}},
      {"vel_vchat_end_device", [] { VChat::EndDevice(vel::kVELDeviceTypeAudioOutChat); },
       {"2", ""}},
      {"vel_vchat_add_device_status_cb",
       [] { VChat::AddDeviceStatusCb(vel::kVELDeviceTypeVideo, &OnDeviceStatus); },
       {"3"}},
      {"vel_vchat_remove_device_status_cb",
       [] { VChat::RemoveDeviceStatusCb(vel::kVELDeviceTypeAudioIn); },
       {"0"}},
      {"vel_vchat_set_video_data_cb", [] { VChat::SetVideoDataCb(false, &RemoteFrame); },
       {"0", R"({"subtype":2})"}},
      {"vel_vchat_set_audio_volumn", [] { VChat::SetAudioVolumn(255, true); }, {"255", "1"}},
      {"vel_vchat_get_audio_volumn", [] { VChat::GetAudioVolumn(false); }, {"0"}},
      {"vel_vchat_set_audio_input_auto_volumn", [] { VChat::SetAudioInputAutoVolumn(true); },
       {"1"}},
      {"vel_vchat_start",
       [] { VChat::Start(1, "push", "info", R"({"session_id":"s"})"); },
       {"1", "push", "info", R"({"session_id":"s"})", "0"}},
      {"vel_vchat_set_talking_mode", [] { VChat::SetTalkingMode(2, "x"); }, {"2", "x"}},
      {"vel_vchat_callee_ack", [] { VChat::CalleeAck(9000000000LL, true, "{}"); },
       {"9000000000", "1", "{}", "0"}},
      {"vel_vchat_control", [] { VChat::Control(9000000000LL, 12); },
       {"9000000000", "12", "", "0"}},
      {"vel_vchat_start_record", [] { VChat::StartRecord("C:\\r.mp4", nullptr); },
       {"C:\\r.mp4", ""}},
      {"vel_vchat_stop_record", [] { VChat::StopRecord(nullptr); }, {""}},
      {"vel_vchat_end", [] { VChat::End(R"({"session_id":"s"})"); }, {R"({"session_id":"s"})"}},
      {"vel_vchat_set_video_quality", [] { VChat::SetVideoQuality(5); }, {"5", ""}},
      {"vel_vchat_set_video_bitrate", [] { VChat::SetVideoBitrate(800000); }, {"800000", ""}},
      {"vel_vchat_set_custom_data", [] { VChat::SetCustomData(true); }, {"0", "1", ""}},
      {"vel_vchat_custom_video_data", [] { VChat::CustomVideoData(123, kFrame, 6, 2, 2); },
       {"0", frame_address, "6", "2", "2", "(null)"}},
      {"vel_vchat_set_viewer_mode", [] { VChat::SetViewerMode(true); }, {"1"}},
      {"vel_vchat_set_rotate_remote_video", [] { VChat::SetRotateRemoteVideo(false); }, {"0"}},
      {"vel_vchat_set_member_in_blacklist",
       [] { VChat::SetMemberInBlacklist("bob", true, false, "", nullptr); },
       {"bob", "1", "0", ""}},
      {"vel_vchat_create_room",
       [] { VChat::CreateRoom("room", "ci", R"({"webrtc":1})", nullptr); },
       {"room", "ci", R"({"webrtc":1})"}},
      {"vel_vchat_join_room", [] { VChat::JoinRoom("room", R"({"high_rate":1})", nullptr); },
       {"2", "room", R"({"high_rate":1})"}},
  };
  for (const ArgsCase& c : cases) {
    SCOPED_TRACE(c.function);
    // Clears the previous row's call, so that the count of one below belongs to this row alone.
    Double().Reset();
    c.call();
    const std::vector<RecordedCall> calls = Double().Calls();
    // Stops the test before calls[0] is read from a list that might be empty.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(c.function, calls[0].name);
    EXPECT_EQ(c.args, calls[0].args);
    EXPECT_EQ(nullptr, calls[0].user_data);  // empty closures and the manager's callbacks
  }
}

// The SDK must receive exactly the pointers given here, with no trampoline in between. Whoever
// passes such a function is thus called directly by the SDK, without the hop to the UI thread that
// closures get.
TEST_F(VChatTest, CallbacksOfTheVideoManagerAreHandedThrough) {
  VChat::SetVideoDataCb(true, &CaptureFrame);
  VChat::SetVideoDataCb(false, &RemoteFrame);
  // Capture and remote frames share one C function, told apart by the first argument: "1" for
  // capture, "0" for remote. Each must carry its own pointer.
  const std::vector<RecordedCall> frames = Double().CallsOf("vel_vchat_set_video_data_cb");
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ("1", frames[0].args[0]);
  EXPECT_EQ(reinterpret_cast<const void*>(&CaptureFrame), frames[0].callback);
  EXPECT_EQ("0", frames[1].args[0]);
  EXPECT_EQ(reinterpret_cast<const void*>(&RemoteFrame), frames[1].callback);

  VChat::SetCbFunc(&OnEvent);
  EXPECT_EQ(reinterpret_cast<const void*>(&OnEvent), Double().LastCall("vel_vchat_set_cb_func").callback);
  VChat::StartDevice(vel::kVELDeviceTypeVideo, "", 0, 0, &OnStartDevice);
  EXPECT_EQ(reinterpret_cast<const void*>(&OnStartDevice),
            Double().LastCall("vel_vchat_start_device").callback);
  VChat::AddDeviceStatusCb(vel::kVELDeviceTypeVideo, &OnDeviceStatus);
  EXPECT_EQ(reinterpret_cast<const void*>(&OnDeviceStatus),
            Double().LastCall("vel_vchat_add_device_status_cb").callback);
}

// Enumeration is the exception among the callbacks: it runs inside the call, on the caller's
// thread, so the result can be read on the next line without waiting.
TEST_F(VChatTest, DeviceEnumerationAnswersBeforeReturning) {
  // The vector is global and outlives a test, so entries from an earlier run would break the
  // comparison.
  g_enumerated.clear();
  VChat::EnumDeviceDevpath(vel::kVELDeviceTypeVideo, &OnEnum);
  EXPECT_EQ((std::vector<std::string>{
                R"(1 3 [{"name":"cam 1","path":"p1"},{"name":"cam 2","path":"p2"}] no-data)"}),
            g_enumerated);
  // Proves that the answer was not moved to the UI thread.
  EXPECT_EQ(::GetCurrentThreadId(), g_enum_thread);
  EXPECT_EQ((std::vector<std::string>{"3", ""}),
            Double().LastCall("vel_vchat_enum_device_devpath").args);
}

// Covers results that the wrappers return directly, without a callback.
TEST_F(VChatTest, FlagsAndVolumeComeFromTheSdk) {
  // No return value is configured yet, so the wrappers must report false. This shows that the true
  // results below really come from the SDK and are not fixed.
  EXPECT_FALSE(VChat::Start(1, "", "", ""));
  EXPECT_FALSE(VChat::JoinRoom("r", "", nullptr));
  // Every function whose result is read as a flag; the double takes return values as text, so "1"
  // stands for true.
  const char* const flag_functions[] = {"vel_vchat_init", "vel_vchat_start",
                                        "vel_vchat_set_talking_mode", "vel_vchat_callee_ack",
                                        "vel_vchat_control", "vel_vchat_custom_video_data",
                                        "vel_vchat_rotate_remote_video_enabled",
                                        "vel_vchat_get_audio_input_auto_volumn",
                                        "vel_vchat_join_room"};
  for (const char* name : flag_functions)
    Double().SetReturn(name, "1");
  Double().SetReturn("vel_vchat_get_audio_volumn", "200");
  EXPECT_TRUE(VChat::Init(""));
  EXPECT_TRUE(VChat::Start(1, "", "", ""));
  EXPECT_TRUE(VChat::SetTalkingMode(1, ""));
  EXPECT_TRUE(VChat::CalleeAck(1, false, ""));
  EXPECT_TRUE(VChat::Control(1, 1));
  EXPECT_TRUE(VChat::CustomVideoData(0, "abcdef", 6, 2, 2));
  EXPECT_TRUE(VChat::RotateRemoteVideoEnabled());
  EXPECT_TRUE(VChat::GetAudioInputAutoVolumn());
  EXPECT_TRUE(VChat::JoinRoom("r", "", nullptr));
  EXPECT_EQ(200, VChat::GetAudioVolumn(true));
}

// Five closures are stored and six results fired; the repeated join result must vanish because its
// closure is already gone.
TEST_F(VChatTest, ResultsArriveOnceOnTheUiThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  auto token = std::make_shared<int>(0);
  // Keeps only references to the two vectors, so it can be copied into every closure and all of
  // them write to the same lists. The vectors must therefore outlive the deliveries.
  auto note = [&events, &threads](const std::string& event) {
    events.push_back(event);
    threads.push_back(::GetCurrentThreadId());
  };
  VChat::StartRecord("C:\\r.mp4", [note, token](bool ret, int code, const std::string& file,
                                                int64_t time) {
    note("record " + std::to_string(ret) + " " + std::to_string(code) + " [" + file + "] " +
         std::to_string(time));
  });
  VChat::StopRecord([note, token](bool ret, int code, const std::string& file, int64_t time) {
    note("stop " + std::to_string(ret) + " " + std::to_string(code) + " [" + file + "] " +
         std::to_string(time));
  });
  VChat::SetMemberInBlacklist("bob", true, true, "", [note, token](bool ret, int code,
                                                                   const std::string& json) {
    note("black " + std::to_string(ret) + " " + std::to_string(code) + " " + json);
  });
  VChat::CreateRoom("room", "", "", [note, token](int code, int64_t channel,
                                                  const std::string& json) {
    note("create " + std::to_string(code) + " " + std::to_string(channel) + " " + json);
  });
  VChat::JoinRoom("room", "", [note, token](int code, int64_t channel, const std::string& json) {
    note("join " + std::to_string(code) + " " + std::to_string(channel) + " [" + json + "]");
  });
  // The local pointer and one copy in each of the five stored closures.
  EXPECT_EQ(6, token.use_count());
  const RecordedCall start = Double().LastCall("vel_vchat_start_record");
  const RecordedCall stop = Double().LastCall("vel_vchat_stop_record");
  const RecordedCall black = Double().LastCall("vel_vchat_set_member_in_blacklist");
  const RecordedCall create = Double().LastCall("vel_vchat_create_room");
  const RecordedCall join = Double().LastCall("vel_vchat_join_room");
  FireAndDeliver([=] {
    reinterpret_cast<RecordCb>(start.callback)(true, 200, "C:\\r.mp4", 1700000000000LL, "",
                                               start.user_data);
    // A failed recording with null texts: the file name must arrive as an empty string, shown as
    // "[]", and the code and time are passed on as they are.
    reinterpret_cast<RecordCb>(stop.callback)(false, 600, nullptr, 0, nullptr, stop.user_data);
    reinterpret_cast<OptCb>(black.callback)(true, 200, "{}", black.user_data);
    reinterpret_cast<RoomCb>(create.callback)(200, 0, "{}", create.user_data);
    // The channel id needs 64 bits and must come through as 9000000000, while the null JSON text
    // becomes empty.
    reinterpret_cast<RoomCb>(join.callback)(200, 9000000000LL, nullptr, join.user_data);
    reinterpret_cast<RoomCb>(join.callback)(200, 1, "again", join.user_data);  // released
  });
  EXPECT_EQ((std::vector<std::string>{"record 1 200 [C:\\r.mp4] 1700000000000", "stop 0 600 [] 0",
                                      "black 1 200 {}", "create 200 0 {}",
                                      "join 200 9000000000 []"}),
            events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
  // All five copies are released once their results were delivered, so only the local pointer
  // remains.
  EXPECT_EQ(1, token.use_count());
}

TEST_F(VChatTest, MissingCustomVideoFunctionLeavesSharingSilent) {
  // After this the SDK functions can no longer be found, so each wrapper has to fall back to a
  // default, false or 0, instead of calling through a missing pointer. It comes before the
  // capture, so anything it prints stays out of the compared text.
  vel::Client::Cleanup();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(VChat::CustomVideoData(0, "abcdef", 6, 2, 2));
  EXPECT_EQ(0, VChat::GetAudioVolumn(true));
  // Each failed lookup prints one line, in call order. The blank before the line break is part of
  // the message, and the comparison is exact.
  EXPECT_EQ("function [ vel_vchat_custom_video_data ] not found \n"
            "function [ vel_vchat_get_audio_volumn ] not found \n",
            testing::internal::GetCapturedStdout());
}

}  // namespace
}  // namespace sdk_test
