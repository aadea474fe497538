// Instant-messaging message records: the message with its send options,
// the attachments, the received-message envelope and the message-log results.
#ifndef SDK_MSG_RECORDS_H_
#define SDK_MSG_RECORDS_H_

#include <cstdint>
#include <list>
#include <string>

#include <json/json.h>

#include "sdk/sdk_defines.h"

namespace vel {

// Send options. A tri-state option holds -1 (not set, never written), or a
// value; options read from the SDK become 1 or 0.
struct MessageSetting {
  int32_t resend_flag = -1;        // "resend_flag"
  int32_t server_history_saved = -1;  // "cloud_history"
  int32_t roaming = -1;            // "roam_msg"
  int32_t self_sync = -1;          // "sync_msg"
  int32_t need_push = -1;          // "push_enable"
  int32_t push_need_badge = -1;    // "push_need_badge"
  int32_t push_need_prefix = -1;   // "push_prefix"
  int32_t routable = -1;           // "routable_msg"
  int32_t need_offline = -1;       // "offline_msg"
  Json::Value push_payload;        // "push_payload", sent as the value's text
  std::string push_content;        // "push_content"
  Json::Value server_ext;          // "server_ext", sent as the value's text
  std::string local_ext;           // "local_ext"
  int32_t is_force_push = -1;      // "is_force_push"
  std::list<std::string> force_push_ids_list;  // "force_push_list", sent as an array's text
  std::string force_push_content;  // "force_push_content"
  int32_t anti_spam_enable = -1;   // "anti_spam_enable"
  std::string anti_spam_content;   // "anti_spam_content"

  // Adds the options that are set to |message|.
  void ToJsonValue(Json::Value& message) const;
  // Reads the options from a message object; a tri-state option whose key is
  // missing keeps its value.
  void ParseFromJsonValue(const Json::Value& message);
};

struct IMMessage {
  VELResCode rescode = VELResCode(0);   // "rescode"
  int32_t feature = 0;                  // "feature"
  VELSessionType session_type = kVELSessionTypeP2P;  // "to_type"
  std::string receiver_accid;           // "to_accid"
  std::string sender_accid;             // "from_id"
  int64_t timetag = 0;                  // "time"
  std::string content;                  // "msg_body"
  int32_t type = 0;                     // "msg_type": 0 text, 1 image, 2 audio, 4 location,
                                        // 5 notification, 6 file, 10 tip, 100 custom
  std::string attach;                   // "msg_attach", an attachment's JSON text
  std::string client_msg_id;            // "client_msg_id"
  MessageSetting msg_setting;           // its keys at the message's level
  std::string local_res_path;           // "local_res_path"
  std::string local_talk_id;            // "talk_id"
  std::string local_res_id;             // "res_id"
  int32_t status = 0;                   // "log_status"
  int32_t sub_status = 0;               // "log_sub_status"
  // Filled by the SDK on received messages; never sent.
  int32_t readonly_sender_client_type = 0;  // "from_client_type"
  std::string readonly_sender_device_id;    // "from_device_id"
  std::string readonly_sender_nickname;     // "from_nick"
  int64_t readonly_server_id = 0;           // "server_msg_id"

  // With |use_to_send| the four received-only keys are left out.
  std::string ToJsonString(bool use_to_send) const;
};

// Fills every field but the result code and the feature from a message object.
void ParseMessage(const Json::Value& value, IMMessage& message);
// False, leaving the message untouched, when the text is not a JSON object.
bool ParseMessageString(const std::string& text, IMMessage& message);
// The received-message envelope: "rescode", "feature" and the message under
// "content".
bool ParseReceiveMessage(const Json::Value& value, IMMessage& message);
bool ParseReceiveMessageString(const std::string& text, IMMessage& message);

struct FileAttach {
  std::string md5;           // "md5"
  int64_t size = 0;          // "size"
  std::string url;           // "url"
  std::string display_name;  // "name"
  std::string file_extension;  // "ext"

  std::string ToJsonString() const;

 protected:
  // Adds the common keys that have a value.
  void AddCommonKeys(Json::Value& value) const;
};

struct ImageAttach : FileAttach {
  int32_t width = 0;   // "w"
  int32_t height = 0;  // "h"

  std::string ToJsonString() const;
};

struct AudioAttach : FileAttach {
  int32_t duration = 0;  // "dur"

  std::string ToJsonString() const;
};

// A page of message history.
struct QueryMsglogResult {
  int32_t count = 0;             // "count"
  int32_t source = 0;            // "source"
  std::list<IMMessage> msglogs;  // "content"
};

// False, leaving the result as it was, when the text is not a JSON object.
bool ParseQueryMsglogResult(const std::string& text, QueryMsglogResult& result);

struct MessageStatusChanged {
  int32_t status = 0;          // "status"
  std::string talk_id;         // "talk_id"
  int64_t msg_timetag = 0;     // "msg_timetag"
};

struct MessageStatusChangedResult {
  MessageStatusChangedResult() = default;
  // The items come from a JSON array text; any other text gives none.
  MessageStatusChangedResult(int rescode, const std::string& json_items);

  VELResCode rescode = VELResCode(0);
  std::list<MessageStatusChanged> results;
};

}  // namespace vel

#endif  // SDK_MSG_RECORDS_H_
