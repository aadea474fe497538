/*
 * Checks how the chat-room records are read from JSON and written back, with no library double
 * involved. Text goes through Parse into a Json::Value, a record takes that value in
 * ParseFromJsonValue, and its fields or its ToJsonString text are compared. The records differ in
 * what a missing key does: some fields are reset and others keep their value, so several tests
 * fill a field first or read twice into one object. The last tests cover the writers and the
 * parsers that take raw text and report unusable input by returning false.
 */
#include "sdk/chatroom_records.h"

#include <gtest/gtest.h>

#include "sdk/chatroom.h"
#include "sdk/json_util.h"

namespace {

using namespace vel_chatroom;

// A failed parse marks the test as failed and prints the text, but doesn't stop it: the caller
// still gets a value and goes on with its checks.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(vel::ParseJsonText(text, value)) << text;
  return value;
}

TEST(ChatRoomInfoTest, ReadsEveryKeyAndWritesAllNine) {
  ChatRoomInfo info;
  info.name = "stale";
  // The id is 2^53 + 1, the first whole number a double can't hold. Reading it by way of a double
  // would give 9007199254740992 and fail the check below.
  info.ParseFromJsonValue(Parse(
      "{\"id\":9007199254740993,\"announcement\":\"an\",\"broadcast_url\":\"bu\","
      "\"creator_id\":\"c\",\"valid_flag\":1,\"ext\":\"e\",\"online_count\":12,\"mute_all\":1}"));
  EXPECT_EQ(9007199254740993LL, info.id);
  EXPECT_EQ("", info.name);  // overwritten by the missing key
  EXPECT_EQ("an", info.announcement);
  EXPECT_EQ("bu", info.broadcast_url);
  EXPECT_EQ("c", info.creator_id);
  EXPECT_EQ(1, info.valid_flag);
  EXPECT_EQ("e", info.ext);
  EXPECT_EQ(12, info.online_count);
  EXPECT_EQ(1, info.mute_all);
  // Json::Value keeps object keys sorted, so the text is stable and can be compared as a whole.
  // The empty name is written too, which makes nine keys although only eight were read.
  EXPECT_EQ(
      "{\"announcement\":\"an\",\"broadcast_url\":\"bu\",\"creator_id\":\"c\",\"ext\":\"e\","
      "\"id\":9007199254740993,\"mute_all\":1,\"name\":\"\",\"online_count\":12,\"valid_flag\":1}",
      info.ToJsonString());
}

TEST(ChatRoomMemberInfoTest, ReadsOnlyPresentKeys) {
  ChatRoomMemberInfo fresh;
  EXPECT_EQ(1, fresh.guest_flag);

  ChatRoomMemberInfo member;
  member.nick = "kept";
  // Leaves out "nick" and "guest_flag" to show that absent keys change nothing. The negative type
  // and rest duration show that signed values survive.
  member.ParseFromJsonValue(Parse(
      "{\"room_id\":7,\"account_id\":\"a\",\"type\":-1,\"level\":3,\"avatar\":\"av\",\"ext\":\"x\","
      "\"online_state\":1,\"enter_timetag\":100,\"is_blacklist\":1,\"is_muted\":2,\"valid\":1,"
      "\"update_timetag\":200,\"temp_mute\":1,\"temp_mute_rest_duration\":-5}"));
  EXPECT_EQ(7, member.room_id);
  EXPECT_EQ("a", member.account_id);
  EXPECT_EQ(-1, member.type);
  EXPECT_EQ(3, member.level);
  EXPECT_EQ("kept", member.nick);
  EXPECT_EQ("av", member.avatar);
  EXPECT_EQ("x", member.ext);
  EXPECT_EQ(1, member.state);
  EXPECT_EQ(1, member.guest_flag);  // missing key: still a guest
  EXPECT_EQ(100, member.enter_timetag);
  EXPECT_TRUE(member.is_blacklist);
  EXPECT_FALSE(member.is_muted);  // only 1 counts
  EXPECT_TRUE(member.is_valid);
  EXPECT_EQ(200, member.update_timetag);
  EXPECT_TRUE(member.temp_muted);
  EXPECT_EQ(-5, member.temp_mute_rest_duration);

  // A second read into the same object: a 0 that is present replaces the guest default of 1, and
  // is not taken for a missing key.
  member.ParseFromJsonValue(Parse("{\"guest_flag\":0}"));
  EXPECT_EQ(0, member.guest_flag);
}

TEST(ChatRoomMessageTest, ReadingOverwritesEveryField) {
  ChatRoomMessage fresh;
  EXPECT_EQ(-1, fresh.room_id);

  ChatRoomMessage message;
  // Set to true because the default is false; otherwise a kept value and a reset one would look
  // the same after reading.
  message.msg_setting.anti_spam_enable = true;
  // Two keys differ from their fields and must stay as spelled here: "from_avator" fills
  // from_avatar, and "res_id" fills local_res_id.
  message.ParseFromJsonValue(Parse(
      "{\"from_id\":\"f\",\"time\":123,\"from_client_type\":16,\"from_nick\":\"n\","
      "\"from_avator\":\"av\",\"from_ext\":\"fe\",\"msg_type\":100,\"msg_attach\":\"{}\","
      "\"client_msg_id\":\"cid\",\"resend_flag\":1,\"ext\":\"se\",\"anti_spam_content\":\"ac\","
      "\"local_res_path\":\"p\",\"res_id\":\"r\"}"));
  // The text has no "room_id", so reading replaces the initial -1 with 0.
  EXPECT_EQ(0, message.room_id);
  EXPECT_EQ("f", message.from_id);
  EXPECT_EQ(123, message.timetag);
  EXPECT_EQ(16, message.from_client_type);
  EXPECT_EQ("n", message.from_nick);
  EXPECT_EQ("av", message.from_avatar);
  EXPECT_EQ("fe", message.from_ext);
  EXPECT_EQ(100, message.msg_type);
  EXPECT_EQ("{}", message.msg_attach);
  EXPECT_EQ("cid", message.client_msg_id);
  EXPECT_TRUE(message.msg_setting.resend_flag);
  EXPECT_EQ("se", message.msg_setting.ext);
  EXPECT_TRUE(message.msg_setting.anti_spam_enable);  // key missing: untouched
  EXPECT_EQ("ac", message.msg_setting.anti_spam_content);
  EXPECT_EQ("p", message.local_res_path);
  EXPECT_EQ("r", message.local_res_id);
}

// One notification text and the values its mute fields must hold after reading.
struct NotificationCase {
  const char* text;
  int32_t id;
  int64_t mute_duration;
  bool muted;
  bool temp_muted;
};

TEST(ChatRoomNotificationTest, MuteFieldsDependOnTheId) {
  // The id picks the duration key: 301 takes "muteTtl", while 314 and 315 take "muteDuration".
  // With 302 the same "muteTtl" of 60 is ignored and the duration stays 0. The two flags are read
  // for 301 but "muted" has no effect for 314.
  const NotificationCase cases[] = {
      {"{\"id\":301,\"data\":{\"muteTtl\":60}}", 301, 60, false, false},
      {"{\"id\":302,\"data\":{\"muteTtl\":60}}", 302, 0, false, false},
      {"{\"id\":301,\"data\":{\"muteTtl\":5,\"muted\":1,\"tempMuted\":1}}", 301, 5, true, true},
      {"{\"id\":314,\"data\":{\"muteDuration\":30,\"muted\":1}}", 314, 30, false, false},
      {"{\"id\":315,\"data\":{\"muteDuration\":31}}", 315, 31, false, false},
  };
  for (const NotificationCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new object for each case, so that no duration or flag carries over from the case before.
    ChatRoomNotification notification;
    notification.ParseFromJsonValue(Parse(c.text));
    EXPECT_EQ(c.id, notification.id);
    EXPECT_EQ(c.mute_duration, notification.mute_duration);
    EXPECT_EQ(c.muted, notification.muted);
    EXPECT_EQ(c.temp_muted, notification.temp_muted);
  }
}

TEST(ChatRoomNotificationTest, ReadsTheDataObject) {
  ChatRoomNotification notification;
  notification.ParseFromJsonValue(Parse(
      "{\"id\":300,\"data\":{\"ext\":\"e\",\"operator\":\"op\",\"opeNick\":\"on\","
      "\"tarNick\":[\"t1\",\"t2\"],\"target\":[\"a1\"]}}"));
  EXPECT_EQ("e", notification.ext);
  EXPECT_EQ("op", notification.operator_id);
  EXPECT_EQ("on", notification.operator_nick);
  EXPECT_EQ((std::list<std::string>{"t1", "t2"}), notification.target_nick);
  EXPECT_EQ(std::list<std::string>{"a1"}, notification.target_ids);

  // Reads into the object filled above, so the empty results prove that a missing "data" clears
  // the old values.
  notification.ParseFromJsonValue(Parse("{\"id\":300}"));
  EXPECT_EQ("", notification.ext);
  EXPECT_EQ("", notification.operator_id);
  EXPECT_TRUE(notification.target_nick.empty());
  EXPECT_TRUE(notification.target_ids.empty());
  // A "data" that is not an object reads as empty too.
  notification.ParseFromJsonValue(Parse("{\"id\":300,\"data\":\"text\"}"));
  EXPECT_EQ("", notification.operator_nick);
}

TEST(ChatRoomWritersTest, MessageAndQueries) {
  EXPECT_EQ(
      "{\"anti_spam_content\":\"\",\"anti_spam_enable\":0,\"client_msg_id\":\"c1\",\"ext\":\"\","
      "\"msg_attach\":\"hello\",\"msg_type\":0,\"resend_flag\":0}",
      ChatRoom::CreateRoomMessage(0, "c1", "hello", ChatRoomMessageSetting()));
  // Each setting now differs from its default, so a field the writer dropped or swapped would show
  // in the text.
  ChatRoomMessageSetting setting;
  setting.resend_flag = true;
  setting.anti_spam_enable = true;
  setting.ext = "x";
  setting.anti_spam_content = "y";
  // The attachment is itself JSON but is sent as a string, so its quotes come out escaped and it
  // is not nested as an object.
  EXPECT_EQ(
      "{\"anti_spam_content\":\"y\",\"anti_spam_enable\":1,\"client_msg_id\":\"c2\",\"ext\":\"x\","
      "\"msg_attach\":\"{\\\"a\\\":1}\",\"msg_type\":100,\"resend_flag\":1}",
      ChatRoom::CreateRoomMessage(100, "c2", "{\"a\":1}", setting));

  MembersOnlineQuery members;
  members.type = 1;
  // Too large for 32 bits, so a narrowed offset would show in the text.
  members.offset = 1700000000000LL;
  members.limit = 100;
  EXPECT_EQ("{\"limit\":100,\"offset\":1700000000000,\"type\":1}", members.ToJsonString());
  MsgHistoryQuery history;
  history.start = 5;
  history.limit = 20;
  // Here the flag is written as a JSON boolean, unlike the 0 and 1 of the message settings above.
  EXPECT_EQ("{\"limit\":20,\"reverse\":false,\"start\":5}", history.ToJsonString());
  history.reverse = true;
  EXPECT_EQ("{\"limit\":20,\"reverse\":true,\"start\":5}", history.ToJsonString());
}

TEST(ChatRoomParsersTest, EnterResult) {
  ChatRoomInfo room;
  ChatRoomMemberInfo me;
  EXPECT_FALSE(ParseEnterResult("not json", room, me));
  // "[]" is valid JSON but not an object, so it is refused just like unreadable text.
  EXPECT_FALSE(ParseEnterResult("[]", room, me));
  // After the two failures both records still hold their initial values.
  EXPECT_EQ(1, me.guest_flag);
  EXPECT_EQ(0, room.id);
  EXPECT_TRUE(ParseEnterResult(
      "{\"room_info\":{\"id\":42,\"name\":\"class\"},\"my_info\":{\"account_id\":\"me\",\"guest_flag\":0}}",
      room, me));
  EXPECT_EQ(42, room.id);
  EXPECT_EQ("class", room.name);
  EXPECT_EQ("me", me.account_id);
  EXPECT_EQ(0, me.guest_flag);
}

TEST(ChatRoomParsersTest, Lists) {
  std::list<ChatRoomMemberInfo> members;
  // An object is refused where a list is expected, and nothing is added to the output.
  EXPECT_FALSE(ParseMembersString("{\"a\":1}", members));
  EXPECT_TRUE(members.empty());
  EXPECT_TRUE(ParseMembersString("[{\"account_id\":\"a\"},{\"account_id\":\"b\",\"guest_flag\":0}]", members));
  ASSERT_EQ(2u, members.size());
  EXPECT_EQ("a", members.front().account_id);
  // The first element has no "guest_flag", so a record made for a list starts from the same
  // default of 1.
  EXPECT_EQ(1, members.front().guest_flag);
  EXPECT_EQ(0, members.back().guest_flag);

  std::list<ChatRoomMessage> messages;
  // "null" parses as JSON, yet it is not an array and counts as a failure.
  EXPECT_FALSE(ParseMessagesString("null", messages));
  EXPECT_TRUE(ParseMessagesString("[{\"room_id\":3,\"msg_type\":0},{\"room_id\":4}]", messages));
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ(3, messages.front().room_id);
  EXPECT_EQ(4, messages.back().room_id);
}

}  // namespace
