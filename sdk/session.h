// The session module of vel.dll: clearing the unread count of a recent
// session. The result reaches the caller on the UI thread (thread 0).
#ifndef SDK_SESSION_H_
#define SDK_SESSION_H_

#include <functional>
#include <string>

#include <json/json.h>

#include "sdk/sdk_defines.h"
#include "sdk/sysmsg_records.h"

namespace vel {

class Session {
 public:
  typedef std::function<void(VELResCode code, const SessionData& session, int unread_count)>
      SetUnreadCountZeroCallback;

  // False, calling nothing, when the session id is empty.
  static bool SetUnreadCountZeroAsync(VELSessionType type, const std::string& id,
                                      const SetUnreadCountZeroCallback& callback,
                                      const std::string& json_extension = "");
};

// False, leaving the record as it is, when the text is not a JSON object.
bool ParseSessionDataString(const std::string& text, SessionData& session);
// Every key of the record; an absent one reads as empty, 0 or false.
void ParseSessionData(const Json::Value& value, SessionData& session);

}  // namespace vel

#endif  // SDK_SESSION_H_
