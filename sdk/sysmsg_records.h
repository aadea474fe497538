// System messages (team and friend requests, custom notifications) with
// their send options, the recent-session entry and the audio-to-text request.
#ifndef SDK_SYSMSG_RECORDS_H_
#define SDK_SYSMSG_RECORDS_H_

#include <cstdint>
#include <string>

#include <json/json.h>

#include "sdk/sdk_defines.h"

namespace vel {

// Send options of a system message. A tri-state option holds -1 when not set.
struct SysMessageSetting {
  SysMessageSetting() = default;

  int32_t need_push = -1;          // "push_enable"
  int32_t push_need_badge = -1;    // "push_need_badge"
  int32_t push_need_prefix = -1;   // "push_prefix"
  int32_t need_offline = -1;       // "custom_save_flag"
  Json::Value push_payload;        // "push_payload", sent as the value's text
  std::string push_content;        // "custom_apns_text"
  int32_t anti_spam_enable = -1;   // "anti_spam_enable"
  std::string anti_spam_content;   // "anti_spam_content"

  // Adds the options that are set to |message|.
  void ToJsonValue(Json::Value& message) const;
  // Reads the options present in a system-message object.
  void ParseFromJsonValue(const Json::Value& message);
};

struct SysMessage {
  int64_t timetag = 0;            // "msg_time"
  int32_t type = 1000;            // "msg_type"; 100 is a custom one-to-one notification
  std::string receiver_accid;     // "to_account"
  std::string sender_accid;       // "from_account"
  std::string content;            // "msg"
  std::string attach;             // "attach"
  int64_t id = 0;                 // "msg_id"
  int32_t status = 0;             // "log_status"
  SysMessageSetting msg_setting;  // its keys at the message's level
  // Read from the envelope the SDK delivers; never written.
  VELResCode rescode = VELResCode(0);
  int32_t feature = 0;
  int32_t total_unread_count = 0;
  std::string client_msg_id;      // "client_msg_id"

  std::string ToJsonString() const;
};

// One entry of the recent-session list.
struct SessionData {
  std::string id;                  // "id"
  VELSessionType type = kVELSessionTypeP2P;  // "type"
  int32_t unread_count = 0;        // "unread_count"
  int32_t command = 0;             // "command"
  std::string msg_id;              // "msg_client_id"
  std::string msg_sender_accid;    // "msg_from_account"
  int64_t msg_timetag = 0;         // "msg_time"
  int32_t msg_type = 1000;         // "msg_type"
  std::string msg_content;         // "msg_body"
  std::string msg_attach;          // "msg_attach"
  int32_t msg_status = 0;          // "msg_status"
  int32_t msg_sub_status = 0;      // "msg_sub_status"
  bool last_updated_msg = true;    // "last_updated_msg"
  bool placed_on_top = false;      // "top"
  std::string extend_data;         // "extend_data"
};

// A recorded voice message to be turned into text.
struct AudioToTextInfo {
  std::string mime_type;    // "mime"
  std::string sample_rate;  // "samp", as text
  std::string url;          // "url"
  uint64_t duration = 0;    // "dur"
};

}  // namespace vel

#endif  // SDK_SYSMSG_RECORDS_H_
