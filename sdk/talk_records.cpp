/*
 * Reads the SDK's JSON answers for sent and recalled messages into records. Both parsers check the
 * outer JSON type first and return false before changing the caller's record or list.
 */
#include "sdk/talk_records.h"

#include "sdk/json_util.h"

namespace vel {

// OnSendMsgAck relies on a failed parse leaving |arc| alone: msg_id then stays empty and no
// progress closure is released.
bool ParseSendMessageArc(const std::string& text, SendMessageArc& arc) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isObject())
    return false;
  arc.rescode = VELResCode(JsonAsUInt32(JsonMember(value, "rescode")));
  arc.msg_id = JsonAsString(JsonMember(value, "msg_id"));
  arc.talk_id = JsonAsString(JsonMember(value, "talk_id"));
  arc.msg_timetag = JsonAsInt64(JsonMember(value, "msg_timetag"));
  return true;
}

// Appends to |notifies| without clearing it, so a caller wanting just this text's notices passes
// an empty list. An empty array is a success that adds nothing.
bool ParseRecallMsgNotifyList(const std::string& text, std::list<RecallMsgNotify>& notifies) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isArray())
    return false;
  for (const Json::Value& element : value) {
    RecallMsgNotify notify;
    notify.from_id = JsonAsString(JsonMember(element, "from_id"));
    notify.to_id = JsonAsString(JsonMember(element, "to_id"));
    notify.msg_id = JsonAsString(JsonMember(element, "msg_id"));
    notify.notify = JsonAsString(JsonMember(element, "notify"));
    notify.session_type = VELSessionType(JsonAsInt32(JsonMember(element, "to_type")));
    notify.notify_timetag = JsonAsUInt64(JsonMember(element, "time"));
    notify.notify_feature = JsonAsInt32(JsonMember(element, "feature"));
    notify.msglog_exist = JsonAsBool(JsonMember(element, "msg_exist"));
    notify.msglog_timetag = JsonAsUInt64(JsonMember(element, "msg_time"));
    notify.from_nick = JsonAsString(JsonMember(element, "from_nick"));
    notifies.push_back(notify);
  }
  return true;
}

}  // namespace vel
