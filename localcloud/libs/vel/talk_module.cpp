/*
 * Turns messaging calls into JSON requests to the service, and replies and pushed events back into
 * calls of C callbacks. A request passes through Request to the ClientModule; its handler reads
 * the result code, shapes the reply and calls the callback given with the call or one registered
 * earlier. An attachment still to be uploaded goes through the VosModule first, and the send
 * request follows with its URL. Callback slots and two maps of read marks are shared between
 * threads under mutex_, which is released before a callback runs. The marks grow from receipts
 * received and sent, and answer the two receipt queries without a request.
 */
#include "localcloud/libs/vel/talk_module.h"

#include <chrono>
#include <set>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/libs/vel/vos_module.h"

namespace localcloud {

using namespace protocol;

namespace {

// Data-sync kind and status announced after a sign-in: team information, done.
constexpr int kSyncTeamInfo = 3;
constexpr int kSyncCompleted = 1;
// The to_type of one-to-one sessions; the read-mark queries answer false for other session types.
constexpr int kSessionP2P = 0;
constexpr int kStatusRead = 7;
// Message types whose attachment is fetched as soon as the message arrives: image, audio.
const std::set<int> kAutoDownloadTypes = {1, 2};
// Message types whose attachment is a file in the file store: image, audio, video, file.
const std::set<int> kUploadTypes = {1, 2, 3, 6};

// Wall-clock milliseconds since the epoch, so the value can jump when the system clock is set.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch()).count();
}

// Malformed text and valid JSON of another type, such as "[1]", both come back as a fresh null
// value, so callers need one isNull or isObject test and never see a half-parsed result.
Json::Value ParseObject(const std::string& text) {
  Json::Value v;
  if (!ParseJson(text, &v) || !v.isObject()) return Json::Value();
  return v;
}

// Builds the record that both the message ack and the custom notification ack hand out. The
// explicit Json::Int64 keeps the choice of the jsoncpp constructor independent of how the platform
// defines int64_t.
Json::Value Ack(int code, const std::string& talk_id, const std::string& msg_id, int64_t timetag) {
  Json::Value ack(Json::objectValue);
  ack["rescode"] = code;
  ack["talk_id"] = talk_id;
  ack["msg_id"] = msg_id;
  ack["msg_timetag"] = Json::Int64(timetag);
  return ack;
}

// Takes a snapshot of function and user data under the lock, for use after it is released. A
// callback may therefore register another one or query read marks; with mutex_ still held, that
// would deadlock.
template <typename Fn>
CallbackSlot<Fn> Copy(std::mutex& mutex, const CallbackSlot<Fn>& slot) {
  std::lock_guard<std::mutex> lock(mutex);
  return slot;
}

// Function and user data are replaced together, so a concurrent Copy never pairs a new function
// with the old user data. A slot with a null function switches delivery off, since each caller
// tests fn first.
template <typename Fn>
void SetSlot(std::mutex& mutex, CallbackSlot<Fn>* slot, CallbackSlot<Fn> cb) {
  std::lock_guard<std::mutex> lock(mutex);
  *slot = cb;
}

// A reply that carries no code counts as a network error, not as success.
int Code(const Json::Value& reply) { return GetInt(reply, "code", code::kNetworkError); }

}  // namespace

// The static is initialised once even if several threads arrive together. As the object is never
// deleted, handlers that capture this stay valid however late their reply comes.
TalkModule& TalkModule::Get() {
  static TalkModule* module = new TalkModule();  // lives as long as the library
  return *module;
}

// The wait comes before the lock because running jobs take mutex_ to copy their callback slot;
// waiting with it held would stall them. Only the read marks are dropped, so registered callbacks
// stay in place for a later sign-in.
void TalkModule::Cleanup() {
  workers_.WaitIdle(15000);
  std::lock_guard<std::mutex> lock(mutex_);
  read_by_peer_.clear();
  receipt_sent_.clear();
}

// Hands over this module's own workers_, the pool that Cleanup waits for. Both arguments are moved
// on, so a handler must own what it uses and capture strings by value.
void TalkModule::Request(Json::Value request, ReplyHandler on_reply) {
  ClientModule::Get().RequestWhenSignedIn(workers_, std::move(request), std::move(on_reply));
}

// The team information synchronised at sign-in is announced with the
// account's teams, as the SDK hands them to its data-sync callback.
void TalkModule::OnSignedIn() {
  // The callback slot is read when the reply arrives, not when the request leaves, so a callback
  // registered in between is still told.
  Json::Value request(Json::objectValue);
  request["op"] = op::kTeamQueryAll;
  Request(request, [this](const Json::Value& reply) {
    // The lookup in a const value yields null for a missing key instead of adding it; the callback
    // then gets "[]" rather than "null".
    const Json::Value teams = reply["teams"].isArray() ? reply["teams"] : Json::Value(Json::arrayValue);
    const auto cb = Copy(mutex_, data_sync_cb_);
    if (cb.fn) cb.fn(kSyncTeamInfo, kSyncCompleted, ToCompactJson(teams).c_str(), cb.user_data);
  });
}

// Raises the mark of each session named in items and never lowers it: with a mark of 500, an item
// of 400 changes nothing and one of 700 makes it 700. Late or repeated receipts are therefore
// harmless. The lookup may leave a mark of 0, which covers no message because the queries demand a
// time above 0.
void TalkModule::NoteReceipts(const Json::Value& items, std::map<std::string, int64_t>* marks) {
  if (!items.isArray()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& item : items) {
    const std::string talk_id = GetString(item, "talk_id");
    const int64_t time = GetInt64(item, "msg_timetag");
    if (!talk_id.empty() && time > (*marks)[talk_id]) (*marks)[talk_id] = time;
  }
}

// An image or voice message names the place of its attachment in this
// account's folder, where the library fetches it, whether it arrives now or
// comes back from a log or the server's history. Returns whether it did.
static bool NameAttachmentPlace(Json::Value* msg) {
  // A missing msg_type reads as -1, which is in no type set, so such a message is left alone.
  if (!msg->isObject() || !kAutoDownloadTypes.count(GetInt(*msg, "msg_type", -1))) return false;
  // A path that is already there is kept, and the false result also keeps PrepareReceived from
  // starting a download for it.
  if (!GetString(*msg, "local_res_path").empty()) return false;
  Json::Value attach;
  if (!ParseJson(GetString(*msg, "msg_attach"), &attach) || !attach.isObject()) return false;
  const std::string path = VosModule::Get().DefaultPath(GetString(attach, "url"));
  if (path.empty()) return false;
  (*msg)["local_res_path"] = path;
  return true;
}

// Received images and voice messages are fetched at once; the download
// callback tells when.
static void PrepareReceived(Json::Value* envelope) {
  // A reference into the envelope, so that the path added here shows up in the JSON given to the
  // receive callback.
  Json::Value& msg = (*envelope)["content"];
  if (NameAttachmentPlace(&msg)) VosModule::Get().AutoDownload(msg);
}

// Dispatches a pushed event by its "ev" name; a name that matches no branch is ignored. The texts
// given to callbacks are temporaries that live until the call returns, so a receiver must copy
// what it wants to keep.
void TalkModule::OnEvent(const Json::Value& event) {
  const std::string name = GetString(event, "ev");
  if (name == ev::kTalkMsg) {
    // Copied because the event is const and the attachment path has to be written into the
    // message.
    Json::Value envelope = event["content"];
    PrepareReceived(&envelope);
    const auto cb = Copy(mutex_, receive_cb_);
    if (cb.fn) cb.fn(ToCompactJson(envelope).c_str(), "", cb.user_data);
  } else if (name == ev::kTalkMsgs) {
    // The whole batch is prepared before the first callback, whichever of the two ways of delivery
    // follows. Contents that are not an array end the event without a callback.
    Json::Value contents = event["contents"];
    if (!contents.isArray()) return;
    for (auto& envelope : contents) PrepareReceived(&envelope);
    const auto batch = Copy(mutex_, receive_msgs_cb_);
    if (batch.fn) {
      batch.fn(ToCompactJson(contents).c_str(), "", batch.user_data);
    } else {
      // Without a batch callback the messages go out one by one, in array order. The slot is
      // copied once, so a registration made halfway does not split the batch between two
      // receivers.
      const auto one = Copy(mutex_, receive_cb_);
      for (const auto& envelope : contents) {
        if (one.fn) one.fn(ToCompactJson(envelope).c_str(), "", one.user_data);
      }
    }
  } else if (name == ev::kTalkRecall) {
    const auto cb = Copy(mutex_, recall_cb_);
    if (cb.fn) cb.fn(code::kOk, ToCompactJson(event["notices"]).c_str(), "", cb.user_data);
  } else if (name == ev::kMsglogStatus) {
    // The marks are raised before the callback runs, so a QueryBeReaded made from inside it
    // already sees the new receipts.
    NoteReceipts(event["items"], &read_by_peer_);
    const auto cb = Copy(mutex_, status_cb_);
    if (cb.fn) cb.fn(code::kOk, ToCompactJson(event["items"]).c_str(), "", cb.user_data);
  } else if (name == ev::kSysmsgMsg) {
    const auto cb = Copy(mutex_, sysmsg_cb_);
    if (cb.fn) cb.fn(ToCompactJson(event["content"]).c_str(), "", cb.user_data);
  }
}

// ---- Talk ----------------------------------------------------------------------

void TalkModule::RegAckCb(CallbackSlot<vel_talk_ack_cb_func> cb) { SetSlot(mutex_, &ack_cb_, cb); }
// Also receives the messages of a batch, one call each, while no batch callback is registered.
void TalkModule::RegReceiveCb(CallbackSlot<vel_talk_receive_cb_func> cb) { SetSlot(mutex_, &receive_cb_, cb); }
// Takes precedence for batches only; a message pushed singly still goes to the plain receive
// callback.
void TalkModule::RegReceiveMsgsCb(CallbackSlot<vel_talk_receive_cb_func> cb) { SetSlot(mutex_, &receive_msgs_cb_, cb); }
// Serves recalls pushed by the service. The outcome of this client's own RecallMsg goes to the
// callback passed with that call.
void TalkModule::RegRecallCb(CallbackSlot<vel_talk_recall_cb_func> cb) { SetSlot(mutex_, &recall_cb_, cb); }
void TalkModule::RegSysmsgCb(CallbackSlot<vel_talk_receive_cb_func> cb) { SetSlot(mutex_, &sysmsg_cb_, cb); }
void TalkModule::RegCustomAckCb(CallbackSlot<vel_talk_ack_cb_func> cb) { SetSlot(mutex_, &custom_ack_cb_, cb); }
// Hears of receipts pushed by the service; the result of SendReceipt goes to that call's own
// callback.
void TalkModule::RegStatusChangedCb(CallbackSlot<vel_msglog_status_cb_func> cb) { SetSlot(mutex_, &status_cb_, cb); }
// Has to be registered before the team reply that follows a sign-in arrives, as the announcement
// is not repeated for a late registration.
void TalkModule::RegDataSyncCb(CallbackSlot<vel_data_sync_cb_func> cb) { SetSlot(mutex_, &data_sync_cb_, cb); }

// Sends a message in one of three ways: an unusable one is answered with a bad-request ack, one
// with a local file still to upload goes through the file store, and the rest are requested
// directly. All three end in deliver, so the ack callback hears of failures in the same form as of
// successes.
void TalkModule::SendMsg(const std::string& json_msg, CallbackSlot<vel_talk_progress_cb_func> progress) {
  const Json::Value msg = ParseObject(json_msg);
  const std::string talk_id = GetString(msg, "to_accid");
  const std::string msg_id = GetString(msg, "client_msg_id");
  // Keeps the ids by value, since the ack must name the message even when the reply holds nothing
  // but a code.
  auto deliver = [this, talk_id, msg_id](const Json::Value& reply) {
    const auto cb = Copy(mutex_, ack_cb_);
    const Json::Value ack = Ack(Code(reply), talk_id, msg_id, GetInt64(reply, "msg_timetag"));
    if (cb.fn) cb.fn(ToCompactJson(ack).c_str(), cb.user_data);
  };
  if (msg.isNull() || msg_id.empty()) {
    // The refusal goes through the workers like other outcomes, so the ack callback is not called
    // from within SendMsg itself.
    workers_.Run([deliver] {
      Json::Value reply(Json::objectValue);
      reply["code"] = code::kBadRequest;
      deliver(reply);
    });
    return;
  }
  Json::Value attach;
  const std::string local = GetString(msg, "local_res_path");
  // An upload needs a file type, a local path and no URL yet. Type 3 with a path and an attachment
  // of {"url":""} is uploaded; with the URL filled in, or with a type outside the set such as 0,
  // the message is sent as it stands.
  const bool needs_upload = kUploadTypes.count(GetInt(msg, "msg_type", -1)) && !local.empty() &&
                            (!ParseJson(GetString(msg, "msg_attach"), &attach) || GetString(attach, "url").empty());
  if (!needs_upload) {
    Json::Value request(Json::objectValue);
    request["op"] = op::kTalkSend;
    request["msg"] = msg;
    Request(request, deliver);
    return;
  }
  // The attachment goes to the file store first; the message follows with its URL.
  workers_.Run([this, msg, local, msg_id, progress, deliver]() mutable {
    // The client message id doubles as the key of the upload, which is how StopSendMsg finds it
    // again.
    const auto uploaded = VosModule::Get().UploadFile(local, msg_id, [progress](int64_t done, int64_t total) {
      if (progress.fn) progress.fn(done, total, "", progress.user_data);
    });
    // A failed or stopped upload ends here: its code becomes the ack's result and no send request
    // is made.
    if (uploaded.code != code::kOk) {
      Json::Value reply(Json::objectValue);
      reply["code"] = uploaded.code;
      deliver(reply);
      return;
    }
    Json::Value attach;
    // Starts from the sender's own attachment so that its extra fields survive. URL, md5 and size
    // are overwritten with the upload's values, while name and ext are filled in only where the
    // sender left them empty.
    if (!ParseJson(GetString(msg, "msg_attach"), &attach) || !attach.isObject()) attach = Json::Value(Json::objectValue);
    attach["url"] = uploaded.url;
    attach["md5"] = uploaded.md5;
    attach["size"] = Json::Int64(uploaded.size);
    if (GetString(attach, "name").empty()) attach["name"] = uploaded.name;
    if (GetString(attach, "ext").empty()) {
      // The extension is what follows the last dot: "a.tar.gz" gives "gz", and a name without a
      // dot leaves ext as it was.
      const size_t dot = uploaded.name.find_last_of('.');
      if (dot != std::string::npos) attach["ext"] = uploaded.name.substr(dot + 1);
    }
    Json::Value request(Json::objectValue);
    request["op"] = op::kTalkSend;
    request["msg"] = msg;
    // The attachment travels as a string of JSON text inside the message, not as a nested object;
    // the receiving side parses it again in NameAttachmentPlace.
    request["msg"]["msg_attach"] = ToCompactJson(attach);
    Request(request, deliver);
  });
}

// Stops the upload of a message's attachment; the message then fails.
void TalkModule::StopSendMsg(const std::string& json_msg) {
  const Json::Value msg = ParseObject(json_msg);
  const std::string msg_id = GetString(msg, "client_msg_id");
  // An empty id names no upload, so nothing is stopped.
  if (!msg_id.empty()) VosModule::Get().Stop(msg_id);
}

// Builds the forwarded copy as text only; nothing is sent until the caller passes it to SendMsg.
// An empty string means that the source was not a JSON object or that the new message id or the
// target was empty.
std::string TalkModule::CreateRetweetMsg(const std::string& src, const std::string& client_msg_id, int to_type,
                                         const std::string& to_id, const std::string& setting, int64_t timetag) {
  Json::Value msg = ParseObject(src);
  if (msg.isNull() || client_msg_id.empty() || to_id.empty()) return "";
  // These fields describe the original's sender, its server id and its state, and must not carry
  // over to a message that this account sends anew. Body and attachment stay, so a copy whose
  // attachment has a URL needs no new upload.
  for (const char* key : {"from_id", "from_client_type", "from_device_id", "from_nick", "server_msg_id",
                          "log_status", "log_sub_status", "rescode", "feature"}) {
    msg.removeMember(key);
  }
  msg["client_msg_id"] = client_msg_id;
  msg["res_id"] = client_msg_id;
  msg["to_type"] = to_type;
  msg["to_accid"] = to_id;
  msg["talk_id"] = to_id;
  // A timetag of zero or less stands for the current time.
  msg["time"] = Json::Int64(timetag > 0 ? timetag : NowMs());
  const Json::Value options = ParseObject(setting);
  if (options.isObject()) {
    // Applied last, so a key in the setting wins over both the source message and the values set
    // above.
    for (const auto& key : options.getMemberNames()) msg[key] = options[key];
  }
  return ToCompactJson(msg);
}

void TalkModule::RecallMsg(const std::string& json_msg, const std::string& notify,
                           CallbackSlot<vel_talk_recall_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kTalkRecall;
  request["msg"] = ParseObject(json_msg);
  request["notify"] = notify;
  Request(request, [cb](const Json::Value& reply) {
    // The callback gets an array whatever the reply holds; success is to be judged by the code.
    const Json::Value notices = reply["notices"].isArray() ? reply["notices"] : Json::Value(Json::arrayValue);
    if (cb.fn) cb.fn(Code(reply), ToCompactJson(notices).c_str(), "", cb.user_data);
  });
}

// ---- System messages -------------------------------------------------------------

void TalkModule::SendCustomNotification(const std::string& json_msg) {
  const Json::Value msg = ParseObject(json_msg);
  const std::string talk_id = GetString(msg, "to_account");
  const std::string msg_id = GetString(msg, "client_msg_id");
  Json::Value request(Json::objectValue);
  request["op"] = op::kSysmsgSend;
  request["msg"] = msg;
  // The ack is matched to its notification by the two ids captured here. Unlike a message, a
  // notification without a client id is still sent, and its ack then has an empty msg_id.
  Request(request, [this, talk_id, msg_id](const Json::Value& reply) {
    const auto cb = Copy(mutex_, custom_ack_cb_);
    const Json::Value ack = Ack(Code(reply), talk_id, msg_id, GetInt64(reply, "msg_timetag"));
    if (cb.fn) cb.fn(ToCompactJson(ack).c_str(), cb.user_data);
  });
}

void TalkModule::SetSysmsgStatus(int64_t msg_id, int status, CallbackSlot<vel_sysmsg_status_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kSysmsgSetStatus;
  request["msg_id"] = Json::Int64(msg_id);
  request["status"] = status;
  // The message id comes from the call and not from the reply, so the caller can match a failure
  // too; the unread count is the one the reply reports.
  Request(request, [cb, msg_id](const Json::Value& reply) {
    if (cb.fn) cb.fn(Code(reply), msg_id, GetInt(reply, "unread_count"), "", cb.user_data);
  });
}

void TalkModule::DeleteSysmsg(int64_t msg_id, CallbackSlot<vel_sysmsg_status_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kSysmsgDelete;
  request["msg_id"] = Json::Int64(msg_id);
  Request(request, [cb, msg_id](const Json::Value& reply) {
    if (cb.fn) cb.fn(Code(reply), msg_id, GetInt(reply, "unread_count"), "", cb.user_data);
  });
}

// ---- Message log and sessions -------------------------------------------------------

void TalkModule::QueryMsg(const std::string& id, int to_type, int limit, int64_t from_time, int64_t end_time,
                          bool reverse, bool online, CallbackSlot<vel_msglog_query_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kMsglogQuery;
  request["online"] = online;
  request["id"] = id;
  request["to_type"] = to_type;
  request["limit"] = limit;
  request["from_time"] = Json::Int64(from_time);
  request["end_time"] = Json::Int64(end_time);
  request["reverse"] = reverse;
  Request(request, [cb, id, to_type](const Json::Value& reply) {
    Json::Value result(Json::objectValue);
    result["count"] = GetInt(reply, "count");
    result["source"] = GetInt(reply, "source");
    result["content"] = reply["content"].isArray() ? reply["content"] : Json::Value(Json::arrayValue);
    // History only names where an attachment belongs and starts no download, so local_res_path may
    // point to a file that is not there yet. The messages are changed in result, as the reply is
    // const.
    for (Json::Value& msg : result["content"]) NameAttachmentPlace(&msg);
    if (cb.fn) cb.fn(Code(reply), id.c_str(), to_type, ToCompactJson(result).c_str(), "", cb.user_data);
  });
}

void TalkModule::BatchStatusRead(const std::string& id, int to_type, CallbackSlot<vel_msglog_read_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kMsglogRead;
  request["id"] = id;
  request["to_type"] = to_type;
  // Sends the same operation and fields as SetUnreadCountZero; the two differ in the form of the
  // callback, so a change to one request usually concerns the other.
  Request(request, [cb, id, to_type](const Json::Value& reply) {
    if (cb.fn) cb.fn(Code(reply), id.c_str(), to_type, "", cb.user_data);
  });
}

void TalkModule::SetSubStatus(const std::string& msg_id, int status, CallbackSlot<vel_msglog_msg_id_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kMsglogSubStatus;
  request["client_msg_id"] = msg_id;
  request["status"] = status;
  Request(request, [cb, msg_id](const Json::Value& reply) {
    if (cb.fn) cb.fn(Code(reply), msg_id.c_str(), "", cb.user_data);
  });
}

void TalkModule::InsertMsglog(const std::string& talk_id, const std::string& json_msg,
                              CallbackSlot<vel_msglog_msg_id_cb_func> cb) {
  // Text that is not a JSON object is sent on as a null msg, and the reply's code then decides the
  // outcome.
  const Json::Value msg = ParseObject(json_msg);
  const std::string msg_id = GetString(msg, "client_msg_id");
  Json::Value request(Json::objectValue);
  request["op"] = op::kMsglogInsert;
  request["talk_id"] = talk_id;
  request["msg"] = msg;
  Request(request, [cb, msg_id](const Json::Value& reply) {
    if (cb.fn) cb.fn(Code(reply), msg_id.c_str(), "", cb.user_data);
  });
}

void TalkModule::DeleteMsglog(const std::string& session_id, int to_type, const std::string& msg_id,
                              CallbackSlot<vel_msglog_msg_id_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kMsglogDelete;
  request["id"] = session_id;
  request["to_type"] = to_type;
  request["client_msg_id"] = msg_id;
  Request(request, [cb, msg_id](const Json::Value& reply) {
    if (cb.fn) cb.fn(Code(reply), msg_id.c_str(), "", cb.user_data);
  });
}

void TalkModule::SendReceipt(const std::string& json_msg, CallbackSlot<vel_msglog_status_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kMsglogReceipt;
  request["msg"] = ParseObject(json_msg);
  Request(request, [this, cb](const Json::Value& reply) {
    const Json::Value items = reply["items"].isArray() ? reply["items"] : Json::Value(Json::arrayValue);
    // Marks are noted only when the service accepted the receipt, and before the callback, so
    // QueryReceiptSent is up to date inside it.
    if (Code(reply) == code::kOk) NoteReceipts(items, &receipt_sent_);
    if (cb.fn) cb.fn(Code(reply), ToCompactJson(items).c_str(), "", cb.user_data);
  });
}

// Whether the peer has read this account's one-to-one message.
bool TalkModule::QueryBeReaded(const std::string& json_msg) {
  const Json::Value msg = ParseObject(json_msg);
  if (msg.isNull() || GetInt(msg, "to_type") != kSessionP2P) return false;
  if (GetInt(msg, "log_status") == kStatusRead) return true;
  const int64_t time = GetInt64(msg, "time");
  std::lock_guard<std::mutex> lock(mutex_);
  // Marks are stored under the receipt's talk_id, so this lookup relies on that being the peer's
  // account, which for a sent message is its recipient.
  auto it = read_by_peer_.find(GetString(msg, "to_accid"));
  return time > 0 && it != read_by_peer_.end() && it->second >= time;
}

// Whether this account sent a read receipt covering a received message.
bool TalkModule::QueryReceiptSent(const std::string& json_msg) {
  const Json::Value msg = ParseObject(json_msg);
  if (msg.isNull() || GetInt(msg, "to_type") != kSessionP2P) return false;
  const int64_t time = GetInt64(msg, "time");
  std::lock_guard<std::mutex> lock(mutex_);
  // For a received message the peer is the sender, hence from_id here where QueryBeReaded uses
  // to_accid.
  auto it = receipt_sent_.find(GetString(msg, "from_id"));
  return time > 0 && it != receipt_sent_.end() && it->second >= time;
}

void TalkModule::SetUnreadCountZero(int to_type, const std::string& id, CallbackSlot<vel_session_result_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kMsglogRead;
  request["id"] = id;
  request["to_type"] = to_type;
  Request(request, [cb, id, to_type](const Json::Value& reply) {
    // Only the code is taken from the reply; the session record is put together from the arguments
    // of the call.
    Json::Value session(Json::objectValue);
    session["id"] = id;
    session["type"] = to_type;
    session["unread_count"] = 0;
    if (cb.fn) cb.fn(Code(reply), ToCompactJson(session).c_str(), 0, "", cb.user_data);
  });
}

// ---- Tools ---------------------------------------------------------------------------

// The service recognises the voice, a file of its store named by the URL;
// a failure comes with its code and never with a text.
void TalkModule::GetAudioText(const std::string& json_audio_info, CallbackSlot<vel_audio_text_cb_func> cb) {
  const Json::Value info = ParseObject(json_audio_info);
  // All three texts and a duration above zero are required; otherwise the call is answered with a
  // bad-request code through the workers and no request goes out.
  const bool readable = !GetString(info, "mime").empty() && !GetString(info, "samp").empty() &&
                        !GetString(info, "url").empty() && GetInt64(info, "dur") > 0;
  if (!readable) {
    workers_.Run([cb] {
      if (cb.fn) cb.fn(code::kBadRequest, "", "", cb.user_data);
    });
    return;
  }
  Json::Value request(Json::objectValue);
  request["op"] = audio_text::kOp;
  // Only the checked fields are copied over, so other keys of the caller's text do not reach the
  // service.
  for (const char* key : {"mime", "samp", "url"}) request[key] = GetString(info, key);
  request["dur"] = Json::Int64(GetInt64(info, "dur"));
  Request(request, [cb](const Json::Value& reply) {
    const int result = Code(reply);
    const std::string text = result == code::kOk ? GetString(reply, "text") : "";
    if (cb.fn) cb.fn(result, text.c_str(), "", cb.user_data);
  });
}

}  // namespace localcloud
