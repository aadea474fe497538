/*
 * Checks how message records, their settings, attachments and query results turn into JSON text
 * and back. Writing is compared as exact text, which works because keys come out sorted. Reading
 * is checked field by field, including what stays untouched when a key is missing or the text is
 * refused. Several JSON values travel as text inside a string member, so the settings tests also
 * feed written output back through the reader.
 */
#include "sdk/msg_records.h"

#include <gtest/gtest.h>

#include "sdk/json_util.h"

namespace {

using namespace vel;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonText(text, value)) << text;
  return value;
}

// Empty fields are still written as "" or 0. Passing true drops four keys: from_client_type,
// from_device_id, from_nick and server_msg_id. The rescode is written in neither form.
TEST(IMMessageTest, FreshMessageWritesTheAlwaysWrittenKeys) {
  IMMessage message;
  message.rescode = kVELResSuccess;
  message.type = 0;
  EXPECT_EQ(
      "{\"client_msg_id\":\"\",\"from_client_type\":0,\"from_device_id\":\"\",\"from_id\":\"\","
      "\"from_nick\":\"\",\"local_res_path\":\"\",\"log_status\":0,\"log_sub_status\":0,"
      "\"msg_attach\":\"\",\"msg_body\":\"\",\"msg_type\":0,\"res_id\":\"\",\"server_msg_id\":0,"
      "\"talk_id\":\"\",\"time\":0,\"to_accid\":\"\",\"to_type\":0}",
      message.ToJsonString(false));
  EXPECT_EQ(
      "{\"client_msg_id\":\"\",\"from_id\":\"\",\"local_res_path\":\"\",\"log_status\":0,"
      "\"log_sub_status\":0,\"msg_attach\":\"\",\"msg_body\":\"\",\"msg_type\":0,\"res_id\":\"\","
      "\"talk_id\":\"\",\"time\":0,\"to_accid\":\"\",\"to_type\":0}",
      message.ToJsonString(true));
}

// The written talk_id comes from receiver_accid, and local_talk_id is ignored. The reader stores
// talk_id in local_talk_id, so a message that is written and read back can end up with a different
// local_talk_id.
TEST(IMMessageTest, TalkIdIsTheReceiver) {
  IMMessage message;
  message.receiver_accid = "team-1";
  message.local_talk_id = "other";
  message.session_type = kVELSessionTypeTeam;
  message.timetag = 1700000000123LL;
  // This is 2^53 + 1, which a double cannot hold. It would come back as ...992 if the id passed
  // through floating point on the way.
  message.readonly_server_id = 9007199254740993LL;
  const Json::Value written = Parse(message.ToJsonString(false));
  EXPECT_EQ("team-1", written["talk_id"].asString());
  EXPECT_EQ(1, written["to_type"].asInt());
  EXPECT_EQ(1700000000123LL, written["time"].asInt64());
  EXPECT_EQ(9007199254740993LL, written["server_msg_id"].asInt64());
}

// One row of the table below: configure changes a default setting, and expected is the complete
// JSON text that results.
struct SettingWriteCase {
  const char* label;
  std::function<void(MessageSetting&)> configure;
  const char* expected;  // the setting's keys only
};

// An option left at its default must not appear at all, so that a setting nobody touched adds
// nothing to the message. Each row starts from a new MessageSetting, so rows do not affect each
// other.
TEST(MessageSettingTest, WritesOnlyTheOptionsThatAreSet) {
  const SettingWriteCase cases[] = {
      {"default", [](MessageSetting&) {}, "{}"},
      {"plain options keep their value",
       [](MessageSetting& s) {
         // Zero counts as set and is written. Unset is -1, as the read test below shows for
         // roaming, so 0 and "not given" stay distinct.
         s.resend_flag = 2;
         s.server_history_saved = 0;
         s.roaming = 1;
         s.self_sync = 1;
         s.need_push = 0;
         s.push_need_badge = 1;
         s.push_need_prefix = 1;
         s.routable = 0;
         s.need_offline = 1;
       },
       "{\"cloud_history\":0,\"offline_msg\":1,\"push_enable\":0,\"push_need_badge\":1,"
       "\"push_prefix\":1,\"resend_flag\":2,\"roam_msg\":1,\"routable_msg\":0,\"sync_msg\":1}"},
      {"flags become 1 or 0",
       [](MessageSetting& s) {
         // For these flags only 1 means on: the 2 is written as 0, whereas resend_flag above keeps
         // its 2.
         s.is_force_push = 2;
         s.anti_spam_enable = 1;
       },
       "{\"anti_spam_enable\":1,\"is_force_push\":0}"},
      {"empty JSON values are left out",
       [](MessageSetting& s) {
         // An empty object or array is treated like null, so the key disappears instead of
         // carrying "{}" or "[]".
         s.server_ext = Json::Value(Json::objectValue);
         s.push_payload = Json::Value(Json::arrayValue);
       },
       "{}"},
      {"JSON values as text",
       [](MessageSetting& s) {
         // The number 0 is not empty and is written as the text "0". Both members hold JSON as a
         // string, which is why the expected quotes are escaped twice.
         s.push_payload = 0;
         s.server_ext["k"] = "v";
       },
       "{\"push_payload\":\"0\",\"server_ext\":\"{\\\"k\\\":\\\"v\\\"}\"}"},
      {"texts and the force-push list",
       [](MessageSetting& s) {
         s.push_content = "pc";
         s.local_ext = "le";
         s.force_push_content = "fc";
         s.anti_spam_content = "ac";
         // The list becomes JSON array text inside a string member, not a nested array.
         s.force_push_ids_list = {"a", "b"};
       },
       "{\"anti_spam_content\":\"ac\",\"force_push_content\":\"fc\",\"force_push_list\":"
       "\"[\\\"a\\\",\\\"b\\\"]\",\"local_ext\":\"le\",\"push_content\":\"pc\"}"},
  };
  for (const SettingWriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    MessageSetting setting;
    c.configure(setting);
    // Starting from an object matters for the rows that add nothing: a null value would print as
    // "null" and not "{}".
    Json::Value object(Json::objectValue);
    setting.ToJsonValue(object);
    EXPECT_EQ(c.expected, JsonValueToString(object));
  }
}

TEST(MessageSettingTest, ReadsOptionsAndRoundTripsTheForcePushList) {
  MessageSetting setting;
  // The input mirrors the written form, with the list, server_ext and push_payload as JSON text
  // inside strings.
  setting.ParseFromJsonValue(Parse(
      "{\"cloud_history\":2,\"resend_flag\":1,\"is_force_push\":1,\"anti_spam_enable\":0,"
      "\"force_push_list\":\"[\\\"a\\\",\\\"b\\\"]\",\"server_ext\":\"{\\\"k\\\":1}\","
      "\"push_payload\":\"{\\\"p\\\":2}\",\"local_ext\":\"le\",\"push_content\":\"pc\"}"));
  // The input was 2. Reading maps anything of that kind to 0, so a plain option written as 2 does
  // not come back as 2.
  EXPECT_EQ(0, setting.server_history_saved);
  EXPECT_EQ(1, setting.resend_flag);
  EXPECT_EQ(-1, setting.roaming);  // missing key: untouched
  EXPECT_EQ(1, setting.is_force_push);
  EXPECT_EQ(0, setting.anti_spam_enable);
  EXPECT_EQ((std::list<std::string>{"a", "b"}), setting.force_push_ids_list);
  EXPECT_EQ(1, setting.server_ext["k"].asInt());
  EXPECT_EQ(2, setting.push_payload["p"].asInt());
  EXPECT_EQ("le", setting.local_ext);
  EXPECT_EQ("pc", setting.push_content);

  // Writing the setting that was read and reading it again must give the same list, and the
  // missing roam_msg must not turn into a written 0.
  Json::Value written(Json::objectValue);
  setting.ToJsonValue(written);
  EXPECT_FALSE(written.isMember("roam_msg"));
  EXPECT_EQ("[\"a\",\"b\"]", written["force_push_list"].asString());
  MessageSetting again;
  again.ParseFromJsonValue(written);
  EXPECT_EQ(setting.force_push_ids_list, again.force_push_ids_list);
}

TEST(ParseMessageTest, ReadsEveryFieldButCodeAndFeature) {
  IMMessage message;
  // The JSON below holds other values for these two, 200 and 1. Finding 7 and 3 afterwards proves
  // that the reader skips both keys.
  message.rescode = VELResCode(7);
  message.feature = 3;
  EXPECT_TRUE(ParseMessageString(
      "{\"to_type\":1,\"to_accid\":\"t\",\"from_id\":\"f\",\"time\":1700000000123,"
      "\"msg_body\":\"b\",\"msg_type\":100,\"msg_attach\":\"a\",\"client_msg_id\":\"c\","
      "\"local_res_path\":\"p\",\"talk_id\":\"tk\",\"res_id\":\"r\",\"log_status\":6,"
      "\"log_sub_status\":21,\"from_client_type\":16,\"from_device_id\":\"d\",\"from_nick\":\"n\","
      "\"server_msg_id\":9007199254740993,\"rescode\":200,\"feature\":1}",
      message));
  EXPECT_EQ(7, message.rescode);
  EXPECT_EQ(3, message.feature);
  EXPECT_EQ(kVELSessionTypeTeam, message.session_type);
  EXPECT_EQ("t", message.receiver_accid);
  EXPECT_EQ("f", message.sender_accid);
  EXPECT_EQ(1700000000123LL, message.timetag);
  EXPECT_EQ("b", message.content);
  EXPECT_EQ(100, message.type);
  EXPECT_EQ("a", message.attach);
  EXPECT_EQ("c", message.client_msg_id);
  EXPECT_EQ("p", message.local_res_path);
  EXPECT_EQ("tk", message.local_talk_id);
  EXPECT_EQ("r", message.local_res_id);
  EXPECT_EQ(6, message.status);
  EXPECT_EQ(21, message.sub_status);
  EXPECT_EQ(16, message.readonly_sender_client_type);
  EXPECT_EQ("d", message.readonly_sender_device_id);
  EXPECT_EQ("n", message.readonly_sender_nickname);
  EXPECT_EQ(9007199254740993LL, message.readonly_server_id);

  // "[]" is valid JSON but not an object, so it is refused just like broken text, and the message
  // keeps its content.
  IMMessage untouched;
  untouched.content = "keep";
  EXPECT_FALSE(ParseMessageString("[]", untouched));
  EXPECT_FALSE(ParseMessageString("not json", untouched));
  EXPECT_EQ("keep", untouched.content);
}

// The envelope carries rescode and feature itself and holds the message as a nested object under
// content. This is the path that fills the two fields ParseMessageString leaves alone.
TEST(ParseMessageTest, ReceivedEnvelope) {
  IMMessage message;
  EXPECT_TRUE(ParseReceiveMessageString(
      "{\"rescode\":200,\"feature\":3,\"content\":{\"msg_body\":\"hi\",\"msg_type\":0}}", message));
  EXPECT_EQ(kVELResSuccess, message.rescode);
  EXPECT_EQ(3, message.feature);
  EXPECT_EQ("hi", message.content);
  EXPECT_FALSE(ParseReceiveMessageString("null", message));
}

TEST(AttachTest, WritersLeaveOutEmptyCommonKeys) {
  ImageAttach image;
  image.width = 640;
  image.height = 480;
  image.url = "u";
  EXPECT_EQ("{\"h\":480,\"url\":\"u\",\"w\":640}", image.ToJsonString());

  // FileAttach writes its name even when empty, but leaves out an unset size, url, md5 and
  // extension.
  FileAttach file;
  EXPECT_EQ("{\"name\":\"\"}", file.ToJsonString());
  file.display_name = "a.txt";
  file.file_extension = "txt";
  file.md5 = "m";
  // Larger than 32 bits can hold, so a narrowed size would show up in the text.
  file.size = 5000000000LL;
  file.url = "u";
  EXPECT_EQ("{\"ext\":\"txt\",\"md5\":\"m\",\"name\":\"a.txt\",\"size\":5000000000,\"url\":\"u\"}",
            file.ToJsonString());

  AudioAttach audio;
  audio.duration = 3000;
  EXPECT_EQ("{\"dur\":3000}", audio.ToJsonString());
}

// The count is taken from the text and not from the number of messages, so {"count":2} succeeds
// with an empty list. Arrays and null are refused although both are valid JSON.
TEST(QueryMsglogResultTest, ReadsPagesAndRefusesOtherTexts) {
  QueryMsglogResult result;
  EXPECT_FALSE(ParseQueryMsglogResult("[]", result));
  EXPECT_FALSE(ParseQueryMsglogResult("null", result));
  EXPECT_TRUE(ParseQueryMsglogResult("{\"count\":2}", result));
  EXPECT_EQ(2, result.count);
  EXPECT_TRUE(result.msglogs.empty());

  QueryMsglogResult page;
  EXPECT_TRUE(ParseQueryMsglogResult(
      "{\"count\":2,\"source\":1,\"content\":[{\"msg_body\":\"a\"},{\"msg_body\":\"b\"}]}", page));
  EXPECT_EQ(1, page.source);
  ASSERT_EQ(2u, page.msglogs.size());
  EXPECT_EQ("a", page.msglogs.front().content);
  EXPECT_EQ("b", page.msglogs.back().content);
}

// The constructor parses the text itself and has no way to report failure. Text that is not an
// array gives no items but keeps the code, and an empty object in an array still makes an item,
// with status 0.
TEST(MessageStatusChangedResultTest, BuildsItemsFromAnArray) {
  MessageStatusChangedResult empty(408, "{}");
  EXPECT_EQ(408, empty.rescode);
  EXPECT_TRUE(empty.results.empty());

  MessageStatusChangedResult result(
      200, "[{\"status\":7,\"talk_id\":\"t\",\"msg_timetag\":1700000000123},{}]");
  ASSERT_EQ(2u, result.results.size());
  EXPECT_EQ(7, result.results.front().status);
  EXPECT_EQ("t", result.results.front().talk_id);
  EXPECT_EQ(1700000000123LL, result.results.front().msg_timetag);
  EXPECT_EQ(0, result.results.back().status);
}

}  // namespace
