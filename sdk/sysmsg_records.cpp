/*
 * Turns a system message and its send options into JSON and reads the options back. ToJsonString
 * writes the message's own keys first, then ToJsonValue adds the options to the same object, so
 * both sit on one level.
 */
#include "sdk/sysmsg_records.h"

#include "sdk/json_util.h"

namespace vel {

namespace {

// Ties a JSON key to a member pointer, so that one table drives both the writing and the reading
// loop and a new row works in both directions.
struct TriStateOption {
  const char* key;
  int32_t SysMessageSetting::*field;
};

// Written with their value unchanged, in this order.
const TriStateOption kPlainOptions[] = {
    {"push_need_badge", &SysMessageSetting::push_need_badge},
    {"push_enable", &SysMessageSetting::need_push},
    {"push_prefix", &SysMessageSetting::push_need_prefix},
    {"custom_save_flag", &SysMessageSetting::need_offline},
};

}  // namespace

void SysMessageSetting::ToJsonValue(Json::Value& message) const {
  for (const TriStateOption& option : kPlainOptions) {
    // Only -1 leaves the key out; a 0 is still written.
    if (this->*option.field != -1)
      message[option.key] = this->*option.field;
  }
  const std::string payload = JsonValueToStringOrEmpty(push_payload);
  if (!payload.empty())
    message["push_payload"] = payload;
  if (!push_content.empty())
    message["custom_apns_text"] = push_content;
  // Unlike the table's options, this one is reduced to 0 or 1 on writing: a field of 2 goes out as
  // 0.
  if (anti_spam_enable != -1)
    message["anti_spam_enable"] = anti_spam_enable == 1 ? 1 : 0;
  if (!anti_spam_content.empty())
    message["anti_spam_content"] = anti_spam_content;
}

void SysMessageSetting::ParseFromJsonValue(const Json::Value& message) {
  for (const TriStateOption& option : kPlainOptions) {
    // An absent key keeps the field's value. A present one is reduced to 0 or 1, so a 2 written by
    // ToJsonValue reads back as 0.
    if (JsonHas(message, option.key))
      this->*option.field = JsonAsInt32(message[option.key]) == 1 ? 1 : 0;
  }
  if (JsonHas(message, "anti_spam_enable"))
    anti_spam_enable = JsonAsInt32(message["anti_spam_enable"]) == 1 ? 1 : 0;
  ParseJsonText(JsonAsString(JsonMember(message, "push_payload")), push_payload);
  push_content = JsonAsString(JsonMember(message, "custom_apns_text"));
  anti_spam_content = JsonAsString(JsonMember(message, "anti_spam_content"));
}

std::string SysMessage::ToJsonString() const {
  Json::Value value;
  value["to_account"] = receiver_accid;
  value["from_account"] = sender_accid;
  value["msg_type"] = type;
  value["attach"] = attach;
  value["msg"] = content;
  value["client_msg_id"] = client_msg_id;
  value["msg_time"] = static_cast<Json::Int64>(timetag);
  value["msg_id"] = static_cast<Json::Int64>(id);
  value["log_status"] = status;
  msg_setting.ToJsonValue(value);
  return JsonValueToString(value);
}

}  // namespace vel
