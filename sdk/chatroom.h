// The chat-room library "vel_chatroom.dll". Unlike the rest of the binding,
// its callbacks run the caller's function directly on the library's thread;
// callers move the work to the UI thread themselves.
#ifndef SDK_CHATROOM_H_
#define SDK_CHATROOM_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include <json/json.h>

#include "sdk/chatroom_records.h"
#include "sdk/sdk_defines.h"

namespace vel_chatroom {

// Has static functions only: the loaded library, the registered callbacks and the pending requests
// are global state in sdk/chatroom.cpp, so a process has one chat-room binding. Call Init first;
// Cleanup ends the use of the library until the next Init.
class ChatRoom {
 public:
  // |info| and |my_info| refer to locals of the handler and end with the call, so copy them before
  // handing work to another thread. Runs once per reported step, not once per Enter.
  typedef std::function<void(int64_t room_id, VELChatRoomEnterStep step, int error_code,
                             const ChatRoomInfo& info, const ChatRoomMemberInfo& my_info)>
      EnterCallback;
  typedef std::function<void(int64_t room_id, int error_code, VELChatRoomExitReason reason)>
      ExitCallback;
  // Does not run when the library's result text fails to parse, so a SendMsg can go without this
  // answer.
  typedef std::function<void(int64_t room_id, int error_code, const ChatRoomMessage& message)>
      SendMsgAckCallback;
  typedef std::function<void(int64_t room_id, const ChatRoomMessage& message)>
      ReceiveMsgCallback;
  typedef std::function<void(int64_t room_id, const ChatRoomNotification& notification)>
      NotificationCallback;
  typedef std::function<void(int64_t room_id, VELChatRoomLinkCondition condition)>
      LinkConditionCallback;
  // The list is empty when the result is not a JSON array, so read |error_code| together with it.
  // The reference is valid only during the call.
  typedef std::function<void(int64_t room_id, int error_code,
                             const std::list<ChatRoomMemberInfo>& members)>
      GetMembersCallback;
  typedef std::function<void(int64_t room_id, int error_code,
                             const std::list<ChatRoomMessage>& messages)>
      GetMsgHistoryCallback;
  // Has to stay the same type as UpdateRoomInfoCallback, since one handler serves both.
  typedef std::function<void(int64_t room_id, int error_code)> KickMemberCallback;
  typedef std::function<void(int64_t room_id, int error_code)> UpdateRoomInfoCallback;

  // False when "vel_chatroom.dll" does not load from |app_install_dir|.
  static bool Init(const std::string& app_install_dir, const std::string& json_extension = "");
  // Cleans the library up and unloads it.
  static void Cleanup(const std::string& json_extension = "");

  // |room_enter_data| is the entry data from the chat-room plugin of vel.dll.
  static bool Enter(int64_t room_id, const std::string& room_enter_data,
                    const Json::Value& enter_info = Json::Value(),
                    const std::string& json_extension = "");
  // Returns nothing; the outcome arrives through the callback given to RegExitCb.
  static void Exit(int64_t room_id, const std::string& json_extension = "");
  // |json_msg| comes from CreateRoomMessage; the result arrives through the
  // send-acknowledgement registration.
  static void SendMsg(int64_t room_id, const std::string& json_msg,
                      const std::string& json_extension = "");
  // |callback| is kept for this request alone, so several queries can be pending with different
  // callbacks.
  static void GetMembersOnlineAsync(int64_t room_id, const MembersOnlineQuery& query,
                                    const GetMembersCallback& callback,
                                    const std::string& json_extension = "");
  static void GetMsgHistoryOnlineAsync(int64_t room_id, const MsgHistoryQuery& query,
                                       const GetMsgHistoryCallback& callback,
                                       const std::string& json_extension = "");
  static void KickMemberAsync(int64_t room_id, const std::string& id,
                              const std::string& notify_ext, const KickMemberCallback& callback,
                              const std::string& json_extension = "");
  // Sends all nine fields of |info|, not just changed ones: a field left at its default goes out
  // as 0 or empty text.
  static void UpdateRoomInfoAsync(int64_t room_id, const ChatRoomInfo& info,
                                  const std::string& notify_ext,
                                  const UpdateRoomInfoCallback& callback,
                                  const std::string& json_extension = "");
  // The values go to the library unchanged, and no result comes back to the caller.
  static void SetProxy(int type, const std::string& host, int port, const std::string& user,
                       const std::string& password);

  // Each event has one callback, and registering again replaces it. Register before Enter, since
  // steps reported earlier are not stored for a later callback.
  static void RegEnterCb(const EnterCallback& callback, const std::string& json_extension = "");
  static void RegExitCb(const ExitCallback& callback, const std::string& json_extension = "");
  static void RegSendMsgAckCb(const SendMsgAckCallback& callback,
                              const std::string& json_extension = "");
  static void RegReceiveMsgCb(const ReceiveMsgCallback& callback,
                              const std::string& json_extension = "");
  static void RegReceiveNotificationCb(const NotificationCallback& callback,
                                       const std::string& json_extension = "");
  static void RegLinkConditionCb(const LinkConditionCallback& callback,
                                 const std::string& json_extension = "");

  // The JSON text of a message to send.
  static std::string CreateRoomMessage(int32_t msg_type, const std::string& client_msg_id,
                                       const std::string& attach,
                                       const ChatRoomMessageSetting& setting);
};

}  // namespace vel_chatroom

#endif  // SDK_CHATROOM_H_
