// The instant-messaging side of "vel.dll": one-to-one messages with their
// acks, receiving singly and in batches, forwarding copies, recall, the
// message log on the service (history pages, read marks, receipts, local
// entries), session unread counts, custom system notifications and the
// data-sync announcement. Requests go over the client link that the
// ClientModule signed in; events arrive through OnEvent on the link's
// reader thread, which is also the thread every callback runs on.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <json/value.h>

#include "localcloud/libs/common/workers.h"
#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/vel/client_module.h"

namespace localcloud {

class TalkModule {
 public:
  static TalkModule& Get();

  // From the ClientModule.
  void OnEvent(const Json::Value& event);
  void OnSignedIn();
  void Cleanup();

  // Talk.
  void RegAckCb(CallbackSlot<vel_talk_ack_cb_func> cb);
  void RegReceiveCb(CallbackSlot<vel_talk_receive_cb_func> cb);
  void RegReceiveMsgsCb(CallbackSlot<vel_talk_receive_cb_func> cb);
  void RegRecallCb(CallbackSlot<vel_talk_recall_cb_func> cb);
  void SendMsg(const std::string& json_msg, CallbackSlot<vel_talk_progress_cb_func> progress);
  void StopSendMsg(const std::string& json_msg);
  std::string CreateRetweetMsg(const std::string& src, const std::string& client_msg_id, int to_type,
                               const std::string& to_id, const std::string& setting, int64_t timetag);
  void RecallMsg(const std::string& json_msg, const std::string& notify, CallbackSlot<vel_talk_recall_cb_func> cb);

  // System messages.
  void RegSysmsgCb(CallbackSlot<vel_talk_receive_cb_func> cb);
  void RegCustomAckCb(CallbackSlot<vel_talk_ack_cb_func> cb);
  void SendCustomNotification(const std::string& json_msg);
  void SetSysmsgStatus(int64_t msg_id, int status, CallbackSlot<vel_sysmsg_status_cb_func> cb);
  void DeleteSysmsg(int64_t msg_id, CallbackSlot<vel_sysmsg_status_cb_func> cb);

  // Message log and sessions.
  // One page of a session's log: going back from end_time (0: the newest),
  // or, with reverse, forward from from_time, oldest first. |online| reads
  // the server's copy, without the client's own local entries.
  void QueryMsg(const std::string& id, int to_type, int limit, int64_t from_time, int64_t end_time, bool reverse,
                bool online, CallbackSlot<vel_msglog_query_cb_func> cb);
  // Speech recognition of a voice message; the service has none, so every
  // readable request is answered with 501.
  void GetAudioText(const std::string& json_audio_info, CallbackSlot<vel_audio_text_cb_func> cb);
  void BatchStatusRead(const std::string& id, int to_type, CallbackSlot<vel_msglog_read_cb_func> cb);
  void SetSubStatus(const std::string& msg_id, int status, CallbackSlot<vel_msglog_msg_id_cb_func> cb);
  void InsertMsglog(const std::string& talk_id, const std::string& json_msg, CallbackSlot<vel_msglog_msg_id_cb_func> cb);
  void DeleteMsglog(const std::string& session_id, int to_type, const std::string& msg_id,
                    CallbackSlot<vel_msglog_msg_id_cb_func> cb);
  void SendReceipt(const std::string& json_msg, CallbackSlot<vel_msglog_status_cb_func> cb);
  bool QueryBeReaded(const std::string& json_msg);
  bool QueryReceiptSent(const std::string& json_msg);
  void RegStatusChangedCb(CallbackSlot<vel_msglog_status_cb_func> cb);
  void SetUnreadCountZero(int to_type, const std::string& id, CallbackSlot<vel_session_result_cb_func> cb);
  void RegDataSyncCb(CallbackSlot<vel_data_sync_cb_func> cb);

 private:
  using ReplyHandler = std::function<void(const Json::Value& reply)>;
  // Sends a request over the signed-in link; without one the handler gets
  // a reply with code 1001 on a worker thread.
  void Request(Json::Value request, ReplyHandler on_reply);
  void NoteReceipts(const Json::Value& items, std::map<std::string, int64_t>* marks);

  std::mutex mutex_;
  Workers workers_;
  CallbackSlot<vel_talk_ack_cb_func> ack_cb_, custom_ack_cb_;
  CallbackSlot<vel_talk_receive_cb_func> receive_cb_, receive_msgs_cb_, sysmsg_cb_;
  CallbackSlot<vel_talk_recall_cb_func> recall_cb_;
  CallbackSlot<vel_msglog_status_cb_func> status_cb_;
  CallbackSlot<vel_data_sync_cb_func> data_sync_cb_;
  // Per session: the newest message time the peer has read (receipts that
  // came in) and the newest this account sent a receipt for.
  std::map<std::string, int64_t> read_by_peer_, receipt_sent_;
};

}  // namespace localcloud
