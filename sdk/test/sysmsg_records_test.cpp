/*
 * Checks how a system message and its push options turn into JSON and back, and what a new session
 * record holds. Writing is compared as whole text, so key order and left-out keys count as well.
 * Reading starts from JSON text and looks at single fields, where -1 marks an option that was not
 * in the input.
 */
#include "sdk/sysmsg_records.h"

#include <gtest/gtest.h>

#include "sdk/json_util.h"

namespace {

using namespace vel;

TEST(SysMessageRecordTest, DefaultMessageWritesNoOptions) {
  EXPECT_EQ(
      "{\"attach\":\"\",\"client_msg_id\":\"\",\"from_account\":\"\",\"log_status\":0,\"msg\":\"\","
      "\"msg_id\":0,\"msg_time\":0,\"msg_type\":1000,\"to_account\":\"\"}",
      SysMessage().ToJsonString());
}

TEST(SysMessageRecordTest, WritesTheOptionsThatAreSet) {
  SysMessage message;
  message.type = 100;
  message.timetag = 1700000000123LL;
  // This is 2^53 + 1, which a double can't hold, so the id has to stay an integer all the way into
  // the text.
  message.id = 9007199254740993LL;
  message.msg_setting.need_offline = 2;
  // Comes out as 0, while the 2 in need_offline is written unchanged as custom_save_flag.
  message.msg_setting.anti_spam_enable = 2;
  message.msg_setting.push_need_badge = 0;
  message.msg_setting.push_payload = Json::Value(Json::objectValue);
  message.msg_setting.push_content = "apns";
  message.msg_setting.anti_spam_content = "as";
  EXPECT_EQ(
      "{\"anti_spam_content\":\"as\",\"anti_spam_enable\":0,\"attach\":\"\",\"client_msg_id\":\"\","
      "\"custom_apns_text\":\"apns\",\"custom_save_flag\":2,\"from_account\":\"\",\"log_status\":0,"
      "\"msg\":\"\",\"msg_id\":9007199254740993,\"msg_time\":1700000000123,\"msg_type\":100,"
      "\"push_need_badge\":0,\"to_account\":\"\"}",
      message.ToJsonString());
  // The empty object above wrote no push_payload key. With a member in it the payload is written,
  // as JSON text inside a string and not as a nested object.
  message.msg_setting.push_payload["a"] = 1;
  Json::Value object(Json::objectValue);
  message.msg_setting.ToJsonValue(object);
  EXPECT_EQ("{\"a\":1}", object["push_payload"].asString());
}

TEST(SysMessageRecordTest, ReadsOptionsOnlyWhenPresent) {
  Json::Value value;
  ASSERT_TRUE(ParseJsonText("{\"push_enable\":2,\"custom_save_flag\":1,\"anti_spam_enable\":1,"
                            "\"push_payload\":\"{\\\"p\\\":1}\",\"custom_apns_text\":\"t\"}",
                            value));
  SysMessageSetting setting;
  setting.ParseFromJsonValue(value);
  // The input has 2 here, and it reads as 0.
  EXPECT_EQ(0, setting.need_push);
  EXPECT_EQ(1, setting.need_offline);
  EXPECT_EQ(-1, setting.push_need_badge);
  EXPECT_EQ(-1, setting.push_need_prefix);
  EXPECT_EQ(1, setting.anti_spam_enable);
  EXPECT_EQ(1, setting.push_payload["p"].asInt());
  EXPECT_EQ("t", setting.push_content);
}

TEST(SessionDataRecordTest, Defaults) {
  SessionData session;
  EXPECT_EQ(1000, session.msg_type);
  EXPECT_TRUE(session.last_updated_msg);
  EXPECT_FALSE(session.placed_on_top);
  EXPECT_EQ(0, session.unread_count);
}

}  // namespace
