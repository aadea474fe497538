// Records of the talk module: the send acknowledgement, the recall notice
// and the location attachment, with their JSON readers.
#ifndef SDK_TALK_RECORDS_H_
#define SDK_TALK_RECORDS_H_

#include <cstdint>
#include <list>
#include <string>

#include "sdk/sdk_defines.h"

namespace vel {

// The server's answer to a sent message (or custom notification).
struct SendMessageArc {
  std::string talk_id;                  // "talk_id": receiver's account or team id
  std::string msg_id;                   // "msg_id": the client message id
  VELResCode rescode = VELResCode(0);   // "rescode"
  int64_t msg_timetag = 0;              // "msg_timetag": the server's time tag
};

// False, leaving the record as it is, when the text is not a JSON object.
bool ParseSendMessageArc(const std::string& text, SendMessageArc& arc);

// One recalled message.
struct RecallMsgNotify {
  std::string from_id;    // "from_id": who recalled it
  std::string to_id;      // "to_id"
  std::string msg_id;     // "msg_id"
  std::string notify;     // "notify": the text the recalling client supplied
  std::string from_nick;  // "from_nick"
  VELSessionType session_type = kVELSessionTypeP2P;  // "to_type"
  uint64_t notify_timetag = 0;  // "time"
  int32_t notify_feature = 0;   // "feature"
  bool msglog_exist = true;     // "msg_exist"
  uint64_t msglog_timetag = 0;  // "msg_time": time tag of the recalled message
};

// False, adding nothing, when the text is not a JSON array; otherwise one
// notice per element, in array order.
bool ParseRecallMsgNotifyList(const std::string& text, std::list<RecallMsgNotify>& notifies);

// Attachment of a location message.
struct LocationAttach {
  std::string title;      // "title"
  double latitude = 0;    // "lat"
  double longitude = 0;   // "lng"
};

}  // namespace vel

#endif  // SDK_TALK_RECORDS_H_
