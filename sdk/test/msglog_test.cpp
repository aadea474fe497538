/*
 * Checks the message log wrapper in both directions against the recorded calls of a library
 * double. Outgoing, each wrapper must pass its arguments in the library's order, or call nothing
 * when a required one is empty. Incoming, tests fire the recorded C callbacks with their user_data
 * and expect the typed results on the UI thread. The status registration also has to let go of the
 * handler it replaces.
 */
#include "sdk/msglog.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::MsgLog;

// The casts below depend on these matching the wrapper's C callbacks, which the compiler cannot
// verify. Here user data comes last. MsgIdCb and StatusCb have the same shape but differ in
// meaning: the first text is a message id in one and a JSON array in the other.
typedef void(__cdecl* QueryCb)(int, const char*, int, const char*, const char*, const void*);
typedef void(__cdecl* ReadCb)(int, const char*, int, const char*, const void*);
typedef void(__cdecl* MsgIdCb)(int, const char*, const char*, const void*);
typedef void(__cdecl* StatusCb)(int, const char*, const char*, const void*);

class MsgLogTest : public VelDllTest {};

// The client_msg_id is a parameter because inserting a message is refused without one.
vel::IMMessage MessageWithId(const std::string& client_msg_id) {
  vel::IMMessage message;
  message.receiver_accid = "peer";
  message.client_msg_id = client_msg_id;
  return message;
}

TEST_F(MsgLogTest, WrappersPassTheirArgumentsInOrder) {
  const vel::IMMessage message = MessageWithId("c1");
  // Every wrapper that takes a message must hand over this longer form, so it serves as the
  // expected argument three times below.
  const std::string stored_text = message.ToJsonString(false);
  EXPECT_TRUE(MsgLog::QueryMsgAsync("s", vel::kVELSessionTypeTeam, 1700000000123LL, nullptr, "x"));
  EXPECT_TRUE(MsgLog::QueryMsgOnlineAsync("s", vel::kVELSessionTypeP2P, 1700000000123LL,
                                          9007199254740993LL, nullptr, "x"));
  EXPECT_TRUE(MsgLog::BatchStatusReadAsync("s", vel::kVELSessionTypeTeam, nullptr, "x"));
  EXPECT_TRUE(MsgLog::SetSubStatusAsync("m", nullptr, "x"));
  EXPECT_TRUE(MsgLog::InsertMsglogAsync("talk", message, true, nullptr, "x"));
  EXPECT_TRUE(MsgLog::DeleteAsync("s", vel::kVELSessionTypeP2P, "m", nullptr, "x"));
  EXPECT_TRUE(MsgLog::SendReceiptAsync("{\"r\":1}", nullptr));
  EXPECT_FALSE(MsgLog::QueryBeReaded(message));
  // The double now answers "1" for this function. The query before it ran on the double's default
  // answer and had to be false.
  Double().SetReturn("vel_msglog_query_receipt_sent", "1");
  EXPECT_TRUE(MsgLog::QueryReceiptSent(message));
  MsgLog::RegStatusChangedCb(nullptr, "x");

  // Rows follow the order of the calls above, since they are compared by index. Session types show
  // as "1" for team and "0" for P2P. Values the test never passes, such as the 20 and the 21, are
  // filled in by the wrapper. "(null)" is how the double records a null string, seen where a
  // wrapper passes no extension text.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"vel_msglog_query_msg_async", {"s", "1", "20", "1700000000123", "x"}},
      {"vel_msglog_query_msg_online_async",
       {"s", "0", "20", "0", "1700000000123", "9007199254740993", "0", "1", "x"}},
      {"vel_msglog_batch_status_read_async", {"s", "1", "x"}},
      {"vel_msglog_set_sub_status_async", {"m", "21", "x"}},
      {"vel_msglog_insert_msglog_async", {"talk", stored_text, "1", "x"}},
      {"vel_msglog_delete_async", {"s", "0", "m", "x"}},
      {"vel_msglog_send_receipt_async", {"{\"r\":1}", "(null)"}},
      {"vel_msglog_query_be_readed", {stored_text, "(null)"}},
      {"vel_msglog_query_receipt_sent", {stored_text, "(null)"}},
      {"vel_msglog_reg_status_changed_cb", {"x"}},
  };
  const std::vector<RecordedCall> calls = Double().Calls();
  // Stops the test on a mismatch, because the loop indexes expected by the number of recorded
  // calls.
  ASSERT_EQ(expected.size(), calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(expected[i].first, calls[i].name);
    EXPECT_EQ(expected[i].second, calls[i].args) << calls[i].name;
  }
  // The stored message carries the received-only keys.
  EXPECT_NE(std::string::npos, stored_text.find("\"server_msg_id\""));
}

// A false return must mean that the library was not touched, so no callback will follow.
// InsertMsglogAsync has two required values, the talk id and the message's client_msg_id, and
// DeleteAsync needs both of its ids.
TEST_F(MsgLogTest, EmptyRequiredArgumentsCallNothing) {
  EXPECT_FALSE(MsgLog::QueryMsgAsync("", vel::kVELSessionTypeP2P, 0, nullptr));
  EXPECT_FALSE(MsgLog::QueryMsgOnlineAsync("", vel::kVELSessionTypeP2P, 0, 0, nullptr));
  EXPECT_FALSE(MsgLog::BatchStatusReadAsync("", vel::kVELSessionTypeP2P, nullptr));
  EXPECT_FALSE(MsgLog::SetSubStatusAsync("", nullptr));
  EXPECT_FALSE(MsgLog::InsertMsglogAsync("", MessageWithId("c"), false, nullptr));
  EXPECT_FALSE(MsgLog::InsertMsglogAsync("talk", MessageWithId(""), false, nullptr));
  EXPECT_FALSE(MsgLog::DeleteAsync("s", vel::kVELSessionTypeP2P, "", nullptr));
  EXPECT_FALSE(MsgLog::DeleteAsync("", vel::kVELSessionTypeP2P, "m", nullptr));
  EXPECT_TRUE(Double().Calls().empty());
}

TEST_F(MsgLogTest, ResultsArriveOnTheUiThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  // Records the thread with each event, so one loop at the end can check them all.
  auto note = [&](const std::string& event) {
    events.push_back(event);
    threads.push_back(::GetCurrentThreadId());
  };
  // Builds a status handler. The tag is copied because the parameter is gone by the time the
  // handler runs, while the note helper is still alive and can be used by reference.
  auto status_note = [&](const std::string& tag) {
    return [&, tag](const vel::MessageStatusChangedResult& result) {
      note(tag + " " + std::to_string(result.rescode) + " " + std::to_string(result.results.size()));
    };
  };
  ASSERT_TRUE(MsgLog::QueryMsgAsync("s", vel::kVELSessionTypeTeam, 0,
                                    [&](vel::VELResCode code, const std::string& id,
                                        vel::VELSessionType type, const vel::QueryMsglogResult& page) {
                                      note("query " + std::to_string(code) + " " + id + " " +
                                           std::to_string(type) + " " + std::to_string(page.count) + " " +
                                           std::to_string(page.msglogs.size()));
                                    }));
  ASSERT_TRUE(MsgLog::BatchStatusReadAsync("s", vel::kVELSessionTypeP2P,
                                           [&](vel::VELResCode code, const std::string& id,
                                               vel::VELSessionType type) {
                                             note("read " + std::to_string(code) + " " + id + " " +
                                                  std::to_string(type));
                                           }));
  ASSERT_TRUE(MsgLog::SetSubStatusAsync("m", [&](vel::VELResCode code, const std::string& id) {
    note("sub " + std::to_string(code) + " " + id);
  }));
  MsgLog::RegStatusChangedCb(status_note("reg"));
  MsgLog::SendReceiptAsync("{}", status_note("receipt"));
  const RecordedCall query = Double().LastCall("vel_msglog_query_msg_async");
  const RecordedCall read = Double().LastCall("vel_msglog_batch_status_read_async");
  const RecordedCall sub = Double().LastCall("vel_msglog_set_sub_status_async");
  const RecordedCall reg = Double().LastCall("vel_msglog_reg_status_changed_cb");
  const RecordedCall receipt = Double().LastCall("vel_msglog_send_receipt_async");
  // The recorded calls are captured by value for use on the other thread. The expectations read
  // events directly afterwards, so delivery to the UI thread has to be finished when this returns.
  FireAndDeliver([=] {
    // "null" is no usable page, yet the handler still runs with the code and ids, and sees a count
    // of 0 and no messages.
    reinterpret_cast<QueryCb>(query.callback)(408, "s", 1, "null", "", query.user_data);
    reinterpret_cast<ReadCb>(read.callback)(200, "s", 0, "", read.user_data);
    reinterpret_cast<MsgIdCb>(sub.callback)(200, "m", "", sub.user_data);
    reinterpret_cast<StatusCb>(reg.callback)(200, "[{\"status\":7}]", "", reg.user_data);
    reinterpret_cast<StatusCb>(receipt.callback)(200, "[{},{}]", "", receipt.user_data);
    // The same receipt callback answers a second time and is delivered again, so its handler must
    // survive the first answer. "{}" is not an array and therefore gives 0 items.
    reinterpret_cast<StatusCb>(receipt.callback)(200, "{}", "", receipt.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"query 408 s 1 0 0", "read 200 s 0", "sub 200 m", "reg 200 1",
                                      "receipt 200 2", "receipt 200 0"}),
            events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
}

// The lambdas are temporaries, so the counts show what the wrapper keeps. A count of 1 means only
// the local pointer is left, and 2 means the wrapper holds one copy besides. Keeping the first
// would leak whatever a replaced handler captured.
TEST_F(MsgLogTest, RegisteringTwiceKeepsTheSecondCopyOnly) {
  auto first = std::make_shared<int>(0);
  auto second = std::make_shared<int>(0);
  MsgLog::RegStatusChangedCb([first](const vel::MessageStatusChangedResult&) {});
  MsgLog::RegStatusChangedCb([second](const vel::MessageStatusChangedResult&) {});
  EXPECT_EQ(1, first.use_count());
  EXPECT_EQ(2, second.use_count());
}

}  // namespace
}  // namespace sdk_test
