// Records of the chat-room library: rooms, members, messages, room
// notifications and the two queries, with their JSON readers and writers.
#ifndef SDK_CHATROOM_RECORDS_H_
#define SDK_CHATROOM_RECORDS_H_

#include <cstdint>
#include <list>
#include <string>

#include <json/json.h>

namespace vel_chatroom {

struct ChatRoomInfo {
  int64_t id = 0;             // "id"
  std::string name;           // "name"
  std::string announcement;   // "announcement"
  std::string broadcast_url;  // "broadcast_url"
  std::string creator_id;     // "creator_id"
  int32_t valid_flag = 0;     // "valid_flag"
  std::string ext;            // "ext"
  int32_t online_count = 0;   // "online_count"
  int32_t mute_all = 0;       // "mute_all"

  // Overwrites every field; a missing key gives 0 or the empty string.
  void ParseFromJsonValue(const Json::Value& value);
  // All nine keys.
  std::string ToJsonString() const;
};

struct ChatRoomMemberInfo {
  int64_t room_id = 0;                  // "room_id"
  std::string account_id;               // "account_id"
  int32_t type = 0;                     // "type"
  int32_t level = 0;                    // "level"
  std::string nick;                     // "nick"
  std::string avatar;                   // "avatar"
  std::string ext;                      // "ext"
  int32_t state = 0;                    // "online_state"
  int32_t guest_flag = 1;               // "guest_flag": a guest until told otherwise
  int64_t enter_timetag = 0;            // "enter_timetag"
  bool is_blacklist = false;            // "is_blacklist"
  bool is_muted = false;                // "is_muted"
  bool is_valid = false;                // "valid"
  int64_t update_timetag = 0;           // "update_timetag"
  bool temp_muted = false;              // "temp_mute"
  int64_t temp_mute_rest_duration = 0;  // "temp_mute_rest_duration"

  // Sets only the fields whose keys are present.
  void ParseFromJsonValue(const Json::Value& value);
};

// Send options of a message; their keys sit beside the message's own.
struct ChatRoomMessageSetting {
  bool resend_flag = false;       // "resend_flag"
  std::string ext;                // "ext"
  bool anti_spam_enable = false;  // "anti_spam_enable"
  std::string anti_spam_content;  // "anti_spam_content"

  void ParseFromJsonValue(const Json::Value& value);
  // Adds all four keys to |message|.
  void ToJsonValue(Json::Value& message) const;
};

struct ChatRoomMessage {
  int64_t room_id = -1;                 // "room_id"
  std::string from_id;                  // "from_id"
  int64_t timetag = 0;                  // "time"
  int32_t from_client_type = 0;         // "from_client_type"
  std::string from_nick;                // "from_nick"
  std::string from_avatar;              // "from_avator"
  std::string from_ext;                 // "from_ext"
  int32_t msg_type = 0;                 // "msg_type"
  std::string msg_attach;               // "msg_attach"
  std::string client_msg_id;            // "client_msg_id"
  ChatRoomMessageSetting msg_setting;   // its keys at the message's level
  std::string local_res_path;           // "local_res_path"
  std::string local_res_id;             // "res_id"

  // Overwrites every field, then reads the setting from the same object.
  void ParseFromJsonValue(const Json::Value& value);
};

// A room notification; everything but the id comes from its "data" object.
struct ChatRoomNotification {
  int32_t id = 0;                      // "id"
  std::string ext;                     // "ext"
  std::string operator_id;             // "operator"
  std::string operator_nick;           // "opeNick"
  std::list<std::string> target_nick;  // "tarNick"
  std::list<std::string> target_ids;   // "target"
  int64_t mute_duration = 0;           // "muteDuration" (ids 314, 315) or "muteTtl" (301)
  bool muted = false;                  // "muted", id 301
  bool temp_muted = false;             // "tempMuted", id 301

  void ParseFromJsonValue(const Json::Value& value);
};

struct MembersOnlineQuery {
  int32_t type = 0;    // "type"
  int64_t offset = 0;  // "offset"
  int32_t limit = 0;   // "limit"

  std::string ToJsonString() const;
};

struct MsgHistoryQuery {
  int64_t start = 0;     // "start"
  int32_t limit = 0;     // "limit"
  bool reverse = false;  // "reverse", a JSON boolean

  std::string ToJsonString() const;
};

// The SDK's enter result: the room under "room_info" (overwriting), the
// entering member under "my_info" (present keys only). False, touching
// neither record, when the text is not a JSON object.
bool ParseEnterResult(const std::string& text, ChatRoomInfo& room, ChatRoomMemberInfo& my_info);

// False when the text is not a JSON array; otherwise appends one new record
// per element.
bool ParseMembersString(const std::string& text, std::list<ChatRoomMemberInfo>& members);
bool ParseMessagesString(const std::string& text, std::list<ChatRoomMessage>& messages);

}  // namespace vel_chatroom

#endif  // SDK_CHATROOM_RECORDS_H_
