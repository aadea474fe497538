// Shared enumerations of the vendor's SDK. The library defines their values;
// the binding passes them through as plain integers, so every enumeration has
// a fixed 32-bit underlying type and may hold values not named here.
#ifndef SDK_SDK_DEFINES_H_
#define SDK_SDK_DEFINES_H_

#include <cstdint>

namespace vel {

// Result codes of the SDK; 200 is success.
enum VELResCode : int32_t {
  kVELResSuccess = 200,
  kVELResUidPassError = 302,      // wrong account or password
  kVELResConnectionError = 415,   // network problem
  kVELResExist = 417,             // logged in elsewhere
  kVELResUnknownError = 500,      // the binding could not read the SDK's answer
};

// Session type of a message: one-to-one or team.
enum VELSessionType : int32_t {
  kVELSessionTypeP2P = 0,
  kVELSessionTypeTeam = 1,
};

enum VELTeamType : int32_t {
  kVELTeamTypeNormal = 0,
  kVELTeamTypeAdvanced = 1,
};

}  // namespace vel

namespace vel_chatroom {

// Passed through from the chat-room library unchanged.
enum VELChatRoomEnterStep : int32_t {};
enum VELChatRoomExitReason : int32_t {};
enum VELChatRoomLinkCondition : int32_t {};

}  // namespace vel_chatroom

#endif  // SDK_SDK_DEFINES_H_
