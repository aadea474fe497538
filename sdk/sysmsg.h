// The system-message module of vel.dll: received system messages, custom
// notifications sent to an account (type 100) or a team (type 101) with
// their acknowledgement, and marking or deleting stored system messages.
// Every callback reaches the caller on the UI thread (thread 0).
#ifndef SDK_SYSMSG_H_
#define SDK_SYSMSG_H_

#include <cstdint>
#include <functional>
#include <string>

#include <json/json.h>

#include "sdk/sdk_defines.h"
#include "sdk/sysmsg_records.h"
#include "sdk/talk_records.h"

namespace vel {

class SysMsg {
 public:
  typedef std::function<void(const SysMessage& message)> ReceiveMsgCallback;
  typedef std::function<void(const SendMessageArc& arc)> SendCustomSysmsgCallback;
  typedef std::function<void(VELResCode code, int64_t msg_id, int unread_count)>
      SetStatusCallback;
  typedef SetStatusCallback DeleteCallback;

  // Delivers only texts that are JSON objects.
  static void RegSysmsgCb(const ReceiveMsgCallback& callback,
                          const std::string& json_extension = "");
  // Delivers only texts that are JSON objects.
  static void RegCustomNotificationAckCb(const SendCustomSysmsgCallback& callback,
                                         const std::string& json_extension = "");
  // Sends the JSON of CreateCustomNotificationMsg or SysMessage::ToJsonString;
  // the outcome arrives through the acknowledgement.
  static void SendCustomNotification(const std::string& json_msg);
  // The notification's JSON: receiver, type, content and client message id,
  // then the options of |msg_setting| that are set.
  static std::string CreateCustomNotificationMsg(const std::string& receiver_id, int type,
                                                 const std::string& client_msg_id,
                                                 const std::string& content,
                                                 const SysMessageSetting& msg_setting);
  static bool SetStatusAsync(int64_t msg_id, int status, const SetStatusCallback& callback,
                             const std::string& json_extension = "");
  static bool DeleteAsync(int64_t msg_id, const DeleteCallback& callback,
                          const std::string& json_extension = "");
};

// The received-message envelope {"rescode", "feature", "unread_count",
// "content"}; false, leaving the message as it is, when the text is not a
// JSON object.
bool ParseSysMessageString(const std::string& text, SysMessage& message);
// The message object: its own keys, then the send options.
void ParseSysMessage(const Json::Value& value, SysMessage& message);

}  // namespace vel

#endif  // SDK_SYSMSG_H_
