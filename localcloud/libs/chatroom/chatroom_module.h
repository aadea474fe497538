// The chat-room side of the stand-in SDK ("vel_chatroom.dll"): one link to
// the service per entered room, entered with the entry data that vel.dll's
// plugin fetched. Each room's events and replies arrive on that link's
// reader thread, where the registered callbacks are called.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "localcloud/libs/common/link_client.h"
#include "localcloud/libs/common/workers.h"
#include "localcloud/libs/include/localcloud/vel_chatroom_api.h"

namespace localcloud {

template <typename Fn>
struct Slot {
  Fn fn = nullptr;
  const void* user_data = nullptr;
};

class ChatroomModule {
 public:
  static ChatroomModule& Get();

  bool Enter(int64_t room_id, const std::string& entry_data, const std::string& enter_info);
  void Exit(int64_t room_id);
  void SendMsg(int64_t room_id, const std::string& msg);
  // op is the request to make; result_key names the list in the reply.
  void Query(int64_t room_id, const char* op, const char* result_key, const std::string& params,
             Slot<vel_chatroom_query_cb_func> cb);
  void Kick(int64_t room_id, const std::string& account, const std::string& notify_ext,
            Slot<vel_chatroom_result_cb_func> cb);
  void UpdateInfo(int64_t room_id, const std::string& info, bool need_notify, const std::string& notify_ext,
                  Slot<vel_chatroom_result_cb_func> cb);
  void Cleanup();
  // Links opened from now on go through |proxy| (none: directly).
  void SetProxy(ProxySetting proxy);

  Slot<vel_chatroom_enter_cb_func> enter_cb;
  Slot<vel_chatroom_exit_cb_func> exit_cb;
  Slot<vel_chatroom_send_msg_ack_cb_func> ack_cb;
  Slot<vel_chatroom_receive_msg_cb_func> receive_cb;
  Slot<vel_chatroom_receive_notification_cb_func> notification_cb;
  Slot<vel_chatroom_link_condition_cb_func> link_cb;
  std::mutex callbacks_mutex;  // guards the six slots above

 private:
  struct Room {
    std::string address;
    std::string entry_data;
    Json::Value enter_info;
    uint64_t generation = 0;
    std::shared_ptr<LinkClient> link;
    bool entered = false;
  };

  // Connects and enters; returns the entry's code. A first entry reports its
  // steps; a re-entry after a lost link reports the link state instead.
  int Connect(int64_t room_id, uint64_t generation, bool first);
  void OnEvent(int64_t room_id, uint64_t generation, const Json::Value& event);
  void OnDrop(int64_t room_id, uint64_t generation);
  void Reconnect(int64_t room_id, uint64_t generation);
  // Removes the room when it is still the given generation; returns its link.
  std::shared_ptr<LinkClient> Forget(int64_t room_id, uint64_t generation);
  std::shared_ptr<LinkClient> EnteredLink(int64_t room_id);

  void EnterStep(int64_t room_id, int step, int code, const std::string& result);
  void ExitEvent(int64_t room_id, int code, int reason);
  void Ack(int64_t room_id, int code, const std::string& msg);
  void LinkCondition(int64_t room_id, int condition);

  std::mutex mutex_;
  std::map<int64_t, Room> rooms_;
  uint64_t next_generation_ = 0;
  ProxySetting proxy_;
  Workers workers_;
};

}  // namespace localcloud
