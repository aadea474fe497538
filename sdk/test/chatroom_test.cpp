/*
 * Runs the static ChatRoom calls against a double of the chat-room library that records each
 * exported call with its arguments, callback pointer and user data. Some tests compare the
 * recorded arguments; others fire the recorded callbacks from the library's thread and check what
 * reaches the caller's functions, which here run on that same thread. The library is loaded once
 * for the whole suite, so a test that unloads it has to load it again before it ends.
 */
#include "sdk/chatroom.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/sdk_test_support.h"

namespace sdk_test {
namespace {

using namespace vel_chatroom;

// C callback types of the chat-room library.
typedef void(__cdecl* EnterCb)(int64_t, int, int, const char*, const char*, const void*);
// The recorded callback pointers are cast to these types, which the compiler can't check against
// the wrapper's own functions. Parameters and calling convention have to match exactly, with the
// user data last.
typedef void(__cdecl* ExitCb)(int64_t, int, int, const char*, const void*);
typedef void(__cdecl* CodeTextCb)(int64_t, int, const char*, const char*, const void*);
typedef void(__cdecl* TextCb)(int64_t, const char*, const char*, const void*);
typedef void(__cdecl* LinkCb)(int64_t, int, const char*, const void*);
typedef void(__cdecl* CodeCb)(int64_t, int, const char*, const void*);

// Cut to 32 bits it would become 705032704, so a narrowed room ID fails the comparisons.
const int64_t kRoom = 5000000000LL;  // beyond 32 bits

// Shares one loaded library among the tests and clears the recorded calls before each of them.
class ChatRoomTest : public ::testing::Test {
 protected:
  // Created on first use and never deleted, so it outlives every test and no destructor runs for
  // it at process exit.
  static SdkDouble& Double() {
    static SdkDouble* library = new SdkDouble(L"vel_chatroom.dll");
    return *library;
  }

  // Runs once before the first test. The tests count on the library being loaded and don't call
  // Init themselves unless they test it.
  static void SetUpTestSuite() { ASSERT_TRUE(ChatRoom::Init(DoubleFolder(), "init-ext")); }
  static void TearDownTestSuite() { ChatRoom::Cleanup(); }

  void SetUp() override {
    // A fatal failure here keeps the test body from running without the double.
    ASSERT_NE(nullptr, Double().module());
    // Drops the calls left by the suite's Init or by an earlier test; otherwise the checks on the
    // full call list would count them.
    Double().Reset();
  }
};

TEST_F(ChatRoomTest, InitNeedsTheLibraryAndIgnoresTheSdkAnswer) {
  // With no library in the folder, Init fails before the SDK's own init function is reached.
  EXPECT_FALSE(ChatRoom::Init(DoubleFolder() + "missing\\"));
  EXPECT_TRUE(Double().CallsOf("vel_chatroom_init").empty());
  // The SDK's answer of 0 doesn't change the result: Init still returns true once the library is
  // loaded. Client::Init differs and returns the SDK's answer.
  Double().SetReturn("vel_chatroom_init", "0");
  EXPECT_TRUE(ChatRoom::Init(DoubleFolder(), "e"));
  EXPECT_EQ(std::vector<std::string>{"e"}, Double().LastCall("vel_chatroom_init").args);
}

TEST_F(ChatRoomTest, WrappersPassTheirArgumentsInOrder) {
  Json::Value info;
  info["nick"] = "n";
  EXPECT_TRUE(ChatRoom::Enter(kRoom, "enter-data", info, "x"));
  // An empty info object and an omitted one both reach the library as empty text, not as "{}" or
  // "null".
  EXPECT_TRUE(ChatRoom::Enter(kRoom, "enter-data", Json::Value(Json::objectValue)));
  // From here the library answers 0, which Enter returns as false. The call is still made, so it
  // is the third entry in the expected list.
  Double().SetReturn("vel_chatroom_enter", "0");
  EXPECT_FALSE(ChatRoom::Enter(kRoom, "enter-data"));
  ChatRoom::Exit(kRoom, "x");
  ChatRoom::SendMsg(kRoom, "{\"msg_type\":0}", "x");
  MembersOnlineQuery members;
  members.limit = 10;
  ChatRoom::GetMembersOnlineAsync(kRoom, members, nullptr, "x");
  MsgHistoryQuery history;
  history.limit = 20;
  ChatRoom::GetMsgHistoryOnlineAsync(kRoom, history, nullptr, "x");
  ChatRoom::KickMemberAsync(kRoom, "acc", "", nullptr, "x");
  ChatRoomInfo room;
  room.id = kRoom;
  ChatRoom::UpdateRoomInfoAsync(kRoom, room, "{\"n\":1}", nullptr, "x");
  ChatRoom::SetProxy(5, "h", 1080, "u", "p");

  const std::string room_text = std::to_string(kRoom);
  // Listed in the order of the calls above, with numbers recorded as text. The "1" in the room
  // update is not among the arguments passed above; it is added on the way to the library.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"vel_chatroom_enter", {room_text, "enter-data", "{\"nick\":\"n\"}", "x"}},
      {"vel_chatroom_enter", {room_text, "enter-data", "", ""}},
      {"vel_chatroom_enter", {room_text, "enter-data", "", ""}},
      {"vel_chatroom_exit", {room_text, "x"}},
      {"vel_chatroom_send_msg", {room_text, "{\"msg_type\":0}", "x"}},
      {"vel_chatroom_get_members_online_async",
       {room_text, "{\"limit\":10,\"offset\":0,\"type\":0}", "x"}},
      {"vel_chatroom_get_msg_history_online_async",
       {room_text, "{\"limit\":20,\"reverse\":false,\"start\":0}", "x"}},
      {"vel_chatroom_kick_member_async", {room_text, "acc", "", "x"}},
      {"vel_chatroom_update_room_info_async", {room_text, room.ToJsonString(), "1", "{\"n\":1}", "x"}},
      {"vel_chatroom_set_proxy", {"5", "h", "1080", "u", "p"}},
  };
  const std::vector<RecordedCall> calls = Double().Calls();
  // Has to stop the test on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(expected.size(), calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(expected[i].first, calls[i].name);
    EXPECT_EQ(expected[i].second, calls[i].args) << calls[i].name;
  }
  // Empty callbacks: no user data.
  EXPECT_EQ(nullptr, calls[5].user_data);
  // The three enters take indexes 0 to 2, exit 3 and send 4, so 5 is the member query and 8 the
  // room update. Adding a call above shifts these numbers.
  EXPECT_EQ(nullptr, calls[8].user_data);
}

TEST_F(ChatRoomTest, RegisteredCallbacksRunOnTheLibraryThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  // Notes the text and the thread together, so each delivered event can be checked for where it
  // ran.
  auto note = [&](const std::string& event) {
    events.push_back(event);
    threads.push_back(::GetCurrentThreadId());
  };
  ChatRoom::RegEnterCb([&](int64_t room_id, VELChatRoomEnterStep step, int code,
                           const ChatRoomInfo& info, const ChatRoomMemberInfo& me) {
    note("enter " + std::to_string(room_id) + " " + std::to_string(step) + " " +
         std::to_string(code) + " " + std::to_string(info.id) + " " + info.name + " " +
         std::to_string(me.guest_flag));
  });
  ChatRoom::RegExitCb([&](int64_t room_id, int code, VELChatRoomExitReason reason) {
    note("exit " + std::to_string(room_id) + " " + std::to_string(code) + " " +
         std::to_string(reason));
  });
  ChatRoom::RegSendMsgAckCb([&](int64_t, int code, const ChatRoomMessage& message) {
    note("ack " + std::to_string(code) + " " + message.client_msg_id);
  });
  ChatRoom::RegReceiveMsgCb([&](int64_t room_id, const ChatRoomMessage& message) {
    note("receive " + std::to_string(room_id) + " " + message.msg_attach);
  });
  ChatRoom::RegReceiveNotificationCb([&](int64_t, const ChatRoomNotification& notification) {
    note("notification " + std::to_string(notification.id));
  });
  ChatRoom::RegLinkConditionCb([&](int64_t, VELChatRoomLinkCondition condition) {
    note("link " + std::to_string(condition));
  });
  // The registrations are read back to get the function and user data that the library would call
  // later.
  const RecordedCall enter = Double().LastCall("vel_chatroom_reg_enter_cb");
  const RecordedCall exit = Double().LastCall("vel_chatroom_reg_exit_cb");
  const RecordedCall ack = Double().LastCall("vel_chatroom_reg_send_msg_ack_cb");
  const RecordedCall receive = Double().LastCall("vel_chatroom_reg_receive_msg_cb");
  const RecordedCall notification = Double().LastCall("vel_chatroom_reg_receive_notification_cb");
  const RecordedCall link = Double().LastCall("vel_chatroom_reg_link_condition_cb");

  // The callbacks write to plain vectors without a lock, so the checks below depend on this call
  // returning only after its function has finished.
  Double().FireOnLibraryThread([=] {
    reinterpret_cast<EnterCb>(enter.callback)(
        kRoom, 5, 200, "{\"room_info\":{\"id\":9,\"name\":\"r\"},\"my_info\":{\"guest_flag\":0}}", "",
        enter.user_data);
    // An enter result with unreadable text is still delivered, since step and code are arguments
    // of their own. Both records stay at their defaults.
    reinterpret_cast<EnterCb>(enter.callback)(kRoom, 1, 408, "not json", "", enter.user_data);
    reinterpret_cast<ExitCb>(exit.callback)(kRoom, 200, 3, "", exit.user_data);
    reinterpret_cast<CodeTextCb>(ack.callback)(kRoom, 200, "{\"client_msg_id\":\"c\"}", "", ack.user_data);
    // Acknowledgements, messages and notifications with unreadable or null text are dropped,
    // because without a record there is nothing to report.
    reinterpret_cast<CodeTextCb>(ack.callback)(kRoom, 200, "not json", "", ack.user_data);
    reinterpret_cast<TextCb>(receive.callback)(kRoom, "{\"msg_attach\":\"hi\"}", "", receive.user_data);
    reinterpret_cast<TextCb>(receive.callback)(kRoom, "not json", "", receive.user_data);
    reinterpret_cast<TextCb>(receive.callback)(kRoom, nullptr, "", receive.user_data);
    reinterpret_cast<TextCb>(notification.callback)(kRoom, "{\"id\":301}", "", notification.user_data);
    reinterpret_cast<TextCb>(notification.callback)(kRoom, "{", "", notification.user_data);
    reinterpret_cast<LinkCb>(link.callback)(kRoom, 2, "", link.user_data);
  });
  const std::string room = std::to_string(kRoom);
  // Eleven callbacks are fired and seven events arrive; the four with unusable text are missing.
  // The two spaces in the second event surround an empty room name, and the 1 after them is the
  // default guest flag.
  EXPECT_EQ((std::vector<std::string>{"enter " + room + " 5 200 9 r 0", "enter " + room + " 1 408 0  1",
                                      "exit " + room + " 200 3", "ack 200 c", "receive " + room + " hi",
                                      "notification 301", "link 2"}),
            events);
  for (DWORD thread : threads)
    EXPECT_EQ(Double().LibraryThreadId(), thread);
}

TEST_F(ChatRoomTest, OneShotResultsRunOnTheLibraryThreadOnce) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  // Its use count shows how many copies of a callback are alive.
  auto token = std::make_shared<int>(0);
  ChatRoom::GetMembersOnlineAsync(kRoom, MembersOnlineQuery(),
                                  [&, token](int64_t, int code, const std::list<ChatRoomMemberInfo>& m) {
                                    events.push_back("members " + std::to_string(code) + " " +
                                                     std::to_string(m.size()));
                                    threads.push_back(::GetCurrentThreadId());
                                  });
  ChatRoom::GetMembersOnlineAsync(kRoom, MembersOnlineQuery(),
                                  [&](int64_t, int code, const std::list<ChatRoomMemberInfo>& m) {
                                    events.push_back("members " + std::to_string(code) + " " +
                                                     std::to_string(m.size()));
                                  });
  ChatRoom::GetMsgHistoryOnlineAsync(kRoom, MsgHistoryQuery(),
                                     [&](int64_t, int code, const std::list<ChatRoomMessage>& m) {
                                       events.push_back("history " + std::to_string(code) + " " +
                                                        std::to_string(m.size()));
                                     });
  ChatRoom::KickMemberAsync(kRoom, "a", "", [&](int64_t, int code) {
    events.push_back("kick " + std::to_string(code));
  });
  ChatRoom::UpdateRoomInfoAsync(kRoom, ChatRoomInfo(), "", [&](int64_t, int code) {
    events.push_back("update " + std::to_string(code));
  });
  // One reference is held here and one by the kept copy of the first callback.
  EXPECT_EQ(2, token.use_count());
  const std::vector<RecordedCall> members = Double().CallsOf("vel_chatroom_get_members_online_async");
  const RecordedCall history = Double().LastCall("vel_chatroom_get_msg_history_online_async");
  const RecordedCall kick = Double().LastCall("vel_chatroom_kick_member_async");
  const RecordedCall update = Double().LastCall("vel_chatroom_update_room_info_async");
  Double().FireOnLibraryThread([=] {
    reinterpret_cast<CodeTextCb>(members[0].callback)(kRoom, 200, "[{},{}]", "", members[0].user_data);
    // The second answer to the same request must find nothing to call. If it did run, "members 200
    // 1" would show up in the events.
    reinterpret_cast<CodeTextCb>(members[0].callback)(kRoom, 200, "[{}]", "", members[0].user_data);
    // A list that can't be read still completes the request: the code is passed on with an empty
    // list.
    reinterpret_cast<CodeTextCb>(members[1].callback)(kRoom, 414, "{\"not\":\"array\"}", "",
                                                      members[1].user_data);
    reinterpret_cast<CodeTextCb>(history.callback)(kRoom, 200, "[{}]", "", history.user_data);
    reinterpret_cast<CodeCb>(kick.callback)(kRoom, 404, "", kick.user_data);
    reinterpret_cast<CodeCb>(update.callback)(kRoom, 200, "", update.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"members 200 2", "members 414 0", "history 200 1", "kick 404",
                                      "update 200"}),
            events);
  // Only the first callback notes its thread, so the single entry also shows that it ran once.
  EXPECT_EQ(std::vector<DWORD>{Double().LibraryThreadId()}, threads);
  // The copy was released after its first use, without waiting for Cleanup.
  EXPECT_EQ(1, token.use_count());
}

TEST_F(ChatRoomTest, CleanupFreesPendingCopiesAndUnloads) {
  auto token = std::make_shared<int>(0);
  // No answer is fired for this request, so its copy is still pending when Cleanup runs.
  ChatRoom::KickMemberAsync(kRoom, "a", "", [token](int64_t, int) {});
  EXPECT_EQ(2, token.use_count());
  ChatRoom::Cleanup("bye");
  EXPECT_EQ(1, token.use_count());
  EXPECT_EQ(std::vector<std::string>{"bye"}, Double().LastCall("vel_chatroom_cleanup").args);
  // Forgets the cleanup call, so that the empty list below speaks only about Exit.
  Double().Reset();
  testing::internal::CaptureStdout();
  // With the library unloaded the function can't be found. The wrapper prints its name and returns
  // without a call.
  ChatRoom::Exit(kRoom);
  EXPECT_EQ("function [ vel_chatroom_exit ] not found \n", testing::internal::GetCapturedStdout());
  EXPECT_TRUE(Double().Calls().empty());
  // Loads the library again for the tests that follow and for the suite's own Cleanup.
  ASSERT_TRUE(ChatRoom::Init(DoubleFolder()));
}

}  // namespace
}  // namespace sdk_test
