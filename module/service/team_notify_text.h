// The line of text a team notification message (message type 5) shows in
// the chat: who invited, removed or muted whom, what changed in the team,
// and the records of one-to-one calls. Thread 0.
#ifndef MODULE_SERVICE_TEAM_NOTIFY_TEXT_H_
#define MODULE_SERVICE_TEAM_NOTIFY_TEXT_H_

#include <stdint.h>

#include <string>

// |attach| is the notification's attach, |sender| the message's sender (the
// operator) and |session_id| the team id. An attach that is not JSON, an
// unknown id or a member list without entries give the general notice text.
std::wstring GetNotifyMsg(const std::string& attach, const std::string& sender,
                          const std::string& session_id);

namespace vel_comp {

// A call length in seconds as hours, minutes and seconds, leaving out
// leading zero units.
std::wstring GetCallDurationText(int64_t seconds);

}  // namespace vel_comp

#endif  // MODULE_SERVICE_TEAM_NOTIFY_TEXT_H_
