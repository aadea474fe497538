// The session, data-sync and chat-room plugin modules.
#include "sdk/session.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/data_sync.h"
#include "sdk/plugin.h"
#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::Session;
using vel::SessionData;

// The double records callbacks as plain pointers. The tests cast them back to these types, so
// parameters and calling convention must match what the binding registered.
typedef void(__cdecl* SessionResultCb)(int rescode, const char* result, int unread_count,
                                       const char* json_extension, const void* user_data);
typedef void(__cdecl* SyncCompleteCb)(int sync_type, int status, const char* info,
                                      const void* user_data);

class SessionTest : public VelDllTest {};

TEST(SessionRecordTest, ReadsEveryKey) {
  SessionData session;
  // Several keys fill fields of another name: msg_client_id goes to msg_id, msg_from_account to
  // msg_sender_accid, msg_body to msg_content and top to placed_on_top. The time exceeds 32 bits,
  // so it also shows that the value is not cut.
  ASSERT_TRUE(vel::ParseSessionDataString(
      R"({"id":"t1","type":1,"unread_count":3,"command":2,"msg_client_id":"c","msg_from_account":"a",)"
      R"("msg_time":1700000000002,"msg_type":6,"msg_body":"b","msg_attach":"{}","msg_status":4,)"
      R"("msg_sub_status":1,"last_updated_msg":false,"top":true,"extend_data":"x"})",
      session));
  EXPECT_EQ("t1", session.id);
  EXPECT_EQ(vel::kVELSessionTypeTeam, session.type);
  EXPECT_EQ(3, session.unread_count);
  EXPECT_EQ(2, session.command);
  EXPECT_EQ("c", session.msg_id);
  EXPECT_EQ("a", session.msg_sender_accid);
  EXPECT_EQ(1700000000002LL, session.msg_timetag);
  EXPECT_EQ(6, session.msg_type);
  EXPECT_EQ("b", session.msg_content);
  EXPECT_EQ("{}", session.msg_attach);
  EXPECT_EQ(4, session.msg_status);
  EXPECT_EQ(1, session.msg_sub_status);
  EXPECT_FALSE(session.last_updated_msg);
  EXPECT_TRUE(session.placed_on_top);
  EXPECT_EQ("x", session.extend_data);

  // An empty object is valid, and its missing keys overwrite the defaults: msg_type goes from 1000
  // to 0 and last_updated_msg from true to false. An array is refused before any field changes, so
  // the defaults stay.
  SessionData absent;
  ASSERT_TRUE(vel::ParseSessionDataString("{}", absent));
  EXPECT_EQ(0, absent.msg_type);
  EXPECT_FALSE(absent.last_updated_msg);

  SessionData untouched;
  EXPECT_FALSE(vel::ParseSessionDataString("[]", untouched));
  EXPECT_EQ(1000, untouched.msg_type);
  EXPECT_TRUE(untouched.last_updated_msg);
}

TEST_F(SessionTest, ClearingUnreadNeedsAnId) {
  bool called = false;
  EXPECT_FALSE(Session::SetUnreadCountZeroAsync(vel::kVELSessionTypeP2P, "",
                                                [&](vel::VELResCode, const SessionData&, int) {
                                                  called = true;
                                                }));
  // The empty id is refused before the library is reached, so the double has no record and no
  // callback will follow.
  EXPECT_TRUE(Double().Calls().empty());
  EXPECT_FALSE(called);
}

TEST_F(SessionTest, ClearingUnreadDeliversCodeRecordAndCount) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  auto record = [&](vel::VELResCode code, const SessionData& s, int unread) {
    events.push_back(std::to_string(code) + " " + s.id + " " + std::to_string(s.msg_type) + " " +
                     std::to_string(unread));
    threads.push_back(::GetCurrentThreadId());
  };
  ASSERT_TRUE(Session::SetUnreadCountZeroAsync(vel::kVELSessionTypeTeam, "t1", record, "e"));
  const RecordedCall first = Double().LastCall("vel_session_set_unread_count_zero_async");
  // Arguments are recorded as text, so the team session type appears as 1.
  EXPECT_EQ((std::vector<std::string>{"1", "t1", "e"}), first.args);
  ASSERT_TRUE(Session::SetUnreadCountZeroAsync(vel::kVELSessionTypeP2P, "bob", record));
  const RecordedCall second = Double().LastCall("vel_session_set_unread_count_zero_async");
  // Both requests are pending before either is answered, so each user_data must lead back to its
  // own callback.
  FireAndDeliver([=] {
    reinterpret_cast<SessionResultCb>(first.callback)(200, R"({"id":"t1","msg_type":0})", 0, "",
                                                      first.user_data);
    // The text cannot be parsed, yet the callback still runs with the code and count. The record
    // keeps its defaults, an empty id and msg_type 1000, which gives the two spaces in "408  1000
    // 5".
    reinterpret_cast<SessionResultCb>(second.callback)(408, "not json", 5, nullptr,
                                                       second.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"200 t1 0 0", "408  1000 5"}), events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
}

TEST_F(SessionTest, DataSyncAnnouncementsArriveUnchanged) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  vel::DataSync::RegCompleteCb(
      [&](vel::VELDataSyncType type, vel::VELDataSyncStatus status, const std::string& info) {
        events.push_back(std::to_string(type) + " " + std::to_string(status) + " " + info);
        threads.push_back(::GetCurrentThreadId());
      });
  const RecordedCall call = Double().LastCall("vel_data_sync_reg_complete_cb");
  EXPECT_TRUE(call.args.empty());
  // One registration is fired twice, so the callback must survive its first use. The null info
  // arrives as an empty string, which leaves "7 2 " with its trailing space.
  FireAndDeliver([=] {
    auto cb = reinterpret_cast<SyncCompleteCb>(call.callback);
    cb(3, 0, R"([{"tid":"1"}])", call.user_data);
    cb(7, 2, nullptr, call.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{R"(3 0 [{"tid":"1"}])", "7 2 "}), events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
}

TEST_F(SessionTest, ChatRoomEntryResultRunsOnTheLibraryThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  // Each callback holds a copy of this token, so its use count shows how many callbacks are still
  // alive.
  auto token = std::make_shared<int>(0);
  vel::Plugin::ChatroomRequestEnterAsync(
      12345678901LL,
      [&, token](int code, const std::string& data) {
        events.push_back(std::to_string(code) + " " + data);
        threads.push_back(::GetCurrentThreadId());
      },
      "x");
  vel::Plugin::ChatroomRequestEnterAsync(2, [&, token](int code, const std::string& data) {
    events.push_back(std::to_string(code) + " [" + data + "]");
  });
  const std::vector<RecordedCall> calls =
      Double().CallsOf("vel_plugin_chatroom_request_enter_async");
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ((std::vector<std::string>{"12345678901", "x"}), calls[0].args);
  // One reference is held here and one by each of the two pending callbacks.
  EXPECT_EQ(3, token.use_count());
  // The events can be checked straight after this without flushing the UI thread, because the
  // callbacks run inside the library's own call and FireOnLibraryThread waits for them.
  Double().FireOnLibraryThread([=] {
    reinterpret_cast<CodeTextExtCb>(calls[0].callback)(200, "entry-data", "", calls[0].user_data);
    reinterpret_cast<CodeTextExtCb>(calls[1].callback)(13003, nullptr, "", calls[1].user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"200 entry-data", "13003 []"}), events);
  // Only the first callback records its thread, hence a single entry.
  EXPECT_EQ(std::vector<DWORD>{Double().LibraryThreadId()}, threads);
  // Back to the local reference alone: each callback was released once its single result had been
  // delivered.
  EXPECT_EQ(1, token.use_count());
}

}  // namespace
}  // namespace sdk_test
