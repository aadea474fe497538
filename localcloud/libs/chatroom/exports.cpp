// The exported C functions of "vel_chatroom.dll".
#include <mutex>

#include "localcloud/libs/chatroom/chatroom_module.h"
#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_chatroom_api.h"
#include "localcloud/protocol/codes.h"

using localcloud::ChatroomModule;
using localcloud::Str;
namespace op = localcloud::protocol::op;

namespace {

// Stores function and user_data together, under the same lock the module copies them under, so a
// call never pairs a new function with old data. A null cb clears the slot, and what happens
// meanwhile is not replayed to a later registration.
template <typename Fn>
void Register(localcloud::Slot<Fn>* slot, Fn cb, const void* user_data) {
  std::lock_guard<std::mutex> lock(ChatroomModule::Get().callbacks_mutex);
  *slot = {cb, user_data};
}

}  // namespace

extern "C" {

// Nothing to set up: the module is created on first use. The functions here that take
// json_extension do not read it.
bool VEL_CHATROOM_CALL vel_chatroom_init(const char* json_extension) { return true; }

// Blocks until the links' readers and the queued work have ended or their time limits pass: 5 s
// for each link, then 15 s. The registered callbacks stay in place.
void VEL_CHATROOM_CALL vel_chatroom_cleanup(const char* json_extension) { ChatroomModule::Get().Cleanup(); }

// The callbacks should be registered before this call, since the first steps may be reported
// before it returns.
bool VEL_CHATROOM_CALL vel_chatroom_enter(int64_t room_id, const char* request_enter_data, const char* enter_info,
                                          const char* json_extension) {
  return ChatroomModule::Get().Enter(room_id, Str(request_enter_data), Str(enter_info));
}

// The exit callback follows when the service has answered, the link has failed or three seconds
// have passed. An unknown room gets none.
void VEL_CHATROOM_CALL vel_chatroom_exit(int64_t room_id, const char* json_extension) {
  ChatroomModule::Get().Exit(room_id);
}

// Text that is no JSON object is acked with kBadRequest, and readable text with kNotLoggedIn while
// the room is not entered, which includes the time of a re-entry.
void VEL_CHATROOM_CALL vel_chatroom_send_msg(int64_t room_id, const char* msg, const char* json_extension) {
  ChatroomModule::Get().SendMsg(room_id, Str(msg));
}

// The keys of parameters_json become keys of the request itself; text that is no object counts as
// no parameters. The callback gets the reply's "members" array, or "[]" when there is none.
void VEL_CHATROOM_CALL vel_chatroom_get_members_online_async(int64_t room_id, const char* parameters_json,
                                                             const char* json_extension,
                                                             vel_chatroom_query_cb_func cb, const void* user_data) {
  ChatroomModule::Get().Query(room_id, op::kChatroomMembers, "members", Str(parameters_json), {cb, user_data});
}

void VEL_CHATROOM_CALL vel_chatroom_get_msg_history_online_async(int64_t room_id, const char* parameters_json,
                                                                 const char* json_extension,
                                                                 vel_chatroom_query_cb_func cb,
                                                                 const void* user_data) {
  ChatroomModule::Get().Query(room_id, op::kChatroomHistory, "msgs", Str(parameters_json), {cb, user_data});
}

void VEL_CHATROOM_CALL vel_chatroom_kick_member_async(int64_t room_id, const char* id, const char* notify_ext,
                                                      const char* json_extension, vel_chatroom_result_cb_func cb,
                                                      const void* user_data) {
  ChatroomModule::Get().Kick(room_id, Str(id), Str(notify_ext), {cb, user_data});
}

// A room_info_json that is no JSON object is not refused here: it goes out as an empty object.
void VEL_CHATROOM_CALL vel_chatroom_update_room_info_async(int64_t room_id, const char* room_info_json,
                                                           bool need_notify, const char* notify_ext,
                                                           const char* json_extension, vel_chatroom_result_cb_func cb,
                                                           const void* user_data) {
  ChatroomModule::Get().UpdateInfo(room_id, Str(room_info_json), need_notify, Str(notify_ext), {cb, user_data});
}

// The room links opened from now on (re-entries too) go through it.
void VEL_CHATROOM_CALL vel_chatroom_set_proxy(int type, const char* host, int port, const char* user,
                                              const char* password) {
  ChatroomModule::Get().SetProxy(localcloud::MakeProxySetting(type, host, port, user, password));
}

// A first connection that fails reports steps 3 and 5 with the error. After a lost link, step 5
// comes again without steps 1 to 4, carrying either fresh room information or the refusal.
void VEL_CHATROOM_CALL vel_chatroom_reg_enter_cb(const char* json_extension, vel_chatroom_enter_cb_func cb,
                                                 const void* user_data) {
  localcloud::RecordRegistration("vel_chatroom_reg_enter_cb");
  Register(&ChatroomModule::Get().enter_cb, cb, user_data);
}

// Told of a stay ended by vel_chatroom_exit or by the service's exit event, not of a lost link.
void VEL_CHATROOM_CALL vel_chatroom_reg_exit_cb(const char* json_extension, vel_chatroom_exit_cb_func cb,
                                                const void* user_data) {
  localcloud::RecordRegistration("vel_chatroom_reg_exit_cb");
  Register(&ChatroomModule::Get().exit_cb, cb, user_data);
}

// On success the ack carries the message the service returned, otherwise the text that was passed
// in.
void VEL_CHATROOM_CALL vel_chatroom_reg_send_msg_ack_cb(const char* json_extension,
                                                        vel_chatroom_send_msg_ack_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_chatroom_reg_send_msg_ack_cb");
  Register(&ChatroomModule::Get().ack_cb, cb, user_data);
}

void VEL_CHATROOM_CALL vel_chatroom_reg_receive_msg_cb(const char* json_extension,
                                                       vel_chatroom_receive_msg_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_chatroom_reg_receive_msg_cb");
  Register(&ChatroomModule::Get().receive_cb, cb, user_data);
}

// Gets only the msg_attach text, after the receive callback has had the whole message.
void VEL_CHATROOM_CALL vel_chatroom_reg_receive_notification_cb(const char* json_extension,
                                                                vel_chatroom_receive_notification_cb_func cb,
                                                                const void* user_data) {
  localcloud::RecordRegistration("vel_chatroom_reg_receive_notification_cb");
  Register(&ChatroomModule::Get().notification_cb, cb, user_data);
}

// A drop gives 1, then 0 once the room is entered again or 2 when that is given up. A refused
// re-entry goes to the enter callback first and then gives 2 here; a failed first entry gives
// nothing here.
void VEL_CHATROOM_CALL vel_chatroom_reg_link_condition_cb(const char* json_extension,
                                                          vel_chatroom_link_condition_cb_func cb,
                                                          const void* user_data) {
  localcloud::RecordRegistration("vel_chatroom_reg_link_condition_cb");
  Register(&ChatroomModule::Get().link_cb, cb, user_data);
}

}  // extern "C"
