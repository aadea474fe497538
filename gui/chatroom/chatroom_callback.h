// The chat-room library's six events. The handlers run on the SDK's thread:
// they log, copy the event and post the work to the UI thread, where the
// classroom window of the event's room is looked up again by class name and
// decimal room id, so an event for a closed classroom is harmless.
#ifndef GUI_CHATROOM_CHATROOM_CALLBACK_H_
#define GUI_CHATROOM_CHATROOM_CALLBACK_H_

#include <cstdint>
#include <string>

#include "sdk/chatroom.h"

namespace vel_chatroom {

// Registers the six handlers with the SDK binding; once, at start-up.
void InitChatroomCallbacks();

class ChatroomCallback {
 public:
  static void OnReceiveMsgCallback(int64_t room_id, const ChatRoomMessage& message);
  static void OnSendMsgCallback(int64_t room_id, int error_code, const ChatRoomMessage& message);
  static void OnEnterCallback(int64_t room_id, int step, int error_code, const ChatRoomInfo& info,
                              const ChatRoomMemberInfo& my_info);
  static void OnExitCallback(int64_t room_id, int error_code, int exit_reason);
  static void OnNotificationCallback(int64_t room_id, const ChatRoomNotification& notification);
  static void OnRegLinkConditionCallback(int64_t room_id, int condition);

  // The tip a classroom shows when the room is left for |exit_reason|;
  // empty for reasons that close without one.
  static std::wstring ExitTip(int exit_reason);
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_CHATROOM_CALLBACK_H_
