/*
 * Checks the real-time session wrapper against a double that records the C calls. Operations must
 * pass their arguments on in the library's order, with options packed into a JSON text. Answers
 * and notifications are fired through the recorded callbacks and must reach the handlers on the UI
 * thread, converted from C strings and JSON members. The two kinds differ in lifetime: an
 * operation's handler answers once and is then released, while a notification handler stays until
 * another is registered.
 */
#include "sdk/rts.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::Rts;

// These signatures must agree with the wrapper's C callbacks, since the recorded pointers are cast
// to them unchecked. User data is the last parameter in each.
typedef void(__cdecl* StartCb)(int, const char*, int, const char*, const char*, const void*);
typedef void(__cdecl* StartNotifyCb)(const char*, int, const char*, const char*, const void*);
typedef void(__cdecl* CodeCb)(int, const char*, const void*);
typedef void(__cdecl* CodeSessionCb)(int, const char*, const char*, const void*);
typedef void(__cdecl* AckCb)(int, const char*, int, bool, const char*, const void*);
typedef void(__cdecl* AckNotifyCb)(const char*, int, bool, const char*, const char*, const void*);
typedef void(__cdecl* SyncAckNotifyCb)(const char*, int, bool, const char*, const void*);
typedef void(__cdecl* ConnectNotifyCb)(const char*, int, int, const char*, const void*);
// The change code comes before the uid here, but the C++ handler receives the uid first. Both
// orders are exercised below.
typedef void(__cdecl* MemberNotifyCb)(const char*, int, int, const char*, const char*,
                                      const void*);
typedef void(__cdecl* ControlCb)(int, const char*, const char*, const char*, const void*);
typedef void(__cdecl* ControlNotifyCb)(const char*, const char*, const char*, const char*,
                                       const void*);
typedef void(__cdecl* HangupNotifyCb)(const char*, const char*, const char*, const void*);
// The data has its own length parameter because it may contain zero bytes, so it cannot be treated
// as a C string.
typedef void(__cdecl* RecDataCb)(const char*, int, const char*, const char*, int, const char*,
                                 const void*);

class RtsTest : public EventRecordingDllTest {};

// Needs no library and so runs without the fixture. Unlike the message settings, every key is
// written even when false or empty, and the booleans appear as 0 and 1.
TEST(RtsStartInfoTest, WritesAllThirteenKeys) {
  vel::RtsStartInfo info;
  EXPECT_EQ(R"({"apns":"","audio_record":0,"custom_audio":0,"custom_info":"","custom_video":0,)"
            R"("data_record":0,"keepcalling":0,"need_badge":0,"need_nick":0,"payload":"",)"
            R"("push_enable":0,"sound":"","webrtc":0})",
            info.ToJsonString());
  // Only five of the flags are switched on. The others stay 0, so a key wired to the wrong field
  // would change the text.
  info.custom_video = info.data_record = info.push_enable = info.keepcalling = info.webrtc = true;
  info.apns = "ring";
  info.custom_info = "ci";
  info.payload = "p";
  info.sound = "s";
  EXPECT_EQ(R"({"apns":"ring","audio_record":0,"custom_audio":0,"custom_info":"ci","custom_video":1,)"
            R"("data_record":1,"keepcalling":1,"need_badge":0,"need_nick":0,"payload":"p",)"
            R"("push_enable":1,"sound":"s","webrtc":1})",
            info.ToJsonString());
}

TEST_F(RtsTest, OperationsPassTheirArgumentsInOrder) {
  vel::RtsStartInfo info;
  info.audio_record = true;
  // Without a handler there is nothing to keep for the answer, so the user data must be null.
  Rts::Start(5, "bob", info, nullptr);
  RecordedCall start = Double().LastCall("vel_rts_start");
  EXPECT_EQ((std::vector<std::string>{"5", "bob", info.ToJsonString()}), start.args);
  EXPECT_EQ(nullptr, start.user_data);

  // The trailing empty string is an argument the wrapper adds itself. Control and Hangup below do
  // the same.
  Rts::CreateConf("room-1", "info", nullptr);
  EXPECT_EQ((std::vector<std::string>{"room-1", "info", ""}),
            Double().LastCall("vel_rts_create_conf").args);
  // The flag does not travel as an argument of its own but as data_record in the JSON text, and it
  // is written for false as well.
  Rts::JoinConf("room-1", true, nullptr);
  EXPECT_EQ((std::vector<std::string>{"room-1", R"({"data_record":1})"}),
            Double().LastCall("vel_rts_join_conf").args);
  Rts::JoinConf("room-1", false, nullptr);
  EXPECT_EQ((std::vector<std::string>{"room-1", R"({"data_record":0})"}),
            Double().LastCall("vel_rts_join_conf").args);
  // The three flags are accept, data and audio, in that order. Accept becomes the plain "1", while
  // false and true land in data_record and audio_record, which print in sorted order. Different
  // values for the last two make a swap visible.
  Rts::Ack("s1", 1, true, false, true, nullptr);
  EXPECT_EQ((std::vector<std::string>{"s1", "1", "1", R"({"audio_record":1,"data_record":0})"}),
            Double().LastCall("vel_rts_ack").args);
  Rts::Control("s1", "ctl", nullptr);
  EXPECT_EQ((std::vector<std::string>{"s1", "ctl", ""}), Double().LastCall("vel_rts_control").args);
  Rts::Hangup("s1", nullptr);
  EXPECT_EQ((std::vector<std::string>{"s1", ""}), Double().LastCall("vel_rts_hangup").args);

  // The test gives no channel type, so the "1" comes from the wrapper. The 6 is the length of
  // "stroke", and the uid is wrapped in a JSON object.
  Rts::SendData("s1", "stroke", "alice");
  EXPECT_EQ((std::vector<std::string>{"s1", "1", "stroke", "6", R"({"uid":"alice"})"}),
            Double().LastCall("vel_rts_send_data").args);
  // The explicit length keeps the zero byte and what follows it. The double shows that byte as \0
  // in its record, and a length of 3 proves nothing was cut off at it. Without a uid the last
  // argument is empty, not an object with an empty uid.
  Rts::SendData("s1", std::string("a\0b", 3));
  EXPECT_EQ((std::vector<std::string>{"s1", "1", "a\\0b", "3", ""}),
            Double().LastCall("vel_rts_send_data").args);
}

TEST_F(RtsTest, ResultsArriveOnceOnTheUiThread) {
  // Each of the six handlers below captures a copy of this pointer, so its use count tells how
  // many of them are still held.
  auto token = std::make_shared<int>(0);
  Rts::Start(1, "bob", vel::RtsStartInfo(),
             [this, token](vel::VELResCode code, const std::string& id, int type,
                           const std::string& uid) {
               Note("start " + std::to_string(code) + " " + id + " " + std::to_string(type) + " " +
                    uid);
             });
  Rts::CreateConf("r", "", [this, token](vel::VELResCode code) {
    Note("create " + std::to_string(code));
  });
  Rts::JoinConf("r", false, [this, token](vel::VELResCode code, const std::string& id,
                                          int64_t channel, const std::string& info) {
    Note("join " + std::to_string(code) + " " + id + " " + std::to_string(channel) + " " + info);
  });
  Rts::Ack("s", 1, false, false, false,
           [this, token](vel::VELResCode code, const std::string& id, int type, bool accept) {
             Note("ack " + std::to_string(code) + " " + id + " " + std::to_string(type) + " " +
                  std::to_string(accept));
           });
  Rts::Control("s", "c", [this, token](vel::VELResCode code, const std::string& id,
                                       const std::string& info) {
    Note("control " + std::to_string(code) + " " + id + " " + info);
  });
  Rts::Hangup("s", [this, token](vel::VELResCode code, const std::string& id) {
    Note("hangup " + std::to_string(code) + " " + id);
  });
  // Six held handlers and the local pointer make seven.
  EXPECT_EQ(7, token.use_count());
  const RecordedCall start = Double().LastCall("vel_rts_start");
  const RecordedCall create = Double().LastCall("vel_rts_create_conf");
  const std::vector<RecordedCall> joins = Double().CallsOf("vel_rts_join_conf");
  const RecordedCall ack = Double().LastCall("vel_rts_ack");
  const RecordedCall control = Double().LastCall("vel_rts_control");
  const RecordedCall hangup = Double().LastCall("vel_rts_hangup");
  FireAndDeliver([=] {
    reinterpret_cast<StartCb>(start.callback)(200, "s9", 5, "bob", "", start.user_data);
    // An error code still completes the operation: the handler runs with 417 and its copy is
    // released like that of a success.
    reinterpret_cast<CodeCb>(create.callback)(417, "", create.user_data);
    // The channel and info are members of the JSON text, not arguments. The channel number does
    // not fit 32 bits, so a narrowed value would show in the event.
    reinterpret_cast<CodeSessionCb>(joins[0].callback)(
        200, "conf-s", R"({"channel_id":9876543210123,"custom_info":"ci"})", joins[0].user_data);
    // The null session id becomes an empty string, which is why the expected event has two spaces
    // after 200.
    reinterpret_cast<AckCb>(ack.callback)(200, nullptr, 1, false, "", ack.user_data);
    reinterpret_cast<ControlCb>(control.callback)(200, "s", "c", nullptr, control.user_data);
    reinterpret_cast<CodeSessionCb>(hangup.callback)(200, "s", "", hangup.user_data);
    // Second answers find their copies released.
    reinterpret_cast<CodeSessionCb>(hangup.callback)(200, "s", "", hangup.user_data);
    reinterpret_cast<CodeCb>(create.callback)(200, "", create.user_data);
  });
  // Eight callbacks give six events, because the repeated hangup and create answers are dropped.
  // The second create answer carries 200, so it would stand out from the 417 if it got through.
  EXPECT_EQ((std::vector<std::string>{"start 200 s9 5 bob", "create 417",
                                      "join 200 conf-s 9876543210123 ci", "ack 200  1 0",
                                      "control 200 s c", "hangup 200 s"}),
            events_);
  ExpectUiThread();
  // Only the local pointer is left, so each handler was released by its first answer.
  EXPECT_EQ(1, token.use_count());
}

// The answer must reach the handler even if its JSON text is empty, null, an array or an object
// without the expected keys. The code and session id pass through, and the channel and info fall
// back to 0 and "".
TEST_F(RtsTest, JoinResultWithoutAnObjectGivesZeroChannel) {
  const char* const extensions[] = {"", nullptr, "[1]", "{}"};
  for (const char* extension : extensions) {
    // The fixture collects events across rounds, so they are cleared to compare one answer at a
    // time.
    events_.clear();
    Rts::JoinConf("r", true, [this](vel::VELResCode code, const std::string& id, int64_t channel,
                                    const std::string& info) {
      Note(std::to_string(code) + " " + id + " " + std::to_string(channel) + " [" + info + "]");
    });
    // Calls pile up in the double over the rounds, and the latest one belongs to the handler just
    // passed.
    const RecordedCall join = Double().LastCall("vel_rts_join_conf");
    FireAndDeliver([=] {
      reinterpret_cast<CodeSessionCb>(join.callback)(404, "s", extension, join.user_data);
    });
    EXPECT_EQ(std::vector<std::string>{"404 s 0 []"}, events_);
  }
}

// Registers a handler for each of eight notifications and fires them from the library's thread.
// Events are compared as one list, so delivery must also keep the order in which the library
// raised them.
TEST_F(RtsTest, NotificationsArriveOnTheUiThread) {
  Rts::SetStartNotifyCbFunc([this](const std::string& id, int type, const std::string& uid,
                                   const std::string& info) {
    Note("start " + id + " " + std::to_string(type) + " " + uid + " [" + info + "]");
  });
  Rts::SetAckNotifyCbFunc([this](const std::string& id, int type, bool accept,
                                 const std::string& uid) {
    Note("ack " + id + " " + std::to_string(type) + " " + std::to_string(accept) + " " + uid);
  });
  Rts::SetSyncAckNotifyCbFunc([this](const std::string& id, int type, bool accept) {
    Note("sync " + id + " " + std::to_string(type) + " " + std::to_string(accept));
  });
  Rts::SetConnectNotifyCbFunc([this](const std::string& id, int type, int code,
                                     const std::string& json) {
    Note("connect " + id + " " + std::to_string(type) + " " + std::to_string(code) + " " + json);
  });
  Rts::SetMemberChangeCbFunc([this](const std::string& id, int type, const std::string& uid,
                                    int change) {
    Note("member " + id + " " + std::to_string(type) + " " + uid + " " + std::to_string(change));
  });
  Rts::SetHangupNotifyCbFunc([this](const std::string& id, const std::string& uid) {
    Note("hangup " + id + " " + uid);
  });
  Rts::SetControlNotifyCbFunc([this](const std::string& id, const std::string& info,
                                     const std::string& uid) {
    Note("control " + id + " " + info + " " + uid);
  });
  // A zero byte would be hard to see in a printed event, so the handler notes the size and adds
  // "whole" only if all three bytes match.
  Rts::SetRecDataCbFunc([this](const std::string& id, int type, const std::string& uid,
                               const std::string& data) {
    Note("data " + id + " " + std::to_string(type) + " " + uid + " " +
         std::to_string(data.size()) + (data == std::string("x\0y", 3) ? " whole" : ""));
  });
  const RecordedCall start = Double().LastCall("vel_rts_set_start_notify_cb_func");
  const RecordedCall ack = Double().LastCall("vel_rts_set_ack_notify_cb_func");
  const RecordedCall sync = Double().LastCall("vel_rts_set_sync_ack_notify_cb_func");
  const RecordedCall connect = Double().LastCall("vel_rts_set_connect_notify_cb_func");
  const RecordedCall member = Double().LastCall("vel_rts_set_member_change_cb_func");
  const RecordedCall hangup = Double().LastCall("vel_rts_set_hangup_notify_cb_func");
  const RecordedCall control = Double().LastCall("vel_rts_set_control_notify_cb_func");
  const RecordedCall data = Double().LastCall("vel_rts_set_rec_data_cb_func");
  FireAndDeliver([=] {
    // The handler receives the custom_info member and not the JSON around it.
    reinterpret_cast<StartNotifyCb>(start.callback)("s1", 1, "bob", R"({"custom_info":"hi"})",
                                                    start.user_data);
    // "oops" is not JSON, so the info is empty but the notification still arrives. This is also
    // the second use of the same registration, which a one-time handler would miss.
    reinterpret_cast<StartNotifyCb>(start.callback)("s2", 5, "bob", "oops", start.user_data);
    reinterpret_cast<AckNotifyCb>(ack.callback)("s1", 1, true, "bob", "", ack.user_data);
    reinterpret_cast<SyncAckNotifyCb>(sync.callback)("s1", 1, false, "", sync.user_data);
    // Here the JSON text is handed on unchanged, unlike the start notification, so the handler has
    // to parse it.
    reinterpret_cast<ConnectNotifyCb>(connect.callback)("s1", 1, 200, R"({"k":1})",
                                                        connect.user_data);
    // The library passes 2 before "carol", and the event shows "carol 2" since the wrapper swaps
    // them for the handler.
    reinterpret_cast<MemberNotifyCb>(member.callback)("s1", 1, 2, "carol", "", member.user_data);
    reinterpret_cast<HangupNotifyCb>(hangup.callback)("s1", "bob", "", hangup.user_data);
    reinterpret_cast<ControlNotifyCb>(control.callback)("s1", "undo", "bob", "",
                                                        control.user_data);
    // The literal holds three characters with a zero in the middle, and only the length argument
    // tells the wrapper where the data ends.
    reinterpret_cast<RecDataCb>(data.callback)("s1", 1, "bob", "x\0y", 3, "", data.user_data);
    // Null uid and null data both become empty strings. The event therefore has two spaces before
    // the size 0.
    reinterpret_cast<RecDataCb>(data.callback)("s1", 1, nullptr, nullptr, 0, "", data.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"start s1 1 bob [hi]", "start s2 5 bob []",
                                      "ack s1 1 1 bob", "sync s1 1 0",
                                      R"(connect s1 1 200 {"k":1})", "member s1 1 carol 2",
                                      "hangup s1 bob", "control s1 undo bob",
                                      "data s1 1 bob 3 whole", "data s1 1  0"}),
            events_);
  ExpectUiThread();
}

// Each notification has room for one handler. Firing the latest registration must run the second
// one alone, so code that registers again silences whoever registered before.
TEST_F(RtsTest, RegisteringAgainReplacesTheNotification) {
  Rts::SetHangupNotifyCbFunc([this](const std::string&, const std::string&) { Note("first"); });
  Rts::SetHangupNotifyCbFunc([this](const std::string&, const std::string&) { Note("second"); });
  const RecordedCall hangup = Double().LastCall("vel_rts_set_hangup_notify_cb_func");
  FireAndDeliver([=] {
    reinterpret_cast<HangupNotifyCb>(hangup.callback)("s", "u", "", hangup.user_data);
  });
  EXPECT_EQ(std::vector<std::string>{"second"}, events_);
}

}  // namespace
}  // namespace sdk_test
