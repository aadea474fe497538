/*
 * Connects the chat-room library's events to the classroom window of the same room.
 * InitChatroomCallbacks hands the library one function per event, and each handler that passes an
 * event on does so from a task on the UI thread. Entry results either reach the form's OnEnter or
 * start another try, and the exit reason decides whether the form closes silently or with a tip.
 * No state is kept here: the form is found afresh inside the task, and a null result ends the
 * event there.
 */
#include "gui/chatroom/chatroom_callback.h"

#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "gui/chatroom/chatroom_form.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_chatroom {

namespace {

// Entry is reported step by step; OnEnterCallback drops every report whose step is not this one,
// so the form hears of an entry only once this step is reached.
const int kEnterStepDone = 5;
const int kEnterRetryCode = 10001;
const int kMsgTypeIgnored = 1000;

// The cast is unchecked, so only ChatroomForm windows may be registered under this class name. The
// id text must match ChatroomForm::GetWindowId: room 42 is looked up as "42".
ChatroomForm* FindChatroomForm(int64_t room_id) {
  return static_cast<ChatroomForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
      ChatroomForm::kClassName, std::to_wstring(room_id)));
}

}  // namespace

void InitChatroomCallbacks() {
  ChatRoom::RegReceiveMsgCb(&ChatroomCallback::OnReceiveMsgCallback, "");
  ChatRoom::RegSendMsgAckCb(&ChatroomCallback::OnSendMsgCallback, "");
  // The lambdas here and below turn the library's enum arguments into the plain int that the
  // handlers take.
  ChatRoom::RegEnterCb(
      [](int64_t room_id, VELChatRoomEnterStep step, int error_code, const ChatRoomInfo& info,
         const ChatRoomMemberInfo& my_info) {
        ChatroomCallback::OnEnterCallback(room_id, step, error_code, info, my_info);
      },
      "");
  ChatRoom::RegExitCb(
      [](int64_t room_id, int error_code, VELChatRoomExitReason reason) {
        ChatroomCallback::OnExitCallback(room_id, error_code, reason);
      },
      "");
  ChatRoom::RegReceiveNotificationCb(&ChatroomCallback::OnNotificationCallback, "");
  ChatRoom::RegLinkConditionCb(
      [](int64_t room_id, VELChatRoomLinkCondition condition) {
        ChatroomCallback::OnRegLinkConditionCallback(room_id, condition);
      },
      "");
}

void ChatroomCallback::OnReceiveMsgCallback(int64_t room_id, const ChatRoomMessage& message) {
  VLOG_PRO(L"Chatroom:OnReceiveMsgCallback: {0} from client: {1}") << message.client_msg_id
                                                                  << message.from_client_type;
  vbase::ThreadManager::PostTask(kThreadUI, [room_id, message] {
    ChatroomForm* form = FindChatroomForm(room_id);
    if (form && message.msg_type != kMsgTypeIgnored)
      form->OnReceiveMsg(message);
  });
}

void ChatroomCallback::OnSendMsgCallback(int64_t room_id, int error_code,
                                         const ChatRoomMessage& message) {
  VLOG_APP(L"Chatroom:OnSendMsgCallback: id={0} msg_id={1} code={2}")
      << message.room_id << message.client_msg_id << error_code;
  // The acknowledgement needs only the client id, so the task carries that string instead of a
  // copy of the whole message.
  const std::string client_msg_id = message.client_msg_id;
  vbase::ThreadManager::PostTask(kThreadUI, [room_id, error_code, client_msg_id] {
    if (ChatroomForm* form = FindChatroomForm(room_id))
      form->OnSendMsgAck(error_code, client_msg_id);
  });
}

void ChatroomCallback::OnEnterCallback(int64_t room_id, int step, int error_code,
                                       const ChatRoomInfo& info, const ChatRoomMemberInfo& my_info) {
  VLOG_APP(L"Chatroom:OnEnterCallback: id={0} step={1} code={2}") << room_id << step << error_code;
  if (step != kEnterStepDone)
    return;
  vbase::ThreadManager::PostTask(kThreadUI, [room_id, error_code, info] {
    ChatroomForm* form = FindChatroomForm(room_id);
    if (!form)
      return;
    // Code 10001 is not shown as a failure at once: RetryEnter counts these answers and gives up
    // after a few. Any other code, success included, goes to OnEnter.
    if (error_code == kEnterRetryCode)
      form->RetryEnter();
    else
      form->OnEnter(error_code, info);
  });
}

std::wstring ChatroomCallback::ExitTip(int exit_reason) {
  switch (exit_reason) {
    case 1:
      return L"老师已经结束了教学";
    case 2:
      return L"你已被老师请出教学";
    case 3:
      return ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_CHATROOM_TIP_MULTIPOT_LOGIN");
    case 5:
      return ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_CHATROOM_TIP_BLACKLISTED");
    // Reason 4, for example, ends here: the empty text makes OnExitCallback log the reason and
    // CloseWithTip close without a message box.
    default:
      return std::wstring();
  }
}

void ChatroomCallback::OnExitCallback(int64_t room_id, int error_code, int exit_reason) {
  VLOG_APP(L"Chatroom:OnExitCallback: id={0} code={1}") << room_id << error_code;
  vbase::ThreadManager::PostTask(kThreadUI, [room_id, exit_reason] {
    const std::wstring tip = ExitTip(exit_reason);
    if (tip.empty())
      VLOG_APP(L"Exit reason: {0}, {1}") << room_id << exit_reason;
    ChatroomForm* form = FindChatroomForm(room_id);
    if (!form)
      return;
    // Reason 0 closes with the code that tells OnClose the room is already left, so ChatRoom::Exit
    // is not called again.
    if (exit_reason == 0) {
      form->Close(ChatroomForm::kCloseRoomLeft);
      return;
    }
    // The flag is set before the close starts, so code that runs during the close can already read
    // it.
    if (exit_reason == 3)
      form->set_multispot_exit(true);
    form->CloseWithTip(tip);
  });
}

void ChatroomCallback::OnNotificationCallback(int64_t room_id,
                                              const ChatRoomNotification& notification) {
  VLOG_APP(L"Chatroom:OnNotificationCallback: id={0}") << room_id;
  vbase::ThreadManager::PostTask(kThreadUI, [room_id, notification] {
    // False marks the notification as live rather than replayed from history.
    if (ChatroomForm* form = FindChatroomForm(room_id))
      form->OnRoomNotification(notification, false);
  });
}

void ChatroomCallback::OnRegLinkConditionCallback(int64_t room_id, int condition) {
  VLOG_APP(L"Chatroom:OnRegLinkConditionCallback: id={0} condition={1}") << room_id << condition;
  vbase::ThreadManager::PostTask(kThreadUI, [room_id, condition] {
    ChatroomForm* form = FindChatroomForm(room_id);
    if (form && form->room_id() == room_id)
      form->OnLinkConditionChanged(condition);
  });
}

}  // namespace vel_chatroom
