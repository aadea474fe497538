/*
 * Converts between the chat-room library's JSON texts and plain records. The text parsers at the
 * end check the top-level JSON type and then let each record read its own keys; the writers build
 * the texts for room updates, outgoing messages and queries. Readers treat a missing key
 * differently: ChatRoomInfo resets the field, ChatRoomMemberInfo keeps it, and
 * ChatRoomMessageSetting does some of both, so the state of a record before parsing can matter.
 */
#include "sdk/chatroom_records.h"

#include "sdk/json_util.h"

namespace vel_chatroom {

using vel::JsonAsBool;
using vel::JsonAsInt32;
using vel::JsonAsInt64;
using vel::JsonAsString;
using vel::JsonAsUInt32;
using vel::JsonAsUInt64;
using vel::JsonHas;
using vel::JsonMember;

namespace {

// Flags the chat-room library sends as integers: only 1 counts as set.
bool JsonIsOne(const Json::Value& value) {
  return JsonAsInt32(value) == 1;
}

// Notification ids whose "data" carries a mute duration.
const int32_t kNotificationMemberTempMute = 301;
const int32_t kNotificationMuteDurationA = 314;
const int32_t kNotificationMuteDurationB = 315;

}  // namespace

void ChatRoomInfo::ParseFromJsonValue(const Json::Value& value) {
  id = static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "id")));
  name = JsonAsString(JsonMember(value, "name"));
  announcement = JsonAsString(JsonMember(value, "announcement"));
  broadcast_url = JsonAsString(JsonMember(value, "broadcast_url"));
  creator_id = JsonAsString(JsonMember(value, "creator_id"));
  valid_flag = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "valid_flag")));
  ext = JsonAsString(JsonMember(value, "ext"));
  online_count = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "online_count")));
  mute_all = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "mute_all")));
}

std::string ChatRoomInfo::ToJsonString() const {
  Json::Value value;
  // The cast selects the 64-bit Json::Value constructor even where int64_t and Json::Int64 are
  // different types.
  value["id"] = static_cast<Json::Int64>(id);
  value["name"] = name;
  value["announcement"] = announcement;
  value["broadcast_url"] = broadcast_url;
  value["creator_id"] = creator_id;
  value["valid_flag"] = valid_flag;
  value["ext"] = ext;
  value["online_count"] = online_count;
  value["mute_all"] = mute_all;
  return vel::JsonValueToString(value);
}

// A key that is absent leaves its field alone. Parsing {"type": 2} into a new record sets type to
// 2, while guest_flag stays 1. A reused record would carry values over from the earlier parse, so
// pass a new one for each member.
void ChatRoomMemberInfo::ParseFromJsonValue(const Json::Value& value) {
  if (JsonHas(value, "room_id"))
    room_id = static_cast<int64_t>(JsonAsUInt64(value["room_id"]));
  if (JsonHas(value, "account_id"))
    account_id = JsonAsString(value["account_id"]);
  if (JsonHas(value, "type"))
    type = JsonAsInt32(value["type"]);
  if (JsonHas(value, "level"))
    level = JsonAsInt32(value["level"]);
  if (JsonHas(value, "nick"))
    nick = JsonAsString(value["nick"]);
  if (JsonHas(value, "avatar"))
    avatar = JsonAsString(value["avatar"]);
  if (JsonHas(value, "ext"))
    ext = JsonAsString(value["ext"]);
  if (JsonHas(value, "online_state"))
    state = JsonAsInt32(value["online_state"]);
  if (JsonHas(value, "guest_flag"))
    guest_flag = JsonAsInt32(value["guest_flag"]);
  if (JsonHas(value, "enter_timetag"))
    enter_timetag = static_cast<int64_t>(JsonAsUInt64(value["enter_timetag"]));
  if (JsonHas(value, "is_blacklist"))
    is_blacklist = JsonIsOne(value["is_blacklist"]);
  if (JsonHas(value, "is_muted"))
    is_muted = JsonIsOne(value["is_muted"]);
  if (JsonHas(value, "valid"))
    is_valid = JsonIsOne(value["valid"]);
  if (JsonHas(value, "update_timetag"))
    update_timetag = static_cast<int64_t>(JsonAsUInt64(value["update_timetag"]));
  if (JsonHas(value, "temp_mute"))
    temp_muted = JsonIsOne(value["temp_mute"]);
  if (JsonHas(value, "temp_mute_rest_duration"))
    temp_mute_rest_duration = JsonAsInt64(value["temp_mute_rest_duration"]);
}

void ChatRoomMessageSetting::ParseFromJsonValue(const Json::Value& value) {
  resend_flag = JsonAsUInt32(JsonMember(value, "resend_flag")) == 1;
  ext = JsonAsString(JsonMember(value, "ext"));
  // The one field here that keeps its value when the key is absent; the other three are
  // overwritten either way.
  if (JsonHas(value, "anti_spam_enable"))
    anti_spam_enable = JsonIsOne(value["anti_spam_enable"]);
  anti_spam_content = JsonAsString(JsonMember(value, "anti_spam_content"));
}

// Writes into the caller's object, next to the keys already there, and replaces keys of the same
// name. The flags go out as 1 or 0, the integers that ParseFromJsonValue reads back.
void ChatRoomMessageSetting::ToJsonValue(Json::Value& message) const {
  message["resend_flag"] = resend_flag ? 1 : 0;
  message["ext"] = ext;
  message["anti_spam_enable"] = anti_spam_enable ? 1 : 0;
  message["anti_spam_content"] = anti_spam_content;
}

void ChatRoomMessage::ParseFromJsonValue(const Json::Value& value) {
  // A missing key gives 0, so the default of -1 survives only in a record that was never parsed.
  room_id = static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "room_id")));
  from_id = JsonAsString(JsonMember(value, "from_id"));
  timetag = static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "time")));
  from_client_type = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "from_client_type")));
  from_nick = JsonAsString(JsonMember(value, "from_nick"));
  // Keys follow the library's JSON, not the field names: "time" fills timetag, "from_avator" fills
  // from_avatar and "res_id" fills local_res_id.
  from_avatar = JsonAsString(JsonMember(value, "from_avator"));
  from_ext = JsonAsString(JsonMember(value, "from_ext"));
  msg_type = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "msg_type")));
  msg_attach = JsonAsString(JsonMember(value, "msg_attach"));
  client_msg_id = JsonAsString(JsonMember(value, "client_msg_id"));
  local_res_path = JsonAsString(JsonMember(value, "local_res_path"));
  local_res_id = JsonAsString(JsonMember(value, "res_id"));
  msg_setting.ParseFromJsonValue(value);
}

// The id is read first, because it decides which mute keys apply. For {"id": 301, "data":
// {"muteTtl": 60, "tempMuted": 1}}, mute_duration becomes 60 and temp_muted true, while muted
// keeps its value because its key is absent. With an id other than 301, 314 and 315, none of these
// three fields is touched.
void ChatRoomNotification::ParseFromJsonValue(const Json::Value& value) {
  id = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "id")));
  const Json::Value& data = JsonMember(value, "data");
  ext = JsonAsString(JsonMember(data, "ext"));
  operator_id = JsonAsString(JsonMember(data, "operator"));
  operator_nick = JsonAsString(JsonMember(data, "opeNick"));
  target_nick.clear();
  vel::JsonArrayToStringList(JsonMember(data, "tarNick"), target_nick);
  target_ids.clear();
  vel::JsonArrayToStringList(JsonMember(data, "target"), target_ids);
  if (id == kNotificationMuteDurationA || id == kNotificationMuteDurationB) {
    mute_duration = JsonAsInt64(JsonMember(data, "muteDuration"));
  } else if (id == kNotificationMemberTempMute) {
    mute_duration = JsonAsInt64(JsonMember(data, "muteTtl"));
    if (JsonHas(data, "muted"))
      muted = JsonAsUInt32(data["muted"]) == 1;
    if (JsonHas(data, "tempMuted"))
      temp_muted = JsonAsUInt32(data["tempMuted"]) == 1;
  }
}

std::string MembersOnlineQuery::ToJsonString() const {
  Json::Value value;
  value["type"] = type;
  value["offset"] = static_cast<Json::Int64>(offset);
  value["limit"] = limit;
  return vel::JsonValueToString(value);
}

std::string MsgHistoryQuery::ToJsonString() const {
  Json::Value value;
  value["start"] = static_cast<Json::Int64>(start);
  value["limit"] = limit;
  // Goes out as true or false, unlike the message flags, which are written as 1 or 0.
  value["reverse"] = reverse;
  return vel::JsonValueToString(value);
}

bool ParseEnterResult(const std::string& text, ChatRoomInfo& room, ChatRoomMemberInfo& my_info) {
  Json::Value value;
  // Valid JSON of another type, such as [], also counts as a failure, while {} passes and returns
  // true.
  if (!vel::ParseJsonText(text, value) || !value.isObject())
    return false;
  room.ParseFromJsonValue(JsonMember(value, "room_info"));
  my_info.ParseFromJsonValue(JsonMember(value, "my_info"));
  return true;
}

namespace {

// Record needs a default constructor, copying and a ParseFromJsonValue. The text is checked before
// the list is touched.
template <typename Record>
bool ParseRecordArray(const std::string& text, std::list<Record>& records) {
  Json::Value value;
  if (!vel::ParseJsonText(text, value) || !value.isArray())
    return false;
  // Each element gets a new Record, since ChatRoomMemberInfo would otherwise inherit fields from
  // the element before: [{"level": 3}, {}] gives levels 3 and 0. Records are appended without
  // clearing the list, so the handlers in sdk/chatroom.cpp pass an empty one.
  for (const Json::Value& element : value) {
    Record record;
    record.ParseFromJsonValue(element);
    records.push_back(record);
  }
  return true;
}

}  // namespace

bool ParseMembersString(const std::string& text, std::list<ChatRoomMemberInfo>& members) {
  return ParseRecordArray(text, members);
}

bool ParseMessagesString(const std::string& text, std::list<ChatRoomMessage>& messages) {
  return ParseRecordArray(text, messages);
}

}  // namespace vel_chatroom
