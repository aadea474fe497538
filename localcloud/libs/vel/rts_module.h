// Real-time sessions of "vel.dll": requests go over the signed-in client
// link; answers and the service's pushed events are handed to the caller's
// callbacks on the link's reader thread, so data arrive in the order the
// service relayed them. Without a sign-in every request fails with 1001.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <json/value.h>

#include "localcloud/libs/common/workers.h"
#include "localcloud/libs/include/localcloud/vel_rts_api.h"
#include "localcloud/libs/vel/client_module.h"

namespace localcloud {

class RtsModule {
 public:
  static RtsModule& Get();

  void Start(int channel_type, const std::string& uid, const std::string& json_extension,
             CallbackSlot<vel_rts_start_cb_func> cb);
  void CreateConf(const std::string& name, const std::string& custom_info, CallbackSlot<vel_rts_create_cb_func> cb);
  void JoinConf(const std::string& name, const std::string& json_extension, CallbackSlot<vel_rts_join_cb_func> cb);
  void Ack(const std::string& session_id, int channel_type, bool accept, const std::string& json_extension,
           CallbackSlot<vel_rts_ack_res_cb_func> cb);
  void Control(const std::string& session_id, const std::string& info, CallbackSlot<vel_rts_control_res_cb_func> cb);
  void Hangup(const std::string& session_id, CallbackSlot<vel_rts_hangup_res_cb_func> cb);
  void SendData(const std::string& session_id, int channel_type, const std::string& data,
                const std::string& json_extension);

  void SetStartNotify(CallbackSlot<vel_rts_start_notify_cb_func> cb);
  void SetAckNotify(CallbackSlot<vel_rts_ack_notify_cb_func> cb);
  void SetSyncAckNotify(CallbackSlot<vel_rts_sync_ack_notify_cb_func> cb);
  void SetConnectNotify(CallbackSlot<vel_rts_connect_notify_cb_func> cb);
  void SetMemberNotify(CallbackSlot<vel_rts_member_change_cb_func> cb);
  void SetControlNotify(CallbackSlot<vel_rts_control_notify_cb_func> cb);
  void SetHangupNotify(CallbackSlot<vel_rts_hangup_notify_cb_func> cb);
  void SetRecDataNotify(CallbackSlot<vel_rts_rec_data_cb_func> cb);

  // A pushed "rts.*" event of the client link.
  void OnEvent(const Json::Value& event);
  void Cleanup();

 private:
  // Sends a request; the reply (or 1001 without a sign-in, on a worker
  // thread) goes to on_reply.
  void Request(Json::Value request, std::function<void(const Json::Value& reply)> on_reply);

  std::mutex mutex_;
  Workers workers_;
  CallbackSlot<vel_rts_start_notify_cb_func> start_notify_;
  CallbackSlot<vel_rts_ack_notify_cb_func> ack_notify_;
  CallbackSlot<vel_rts_sync_ack_notify_cb_func> sync_ack_notify_;
  CallbackSlot<vel_rts_connect_notify_cb_func> connect_notify_;
  CallbackSlot<vel_rts_member_change_cb_func> member_notify_;
  CallbackSlot<vel_rts_control_notify_cb_func> control_notify_;
  CallbackSlot<vel_rts_hangup_notify_cb_func> hangup_notify_;
  CallbackSlot<vel_rts_rec_data_cb_func> rec_data_notify_;
};

}  // namespace localcloud
