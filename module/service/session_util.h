// Helpers that the chat sessions, the team windows and the classroom share
// about messages: the session a message belongs to and the side of its
// bubble, mentions, notice and call-record messages, preview texts of custom
// messages, the recall notice, custom notifications as chat messages, JSON
// parsing, blank-only input and local pictures. Thread 0.
#ifndef MODULE_SERVICE_SESSION_UTIL_H_
#define MODULE_SERVICE_SESSION_UTIL_H_

#include <string>

#include <json/json.h>

#include "sdk/msg_records.h"
#include "sdk/sysmsg_records.h"

namespace vel_comp {

// Kinds of custom chat messages ("type" of a type-100 message's attach).
enum CustomMsgType {
  kCustomMsgTypeFingerGuessing = 1,
  kCustomMsgTypeBurnAfterReading = 2,
  kCustomMsgTypeSticker = 3,
  kCustomMsgTypeWhiteboard = 4,
};

// The team for a team message; for a one-to-one message the other side.
std::string GetSessionIdFromMsg(const vel::IMMessage& msg);
// True when the bubble goes on the own (right) side: the user sent it, and
// it went to somebody else or, sent to oneself, from a PC or web client.
bool IsBubbleRight(const vel::IMMessage& msg);
// True for a team text from another account forced to everybody or to a
// list that holds the user.
bool IsAtMeMsg(const vel::IMMessage& msg);
// Notifications, tips and whiteboard records: shown as notice cells.
bool IsNoticeMsg(const vel::IMMessage& msg);
// True for call records (notification ids 101, 102, 3103, 3104 with data).
bool IsSpecialNotifyMsg(const std::string& attach);
// The preview text of a custom message's attach.
std::wstring GetCustomMsgText(const std::string& attach);

// A custom notification (type 100 to an account, 101 to a team) as a chat
// message of that session.
void CustomSysMsgToIMMsg(const vel::SysMessage& sys_msg, vel::IMMessage& msg);
// Whether |text| parsed as JSON (of any kind) into |value|.
bool StringToJson(const std::string& text, Json::Value& value);
// A copy without line breaks, tabs, vertical tabs, form feeds and blanks.
std::wstring RemoveBlankChars(const std::wstring& text);
// The file's MD5 text from the SDK's tool module.
std::string GetFileMd5(const std::wstring& file_path);
// True for an MD5 text as the service gives it: exactly 32 hex digits. Only
// such a text may become part of a file name.
bool IsMd5Text(const std::string& text);
// True when the picture of an image message is on disk: its local path, or
// the user's image folder by the attachment's md5 (when it is one).
bool IsImageResourceExist(const vel::IMMessage& msg);
// Writes the copy of a picture that is uploaded: shrunk to 1280 x 1280 by
// area when larger (PNG stays PNG, others become JPEG), a GIF byte for
// byte, else re-encoded or copied as it is; nothing for a non-picture.
void GenerateUploadImage(const std::wstring& source, const std::wstring& destination);

}  // namespace vel_comp

// The notice that replaces a recalled message: the user's own recall, the
// peer's in a one-to-one session, else the member's name (nick, team card,
// name card, account id) with the recall words.
std::wstring GetRecallNotifyText(const std::string& session_id, bool is_team, const std::string& accid,
                                 const std::string& nick);

#endif  // MODULE_SERVICE_SESSION_UTIL_H_
