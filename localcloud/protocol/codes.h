// Result codes, operations and event names shared by the service and the
// stand-in libraries. The numbers are the ones the client acts on.
#pragma once

namespace localcloud::protocol {

namespace code {
constexpr int kOk = 200;
constexpr int kBadRequest = 414;        // malformed or missing arguments
constexpr int kWrongCredentials = 302;  // unknown account or wrong token
constexpr int kForbidden = 403;         // no permission (also: blacklisted from a room)
constexpr int kNotFound = 404;
constexpr int kTimeout = 408;
constexpr int kNetworkError = 415;      // link could not be set up or was lost
constexpr int kLoggedInElsewhere = 417;
constexpr int kNotLoggedIn = 1001;
constexpr int kEntryRetry = 10001;      // chat-room entry data expired: ask for new data
constexpr int kRoomClosed = 13002;
constexpr int kMemberMuted = 13004;
constexpr int kRoomMuted = 13006;
constexpr int kServerError = 500;
}  // namespace code

// Requests ("op").
namespace op {
constexpr const char* kLogin = "login";
constexpr const char* kLogout = "logout";
constexpr const char* kPing = "ping";
constexpr const char* kChatroomRequestEnter = "chatroom.request_enter";  // on the client link
constexpr const char* kChatroomEnter = "chatroom.enter";                 // on a room link
constexpr const char* kChatroomExit = "chatroom.exit";
constexpr const char* kChatroomSend = "chatroom.send";
constexpr const char* kChatroomMembers = "chatroom.members";
constexpr const char* kChatroomHistory = "chatroom.history";
constexpr const char* kChatroomKick = "chatroom.kick";
constexpr const char* kChatroomUpdateInfo = "chatroom.update_info";
}  // namespace op

// Pushed events ("ev").
namespace ev {
constexpr const char* kError = "error";                  // a frame could not be handled
constexpr const char* kKickout = "kickout";              // client link: signed in elsewhere
constexpr const char* kChatroomMsg = "chatroom.msg";
constexpr const char* kChatroomNotification = "chatroom.notification";
constexpr const char* kChatroomExit = "chatroom.exit";   // the service ended this member's stay
}  // namespace ev

// Chat-room exit reasons delivered with ev::kChatroomExit.
namespace exit_reason {
constexpr int kSelf = 0;
constexpr int kRoomClosed = 1;
constexpr int kKicked = 2;
constexpr int kEnteredElsewhere = 3;
constexpr int kIllegalState = 4;
constexpr int kBlacklisted = 5;
}  // namespace exit_reason

// Chat-room notification ids.
namespace notice {
constexpr int kMemberEntered = 301;
constexpr int kMemberLeft = 302;
constexpr int kRoomInfoUpdated = 312;
constexpr int kMemberKicked = 313;
constexpr int kRoomMuted = 318;
constexpr int kRoomUnmuted = 319;
}  // namespace notice

// The client type of the Windows libraries.
constexpr int kClientTypeWindows = 4;

}  // namespace localcloud::protocol
