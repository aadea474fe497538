/*
 * Converts messages, their settings, file attachments and log query results between records and
 * the SDK's JSON. The settings are not nested: they are written into and read from the same object
 * as the message's own keys. Some values are JSON text inside a JSON string and so pass through
 * the writer or the parser twice. The text readers reject anything but an object and then fill the
 * record key by key, with 0 or an empty string for most missing keys.
 */
#include "sdk/msg_records.h"

#include "sdk/json_util.h"

namespace vel {

namespace {

// The tri-state options, in the order they are written.
struct TriStateOption {
  // One row serves writing and reading, so an option is added in one place. The key often differs
  // from the field's name, as with "cloud_history" and server_history_saved.
  const char* key;
  // A pointer to member, applied to the setting at hand with this->*. The value -1 in the field
  // means not set.
  int32_t MessageSetting::*field;
};

// Written with their value unchanged.
const TriStateOption kPlainOptions[] = {
    {"resend_flag", &MessageSetting::resend_flag},
    {"cloud_history", &MessageSetting::server_history_saved},
    {"roam_msg", &MessageSetting::roaming},
    {"sync_msg", &MessageSetting::self_sync},
    {"push_enable", &MessageSetting::need_push},
    {"push_need_badge", &MessageSetting::push_need_badge},
    {"push_prefix", &MessageSetting::push_need_prefix},
    {"routable_msg", &MessageSetting::routable},
    {"offline_msg", &MessageSetting::need_offline},
};

// Written as 1 when set to 1, otherwise 0.
const TriStateOption kFlagOptions[] = {
    {"is_force_push", &MessageSetting::is_force_push},
    {"anti_spam_enable", &MessageSetting::anti_spam_enable},
};

void AddIfNotEmpty(Json::Value& object, const char* key, const std::string& text) {
  // An empty text leaves the key out altogether instead of writing an empty string.
  if (!text.empty())
    object[key] = text;
}

bool ParseObjectText(const std::string& text, Json::Value& object) {
  // On false |object| may have been replaced by a parsed value of another type, so it must not be
  // used then.
  return ParseJsonText(text, object) && object.isObject();
}

}  // namespace

void MessageSetting::ToJsonValue(Json::Value& message) const {
  for (const TriStateOption& option : kPlainOptions) {
    // An unset option leaves its key out, which differs from sending 0.
    if (this->*option.field != -1)
      message[option.key] = this->*option.field;
  }
  // Stored as text, not as a nested object: a payload {"a":1} becomes the string "{\"a\":1}". A
  // null or empty payload gives no key.
  AddIfNotEmpty(message, "push_payload", JsonValueToStringOrEmpty(push_payload));
  AddIfNotEmpty(message, "server_ext", JsonValueToStringOrEmpty(server_ext));
  AddIfNotEmpty(message, "push_content", push_content);
  AddIfNotEmpty(message, "local_ext", local_ext);
  AddIfNotEmpty(message, "force_push_content", force_push_content);
  AddIfNotEmpty(message, "anti_spam_content", anti_spam_content);
  for (const TriStateOption& option : kFlagOptions) {
    if (this->*option.field != -1)
      message[option.key] = this->*option.field == 1 ? 1 : 0;
  }
  // Tested here because an empty list would be written as the text "null". The ids "u1" and "u2"
  // become one string holding ["u1","u2"].
  if (!force_push_ids_list.empty()) {
    std::string ids_text;
    StringListToJsonText(force_push_ids_list, ids_text);
    message["force_push_list"] = ids_text;
  }
}

void MessageSetting::ParseFromJsonValue(const Json::Value& message) {
  for (const TriStateOption& option : kPlainOptions) {
    // A missing key keeps the field's present value. Reading narrows to 0 or 1, so a plain option
    // written as 2 comes back as 0.
    if (JsonHas(message, option.key))
      this->*option.field = JsonAsInt32(message[option.key]) == 1 ? 1 : 0;
  }
  for (const TriStateOption& option : kFlagOptions) {
    if (JsonHas(message, option.key))
      this->*option.field = JsonAsInt32(message[option.key]) == 1 ? 1 : 0;
  }
  // The string holds JSON text of its own. When the key is missing or its text does not parse, the
  // field keeps its former value.
  ParseJsonText(JsonAsString(JsonMember(message, "server_ext")), server_ext);
  ParseJsonText(JsonAsString(JsonMember(message, "push_payload")), push_payload);
  // Unlike the options, these texts are overwritten with an empty string when their key is
  // missing.
  local_ext = JsonAsString(JsonMember(message, "local_ext"));
  push_content = JsonAsString(JsonMember(message, "push_content"));
  force_push_content = JsonAsString(JsonMember(message, "force_push_content"));
  anti_spam_content = JsonAsString(JsonMember(message, "anti_spam_content"));
  const Json::Value& force_push_list = JsonMember(message, "force_push_list");
  Json::Value ids;
  // Undoes the double encoding of ToJsonValue; a real JSON array under this key is not read. The
  // ids are appended, so a record that is used again keeps its earlier ones.
  if (force_push_list.isString() && ParseJsonText(force_push_list.asString(), ids))
    JsonArrayToStringList(ids, force_push_ids_list);
}

std::string IMMessage::ToJsonString(bool use_to_send) const {
  Json::Value value;
  value["to_type"] = session_type;
  value["to_accid"] = receiver_accid;
  value["from_id"] = sender_accid;
  value["time"] = static_cast<Json::Int64>(timetag);
  value["msg_type"] = type;
  value["msg_body"] = content;
  value["msg_attach"] = attach;
  value["client_msg_id"] = client_msg_id;
  value["local_res_path"] = local_res_path;
  value["talk_id"] = receiver_accid;  // the SDK keys its talks by the receiver
  value["res_id"] = local_res_id;
  value["log_status"] = status;
  value["log_sub_status"] = sub_status;
  // Adds the options to the same object, so their keys must not collide with the message's own.
  msg_setting.ToJsonValue(value);
  // Sender details and the server's id go only into texts that are not meant for sending. The
  // result code and the feature are written in neither case.
  if (!use_to_send) {
    value["from_client_type"] = readonly_sender_client_type;
    value["from_device_id"] = readonly_sender_device_id;
    value["from_nick"] = readonly_sender_nickname;
    value["server_msg_id"] = static_cast<Json::Int64>(readonly_server_id);
  }
  return JsonValueToString(value);
}

// Does not test the type of |value|: for anything but an object the fields read here become 0 or
// empty, and the settings' options stay as they are. Callers that must tell the difference test
// for an object first.
void ParseMessage(const Json::Value& value, IMMessage& message) {
  message.session_type = VELSessionType(JsonAsUInt32(JsonMember(value, "to_type")));
  message.receiver_accid = JsonAsString(JsonMember(value, "to_accid"));
  message.sender_accid = JsonAsString(JsonMember(value, "from_id"));
  // Going through the unsigned reader also accepts numbers above the int64 range, which the cast
  // then wraps. A negative time wraps twice and comes back unchanged.
  message.timetag = static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "time")));
  message.content = JsonAsString(JsonMember(value, "msg_body"));
  message.type = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "msg_type")));
  message.attach = JsonAsString(JsonMember(value, "msg_attach"));
  message.client_msg_id = JsonAsString(JsonMember(value, "client_msg_id"));
  message.local_res_path = JsonAsString(JsonMember(value, "local_res_path"));
  message.local_talk_id = JsonAsString(JsonMember(value, "talk_id"));
  message.local_res_id = JsonAsString(JsonMember(value, "res_id"));
  // The way through unsigned keeps negative values: -1 becomes 4294967295 and is -1 again after
  // the cast.
  message.status = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "log_status")));
  message.sub_status = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "log_sub_status")));
  message.readonly_sender_client_type =
      static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "from_client_type")));
  message.readonly_sender_device_id = JsonAsString(JsonMember(value, "from_device_id"));
  message.readonly_sender_nickname = JsonAsString(JsonMember(value, "from_nick"));
  message.readonly_server_id = static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "server_msg_id")));
  message.msg_setting.ParseFromJsonValue(value);
}

bool ParseMessageString(const std::string& text, IMMessage& message) {
  Json::Value value;
  if (!ParseObjectText(text, value))
    return false;
  ParseMessage(value, message);
  return true;
}

bool ParseReceiveMessage(const Json::Value& value, IMMessage& message) {
  if (!value.isObject())
    return false;
  message.rescode = VELResCode(JsonAsUInt32(JsonMember(value, "rescode")));
  message.feature = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "feature")));
  // A received message is wrapped: the code and the feature stand beside "content", which holds
  // the message itself. Without "content" the message's fields are cleared and the result is still
  // true.
  ParseMessage(JsonMember(value, "content"), message);
  return true;
}

bool ParseReceiveMessageString(const std::string& text, IMMessage& message) {
  Json::Value value;
  if (!ParseObjectText(text, value))
    return false;
  return ParseReceiveMessage(value, message);
}

void FileAttach::AddCommonKeys(Json::Value& value) const {
  AddIfNotEmpty(value, "name", display_name);
  AddIfNotEmpty(value, "ext", file_extension);
  AddIfNotEmpty(value, "md5", md5);
  // A size of 0 or less counts as unknown and is left out.
  if (size > 0)
    value["size"] = static_cast<Json::Int64>(size);
  AddIfNotEmpty(value, "url", url);
}

std::string FileAttach::ToJsonString() const {
  Json::Value value;
  value["name"] = display_name;  // a file always carries its name, even an empty one
  // Sets "name" once more when it is not empty, to the same text, so the key still appears once.
  AddCommonKeys(value);
  return JsonValueToString(value);
}

std::string ImageAttach::ToJsonString() const {
  Json::Value value;
  // Width and height are written even when 0, while an empty name is left out. A 640 by 480 image
  // with only the extension "jpg" and size 1000 gives {"ext":"jpg","h":480,"size":1000,"w":640}.
  value["w"] = width;
  value["h"] = height;
  AddCommonKeys(value);
  return JsonValueToString(value);
}

std::string AudioAttach::ToJsonString() const {
  Json::Value value;
  value["dur"] = duration;
  AddCommonKeys(value);
  return JsonValueToString(value);
}

bool ParseQueryMsglogResult(const std::string& text, QueryMsglogResult& result) {
  Json::Value value;
  if (!ParseObjectText(text, value))
    return false;
  // Taken from the text as it stands and not compared with the number of messages read below.
  result.count = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "count")));
  result.source = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "source")));
  const Json::Value& content = JsonMember(value, "content");
  // Without an array no message is added, yet the result is true, since the text itself was an
  // object.
  if (content.isArray()) {
    for (const Json::Value& element : content) {
      IMMessage message;
      ParseMessage(element, message);
      // Appends, so a result that is passed in again keeps its earlier messages.
      result.msglogs.push_back(message);
    }
  }
  return true;
}

MessageStatusChangedResult::MessageStatusChangedResult(int code, const std::string& json_items)
    : rescode(VELResCode(code)) {
  Json::Value items;
  // The code is already set at this point; an unreadable text only leaves the list of results
  // empty.
  if (!ParseJsonText(json_items, items) || !items.isArray())
    return;
  for (const Json::Value& element : items) {
    MessageStatusChanged item;
    // An element that is not an object still adds an entry, with 0 and an empty talk id, so the
    // entries match the array one to one.
    item.status = static_cast<int32_t>(JsonAsUInt32(JsonMember(element, "status")));
    item.talk_id = JsonAsString(JsonMember(element, "talk_id"));
    item.msg_timetag = JsonAsInt64(JsonMember(element, "msg_timetag"));
    results.push_back(item);
  }
}

}  // namespace vel
