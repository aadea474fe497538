/*
 * Tests the system message wrappers in three stages: building the JSON of a custom notification,
 * reading a received one, and passing calls and callbacks through the library double. The callback
 * tests register closures, take the recorded C callback and user_data from the double, and fire
 * them by hand as the library would. They then check which events came out, in what order and on
 * which thread. A shared_ptr token counts the closure copies still alive, which shows when a
 * one-time callback is released.
 */
#include "sdk/sysmsg.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::SysMessageSetting;
using vel::SysMsg;

// The double hands callbacks back without their type, so these typedefs must repeat the exact
// parameters and calling convention. The reinterpret_cast keeps the compiler from noticing a
// mismatch.
typedef void(__cdecl* ReceiveCb)(const char* content, const char* json_extension,
                                 const void* user_data);
typedef void(__cdecl* StatusCb)(int rescode, int64_t msg_id, int unread_count,
                                const char* json_extension, const void* user_data);

class SysMsgTest : public VelDllTest {};

// One row: configure changes a setting that starts with its defaults, and expected is the whole
// text the builder must return for it.
struct NotificationCase {
  const char* label;
  std::function<void(SysMessageSetting&)> configure;
  const char* expected;
};

// An option set to 0 is still written, as "anti-spam off" shows; only an unset one is left out. An
// empty payload object counts as unset too. The attach argument is itself JSON, so it appears
// escaped inside a string.
TEST(SysMsgBuilderTest, CustomNotificationWritesOnlyTheSetOptions) {
  const NotificationCase cases[] = {
      {"nothing set", [](SysMessageSetting&) {},
       R"({"attach":"{\"cmd\":1}","client_msg_id":"g1","msg_type":100,"to_account":"bob"})"},
      {"anti-spam on", [](SysMessageSetting& s) { s.anti_spam_enable = 1; },
       R"({"anti_spam_enable":1,"attach":"{\"cmd\":1}","client_msg_id":"g1","msg_type":100,"to_account":"bob"})"},
      {"anti-spam off", [](SysMessageSetting& s) { s.anti_spam_enable = 0; },
       R"({"anti_spam_enable":0,"attach":"{\"cmd\":1}","client_msg_id":"g1","msg_type":100,"to_account":"bob"})"},
      {"empty payload", [](SysMessageSetting& s) { s.push_payload = Json::Value(Json::objectValue); },
       R"({"attach":"{\"cmd\":1}","client_msg_id":"g1","msg_type":100,"to_account":"bob"})"},
      {"payload, flags and texts",
       [](SysMessageSetting& s) {
         // Indexing by a text key adds the member, so the payload is no longer empty and gets
         // written as the escaped string {"k":1}.
         s.push_payload["k"] = 1;
         s.need_push = 0;
         s.push_need_badge = 1;
         s.push_need_prefix = 0;
         s.need_offline = 1;
         s.push_content = "apns";
         s.anti_spam_content = "asc";
       },
       R"({"anti_spam_content":"asc","attach":"{\"cmd\":1}","client_msg_id":"g1","custom_apns_text":"apns",)"
       R"("custom_save_flag":1,"msg_type":100,"push_enable":0,"push_need_badge":1,"push_payload":"{\"k\":1}",)"
       R"("push_prefix":0,"to_account":"bob"})"},
  };
  for (const NotificationCase& c : cases) {
    SCOPED_TRACE(c.label);
    SysMessageSetting setting;
    c.configure(setting);
    EXPECT_EQ(c.expected, SysMsg::CreateCustomNotificationMsg("bob", 100, "g1", R"({"cmd":1})",
                                                              setting));
  }
}

// The result code, feature and unread count sit beside "content" in the envelope, while the
// message and its options sit inside it. Every value differs from the field's default, so a key
// that was not read would show.
TEST(SysMsgReaderTest, ReadsTheEnvelopeContentAndOptions) {
  vel::SysMessage message;
  ASSERT_TRUE(vel::ParseSysMessageString(
      R"({"rescode":200,"feature":1,"unread_count":4,"content":{"msg_time":1700000000001,)"
      R"("msg_type":101,"to_account":"t1","from_account":"a","msg":"m","attach":"x",)"
      R"("msg_id":9000000000,"log_status":2,"push_payload":"{\"p\":2}","custom_apns_text":"c",)"
      R"("push_need_badge":1,"push_enable":5}})",
      message));
  EXPECT_EQ(vel::kVELResSuccess, message.rescode);
  EXPECT_EQ(1, message.feature);
  EXPECT_EQ(4, message.total_unread_count);
  EXPECT_EQ(1700000000001LL, message.timetag);
  EXPECT_EQ(101, message.type);
  EXPECT_EQ("t1", message.receiver_accid);
  EXPECT_EQ("a", message.sender_accid);
  EXPECT_EQ("m", message.content);
  EXPECT_EQ("x", message.attach);
  // The id is above 2^32, so a 32-bit read would cut it.
  EXPECT_EQ(9000000000LL, message.id);
  EXPECT_EQ(2, message.status);
  EXPECT_EQ(2, message.msg_setting.push_payload["p"].asInt());
  EXPECT_EQ("c", message.msg_setting.push_content);
  EXPECT_EQ(1, message.msg_setting.push_need_badge);
  EXPECT_EQ(0, message.msg_setting.need_push);  // 5 is not 1
  EXPECT_EQ(-1, message.msg_setting.push_need_prefix);  // absent: unset
  EXPECT_EQ(-1, message.msg_setting.anti_spam_enable);

  // A payload that is not JSON doesn't fail the whole message: the read succeeds and the payload
  // stays null.
  vel::SysMessage fresh;
  ASSERT_TRUE(vel::ParseSysMessageString(R"({"content":{"push_payload":"not json"}})", fresh));
  EXPECT_EQ(0, fresh.type);  // absent reads as 0
  EXPECT_TRUE(fresh.msg_setting.push_payload.isNull());
  EXPECT_EQ(-1, fresh.msg_setting.need_push);

  // An array is valid JSON but not an envelope. The read returns false and the record keeps its
  // default type of 1000, where a successful read without msg_type would give 0.
  vel::SysMessage untouched;
  EXPECT_FALSE(vel::ParseSysMessageString("[]", untouched));
  EXPECT_EQ(1000, untouched.type);
}

TEST_F(SysMsgTest, WrappersPassTheirArgumentsInOrder) {
  SysMsg::SendCustomNotification(R"({"to_account":"b"})");
  EXPECT_EQ((std::vector<std::string>{R"({"to_account":"b"})", "(null)"}),
            Double().LastCall("vel_sysmsg_send_custom_notification").args);

  // With no closure there is nothing to hand over, so user_data must be null.
  EXPECT_TRUE(SysMsg::SetStatusAsync(9000000001LL, 5, nullptr, "e"));
  RecordedCall status = Double().LastCall("vel_sysmsg_set_status_async");
  EXPECT_EQ((std::vector<std::string>{"9000000001", "5", "e"}), status.args);
  EXPECT_EQ(nullptr, status.user_data);

  EXPECT_TRUE(SysMsg::DeleteAsync(77, nullptr));
  EXPECT_EQ((std::vector<std::string>{"77", ""}), Double().LastCall("vel_sysmsg_delete_async").args);
}

// Registered callbacks may fire many times, while the closures given to SetStatusAsync and
// DeleteAsync serve for one result each.
TEST_F(SysMsgTest, CallbacksDeliverObjectsOnlyOnTheUiThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  // Stores the thread id with each event, so the loop at the end checks the thread of every
  // delivery.
  auto note = [&](const std::string& event) {
    events.push_back(event);
    threads.push_back(::GetCurrentThreadId());
  };
  SysMsg::RegSysmsgCb([&](const vel::SysMessage& m) { note("sys " + m.sender_accid); }, "x");
  SysMsg::RegCustomNotificationAckCb(
      [&](const vel::SendMessageArc& arc) { note("ack " + arc.msg_id); });
  // Each copy of the result closure holds one more reference to this token, which makes copies
  // countable.
  auto token = std::make_shared<int>(0);
  auto result = [&, token](vel::VELResCode code, int64_t id, int unread) {
    note("status " + std::to_string(code) + " " + std::to_string(id) + " " +
         std::to_string(unread));
  };
  SysMsg::SetStatusAsync(5, 1, result);
  SysMsg::DeleteAsync(6, result);
  EXPECT_EQ(4, token.use_count());  // ours, the lambda's and two copies
  const RecordedCall sys = Double().LastCall("vel_sysmsg_reg_sysmsg_cb");
  EXPECT_EQ(std::vector<std::string>{"x"}, sys.args);
  const RecordedCall ack = Double().LastCall("vel_sysmsg_reg_custom_notification_ack_cb");
  const RecordedCall status = Double().LastCall("vel_sysmsg_set_status_async");
  const RecordedCall del = Double().LastCall("vel_sysmsg_delete_async");
  // Captures the recorded calls by value, so the firing code has its own copies of the callback
  // pointers and user_data.
  FireAndDeliver([=] {
    auto receive = reinterpret_cast<ReceiveCb>(sys.callback);
    receive(R"({"content":{"from_account":"a"}})", "", sys.user_data);
    receive("[]", "", sys.user_data);  // dropped
    receive(nullptr, "", sys.user_data);  // dropped
    auto arc = reinterpret_cast<JsonResultCb>(ack.callback);
    arc(R"({"msg_id":"g1","rescode":200})", ack.user_data);
    arc("nope", ack.user_data);  // dropped
    reinterpret_cast<StatusCb>(status.callback)(200, 9000000002LL, 3, "", status.user_data);
    // An error code is delivered like a success. This call uses up the delete closure, so the same
    // user_data fired again on the next line must add no event.
    reinterpret_cast<StatusCb>(del.callback)(404, 6, 0, nullptr, del.user_data);
    reinterpret_cast<StatusCb>(del.callback)(200, 6, 0, nullptr, del.user_data);  // released
  });
  EXPECT_EQ((std::vector<std::string>{"sys a", "ack g1", "status 200 9000000002 3",
                                      "status 404 6 0"}),
            events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
  // What remains is the local token and the one captured by the local lambda.
  EXPECT_EQ(2, token.use_count());  // both copies released
}

}  // namespace
}  // namespace sdk_test
