/*
 * Serves a client's one-to-one and team messages, its message log, receipts, recalls and custom
 * notifications, and hands over what waited while an account was signed out. Handle picks a method
 * by operation name; the method checks the request, works on the talk store and returns the reply,
 * while events for clients are queued with after_reply. Sender and receivers hold separate copies
 * of a message, found by owner and client message id. NextTime supplies the increasing times that
 * also serve as server ids. Offline delivery runs as a loop per account: OnSignedIn starts it,
 * SendNextBatch sends one batch, and Ack marks that batch and queues the next.
 */
#include "localcloud/service/talk_ops.h"

#include <algorithm>
#include <set>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/service/field_limits.h"

namespace localcloud {

using namespace protocol;

namespace {

// Counted in bytes, so an id in a multi-byte encoding reaches the limit with fewer characters.
constexpr size_t kMaxIdBytes = 128;
constexpr size_t kMaxBodyBytes = 16 * 1024;
// Send checks body and attachment against their own limits; Insert checks its whole serialised
// entry against the sum of the two, 65536 + 16384 = 81920 bytes.
constexpr size_t kMaxAttachBytes = 64 * 1024;
constexpr size_t kMaxNotifyBytes = 1024;
constexpr size_t kMaxSysmsgAttachBytes = 8 * 1024;
constexpr int kDefaultPage = 20;
// A batch of what waited for a signed-out account.
constexpr int kBatchCount = 100;
// Bounds message batches only. Batches of recalls and system messages are limited by kBatchCount
// alone.
constexpr size_t kBatchBytes = 1024 * 1024;
constexpr int kMaxPage = 100;

// Message types a client may send; notifications (5) and tips (10) are made
// by the service or kept locally only.
const std::set<int> kSendableTypes = {0, 1, 2, 3, 4, 6, 100};
// Types whose attachment must be a JSON object.
const std::set<int> kAttachTypes = {1, 2, 3, 4, 6};

// Values of to_type. CheckSession and Send refuse other values, while Insert turns them into
// one-to-one.
constexpr int kSessionP2P = 0;
constexpr int kSessionTeam = 1;
constexpr int kStatusSent = 6;
constexpr int kStatusRead = 7;
// These are msg_type values of system messages, a separate range from kSendableTypes, although 100
// occurs in both.
constexpr int kSysmsgToAccount = 100;
constexpr int kSysmsgToTeam = 101;
// The feature of a received message that another client of the same account sent.
constexpr int kFeatureSyncedCopy = 3;

// Ids name accounts, teams and messages: short, printable texts.
bool ValidId(const std::string& id) {
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  // The cast matters where char is signed: the UTF-8 byte 0xC3 would read as -61, fall below 0x20
  // and be refused, while as unsigned it is 195 and passes.
  return std::none_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

Json::Value Ok() {
  Json::Value reply(Json::objectValue);
  reply["code"] = code::kOk;
  return reply;
}

Json::Value Error(int code, const std::string& reason) {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  reply["reason"] = reason;
  return reply;
}

// Wraps the content of a pushed event with a result code of its own. Callers may add fields beside
// the content afterwards, as the system message paths do with unread_count.
Json::Value Envelope(const Json::Value& content, int feature = 0) {
  Json::Value env(Json::objectValue);
  env["rescode"] = code::kOk;
  env["feature"] = feature;
  env["content"] = content;
  return env;
}

// Returns a reference either into |req| or to a static null, so it holds only as long as the
// request does. Send tests the result for being an object; the other callers go on to read an id
// from it and let ValidId refuse the request.
const Json::Value& MessageArg(const Json::Value& req) {
  static const Json::Value kNull;
  const Json::Value& msg = req["msg"];
  return msg.isObject() ? msg : kNull;
}

}  // namespace

// Times go on from the last one given before a restart: a message's time is
// its server id, which must never be given twice.
TalkOps::TalkOps(TalkEnv env) : env_(std::move(env)), last_time_(env_.talk_store->LastIssuedTime()) {}

// This set and the tests in Handle must name the same operations. One listed only here ends in
// Handle's "unknown operation" reply; one added only to Handle is not reported as handled.
bool TalkOps::Handles(const std::string& op) {
  static const std::set<std::string> kOps = {
      op::kTalkSend,      op::kTalkRecall,   op::kMsglogQuery,   op::kMsglogRead,       op::kMsglogReceipt,
      op::kMsglogSubStatus, op::kMsglogInsert, op::kMsglogDelete, op::kSessionUnread, op::kSysmsgSend,
      op::kSysmsgSetStatus, op::kSysmsgDelete, op::kAck};
  return kOps.count(op) > 0;
}

// Send, Recall and Ack receive the peer itself: the first two leave it out of the pushes to its
// own account, and Ack checks that it is the client being served. The other methods need only the
// account.
Json::Value TalkOps::Handle(Peer* peer, const std::string& op, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  if (op == op::kTalkSend) return Send(peer, req);
  if (op == op::kTalkRecall) return Recall(peer, req);
  if (op == op::kMsglogQuery) return Query(me, req);
  if (op == op::kMsglogRead) return Read(me, req);
  if (op == op::kMsglogReceipt) return Receipt(me, req);
  if (op == op::kMsglogSubStatus) return SubStatus(me, req);
  if (op == op::kMsglogInsert) return Insert(me, req);
  if (op == op::kMsglogDelete) return Delete(me, req);
  if (op == op::kSessionUnread) return Unread(me, req);
  if (op == op::kSysmsgSend) return SendSysmsg(me, req);
  if (op == op::kSysmsgSetStatus) return SysmsgStatus(me, req, false);
  if (op == op::kSysmsgDelete) return SysmsgStatus(me, req, true);
  if (op == op::kAck) return Ack(peer, req);
  return Error(code::kBadRequest, "unknown operation");
}

int64_t TalkOps::NextTime() {
  // Takes the clock unless that would repeat or go back. With the last time at 1000, a clock of
  // 1000 gives 1001, a clock set back to 900 then gives 1002, and a clock of 5000 gives 5000. A
  // burst within one millisecond therefore runs slightly ahead of the clock.
  last_time_ = std::max(env_.now_ms(), last_time_ + 1);
  return last_time_;
}

std::vector<Peer*> TalkOps::ClientsOf(const std::string& accid) const {
  // clients_of is optional. Without it an account is taken to have at most the one client that
  // find_client returns.
  if (env_.clients_of) return env_.clients_of(accid);
  Peer* peer = env_.find_client(accid);
  return peer ? std::vector<Peer*>{peer} : std::vector<Peer*>{};
}

// Looks the clients up when it runs, so a queued push goes to whoever is signed in at that moment,
// and to nobody if the account has left. The frame is encoded once, at the first recipient, and
// shared by the others. |except| is only compared, never dereferenced, so a queued push may still
// hold the pointer of a client that has gone.
void TalkOps::Push(const std::string& accid, const Json::Value& event, const Peer* except) {
  std::shared_ptr<const std::string> frame;
  for (Peer* peer : ClientsOf(accid)) {
    if (peer == except) continue;
    if (!frame) frame = std::make_shared<const std::string>(EncodeFrame(event));
    peer->Send(frame);
  }
}

// Copies of one message share the same stored text, so what differs by owner is laid over it here.
// The text says log_status 6 (sent), which stays for the sender; a receiver gets 7 once it has
// read the message and 0 before. A text that is not a JSON object yields a message with just these
// overlaid fields.
Json::Value TalkOps::MessageOf(const ImRecord& record) const {
  Json::Value msg;
  if (!ParseJson(record.body, &msg) || !msg.isObject()) msg = Json::Value(Json::objectValue);
  msg["talk_id"] = record.session_id;
  msg["log_sub_status"] = record.sub_status;
  if (record.owner != record.from_id) msg["log_status"] = record.read ? kStatusRead : 0;
  return msg;
}

// On success fills |id| and |to_type|; on failure returns false with the reply ready in |error|,
// which callers return as it is. A missing to_type becomes -1 and is refused, so a session is not
// assumed to be one-to-one.
bool TalkOps::CheckSession(const Json::Value& req, std::string* id, int* to_type, Json::Value* error) {
  *id = GetString(req, "id");
  *to_type = GetInt(req, "to_type", -1);
  if (!ValidId(*id) || (*to_type != kSessionP2P && *to_type != kSessionTeam)) {
    *error = Error(code::kBadRequest, "session id and type");
    return false;
  }
  return true;
}

// ---- Messages ----------------------------------------------------------------

Json::Value TalkOps::Send(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  const int client_type = peer->session.client_type;
  // The checks come before NextTime and before the first write, so a refused message uses up no
  // time and leaves no copy in a log.
  const Json::Value& in = MessageArg(req);
  if (!in.isObject()) return Error(code::kBadRequest, "message object");
  const int to_type = GetInt(in, "to_type", -1);
  const std::string to = GetString(in, "to_accid");
  const std::string cid = GetString(in, "client_msg_id");
  const int type = GetInt(in, "msg_type", -1);
  const std::string body = GetString(in, "msg_body");
  const std::string attach = GetString(in, "msg_attach");
  if (!ValidId(to) || !ValidId(cid)) return Error(code::kBadRequest, "receiver and client message id");
  if (!kSendableTypes.count(type)) return Error(code::kBadRequest, "message type");
  if (body.size() > kMaxBodyBytes || attach.size() > kMaxAttachBytes) return Error(code::kBadRequest, "too long");
  // The push and delivery options travel with the message to its receivers.
  const std::string oversized = limits::FirstOversized(
      in, {{"push_prefix", limits::kPushText}, {"push_content", limits::kPushText},
           {"push_payload", limits::kPushPayload}, {"force_push_list", limits::kPushPayload},
           {"cloud_history", limits::kFlag}, {"is_force_push", limits::kFlag}, {"push_enable", limits::kFlag},
           {"push_need_badge", limits::kFlag}, {"resend_flag", limits::kFlag}, {"roam_msg", limits::kFlag},
           {"sync_msg", limits::kFlag}, {"routable_msg", limits::kFlag}, {"offline_msg", limits::kFlag},
           {"need_receipt", limits::kFlag}});
  if (!oversized.empty()) return Error(code::kBadRequest, limits::TooLongReason(oversized));
  if (kAttachTypes.count(type)) {
    Json::Value parsed;
    if (!ParseJson(attach, &parsed) || !parsed.isObject()) return Error(code::kBadRequest, "attachment");
  }
  if (to_type != kSessionP2P && to_type != kSessionTeam) return Error(code::kBadRequest, "session type");
  const auto sender = env_.store->FindAccount(me);
  if (!sender) return Error(code::kNotFound, "no such account");
  std::vector<std::string> receivers;
  if (to_type == kSessionTeam) {
    // A service running without teams answers as if the team were unknown.
    if (!env_.teams || !env_.teams->FindTeam(to)) return Error(code::kTeamNotFound, "no such team");
    const auto member = env_.teams->FindMember(to, me);
    if (!member) return Error(code::kNotTeamMember, "not a member of this team");
    if (member->mute) return Error(code::kForbidden, "muted in this team");
    // The receivers are fixed at this moment: a member who joins later gets no copy. The sender is
    // left out because its own copy is stored separately below.
    for (const auto& m : env_.teams->Members(to)) {
      if (m.accid != me) receivers.push_back(m.accid);
    }
  } else {
    if (!env_.store->FindAccount(to)) return Error(code::kNotFound, "no such account");
    // The receiver comes first and the sender second: the question is whether |to| blocks |me|.
    // The hook is optional, and without it nobody is blocked.
    if (env_.blocks && env_.blocks(to, me)) return Error(code::kBlacklisted, "the receiver does not take messages from the sender");
    // A message to oneself has no receivers. It is stored once, as the sender's own copy, and
    // reaches the account's other clients through the synchronising push.
    if (to != me) receivers.push_back(to);
  }

  // A resent message (same client id) is acknowledged again, not delivered twice.
  if (const auto existing = env_.talk_store->FindMessage(me, cid)) {
    // The lookup covers the caller's whole log, where the id may belong to a message received from
    // somebody else; that is a clash, not a resend. For a true resend the reply carries the first
    // sending's time, so the client ends up with the same time and server id. The checks above
    // still apply, so a sender muted since then is refused instead.
    if (existing->from_id != me) return Error(code::kBadRequest, "client message id in use");
    Json::Value reply = Ok();
    reply["talk_id"] = to;
    reply["msg_id"] = cid;
    reply["msg_timetag"] = Json::Int64(existing->time_ms);
    return reply;
  }

  const int64_t time = NextTime();
  Json::Value msg(Json::objectValue);
  // Only what a receiver may see; the sender's local path stays with it.
  for (const char* key : {"cloud_history", "is_force_push", "force_push_list", "push_enable", "push_need_badge",
                          "push_prefix", "push_content", "push_payload", "resend_flag", "roam_msg", "sync_msg",
                          "routable_msg", "offline_msg", "need_receipt"}) {
    // Objects and arrays are dropped silently; plain values are copied with the type the client
    // gave them.
    if (in.isMember(key) && !in[key].isObject() && !in[key].isArray()) msg[key] = in[key];
  }
  // Identity and time are written after the copied options and come from the session, the account
  // record and NextTime, so a from_id or time in the request has no effect.
  msg["to_type"] = to_type;
  msg["to_accid"] = to;
  msg["from_id"] = me;
  msg["from_client_type"] = client_type;
  msg["from_device_id"] = "";
  msg["from_nick"] = sender->nick;
  msg["time"] = Json::Int64(time);
  msg["msg_type"] = type;
  msg["msg_body"] = body;
  msg["msg_attach"] = attach;
  msg["client_msg_id"] = cid;
  msg["res_id"] = cid;
  msg["server_msg_id"] = Json::Int64(time);  // times are unique across the service
  msg["local_res_path"] = "";
  msg["log_status"] = kStatusSent;
  // Serialised once for all copies. Whatever depends on the owner must stay out of this text and
  // go into the record, where MessageOf picks it up.
  const std::string text = ToCompactJson(msg);

  // The values follow the field order of ImRecord. If a writes to b, a's copy has owner a and
  // session b, while b's copy below has owner b and session a; for team t both have session t. The
  // sender's copy counts as delivered from the start, so it does not come back as an offline
  // message.
  ImRecord own{0, me, to, to_type, me, cid, time, text, false, true, 0};
  env_.talk_store->AddMessage(own, true);
  // The account's other signed-in clients get the message as their own sent
  // one, unless the sender asked not to synchronise it.
  if (GetInt(in, "sync_msg", 1) != 0) {
    Json::Value event(Json::objectValue);
    event["ev"] = ev::kTalkMsg;
    event["content"] = Envelope(MessageOf(own), kFeatureSyncedCopy);
    // The captures are copies because the push runs after this call has ended; capturing the
    // reference |me| by value copies the string. |peer| is left out since it learns of the message
    // from the reply.
    env_.after_reply([this, me, event, peer] { Push(me, event, peer); });
  }
  for (const auto& receiver : receivers) {
    // Decides the route of this copy: an online receiver's copy is stored as delivered and pushed,
    // the other kind is stored as undelivered and found by UndeliveredBatch at the next sign-in.
    const bool online = env_.find_client(receiver) != nullptr;
    // In a one-to-one log the session is the peer; in a team log, the team.
    ImRecord theirs{0, receiver, to_type == kSessionTeam ? to : me, to_type, me, cid, time, text, false, false, 0};
    env_.talk_store->AddMessage(theirs, online);
    if (online) {
      Json::Value event(Json::objectValue);
      event["ev"] = ev::kTalkMsg;
      event["content"] = Envelope(MessageOf(theirs));
      env_.after_reply([this, receiver, event] { Push(receiver, event); });
    }
  }
  Json::Value reply = Ok();
  reply["talk_id"] = to;
  reply["msg_id"] = cid;
  reply["msg_timetag"] = Json::Int64(time);
  return reply;
}

Json::Value TalkOps::SendTextOnBehalf(const std::string& from, const std::string& to, const std::string& text) {
  // Messages sent through the server API carry its client type.
  constexpr int kServerApiClientType = 32;
  // A member rather than a local object, because Send queues a push that keeps this peer's address
  // to compare with. It is not among the account's signed-in clients, so all of those receive the
  // synchronised copy. The session is overwritten on every call, and Send applies its usual checks
  // to |from| and |to|.
  ServerSide& server_side = server_side_;
  server_side.session.kind = PeerSession::Kind::kClient;
  server_side.session.accid = from;
  server_side.session.client_type = kServerApiClientType;
  Json::Value req(Json::objectValue);
  Json::Value& msg = req["msg"];
  msg["to_type"] = kSessionP2P;
  msg["to_accid"] = to;
  // A fresh id for each call makes the same text sent twice two messages; a repeated id would be
  // taken for a resend and only acknowledged.
  msg["client_msg_id"] = NewSecret().substr(0, 32);
  msg["msg_type"] = 0;
  msg["msg_body"] = text;
  return Send(&server_side, req);
}

Json::Value TalkOps::Recall(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  const Json::Value& in = MessageArg(req);
  const std::string cid = GetString(in, "client_msg_id");
  const std::string notify = GetString(req, "notify");
  if (!ValidId(cid) || notify.size() > kMaxNotifyBytes) return Error(code::kBadRequest, "message id");
  const auto own = env_.talk_store->FindMessage(me, cid);
  if (!own || own->recalled) return Error(code::kNotFound, "no such message");
  Json::Value sent;
  // Only a message this account sent through the service may be recalled.
  if (own->from_id != me || !ParseJson(own->body, &sent) || GetInt64(sent, "server_msg_id") <= 0) {
    return Error(code::kForbidden, "only the sender may recall a message");
  }
  const int64_t now = env_.now_ms();
  // Measured against the plain clock, not NextTime. An age of exactly kRecallWindowMs still
  // passes, and so does a message whose time runs ahead of the clock, since the difference is then
  // negative.
  if (now - own->time_ms > kRecallWindowMs) return Error(code::kRecallTooLate, "too late to recall");
  // Marked before the notices go out; a second recall of the same message then ends in "no such
  // message" above.
  env_.talk_store->SetRecalled(me, cid);

  const auto sender = env_.store->FindAccount(me);
  Json::Value notice(Json::objectValue);
  notice["from_id"] = me;
  notice["to_id"] = own->session_id;
  notice["msg_id"] = cid;
  notice["notify"] = notify;
  // The recall goes ahead even if the account record cannot be found; the notice then carries an
  // empty nick.
  notice["from_nick"] = sender ? sender->nick : "";
  notice["to_type"] = own->to_type;
  notice["time"] = Json::Int64(NextTime());
  notice["feature"] = 0;
  notice["msg_exist"] = true;
  notice["msg_time"] = Json::Int64(own->time_ms);
  Json::Value notices(Json::arrayValue);
  notices.append(notice);

  // Every account holding a copy hears of the recall, the sender's other
  // clients included; an account that is signed out hears of it at its next
  // sign-in. A copy that never reached its owner is reported as missing.
  for (const auto& copy : env_.talk_store->CopiesOf(me, cid)) {
    Json::Value event(Json::objectValue);
    event["ev"] = ev::kTalkRecall;
    event["notices"] = notices;
    // Assigning a Json::Value copies it deeply, so this changes the event of one owner only. The
    // reply keeps msg_exist true.
    event["notices"][0]["msg_exist"] = copy.delivered;
    const std::string owner = copy.owner;
    if (owner == me) {
      env_.after_reply([this, owner, event, peer] { Push(owner, event, peer); });
    } else if (env_.find_client(owner)) {
      env_.after_reply([this, owner, event] { Push(owner, event); });
    } else {
      // Only the notices array is kept, not the whole event: SendNextBatch parses it back and
      // builds the event around it, and skips a text that is not an array.
      env_.talk_store->AddPendingRecall(owner, ToCompactJson(event["notices"]));
    }
  }
  Json::Value reply = Ok();
  reply["notices"] = notices;
  return reply;
}

Json::Value TalkOps::Query(const std::string& me, const Json::Value& req) {
  std::string id;
  int to_type;
  Json::Value error;
  if (!CheckSession(req, &id, &to_type, &error)) return error;
  // A missing, zero or negative limit becomes 20, and 500 becomes 100.
  int limit = GetInt(req, "limit", kDefaultPage);
  if (limit <= 0) limit = kDefaultPage;
  limit = std::min(limit, kMaxPage);
  const int64_t from_time = std::max<int64_t>(0, GetInt64(req, "from_time"));
  const int64_t end_time = std::max<int64_t>(0, GetInt64(req, "end_time"));
  const bool forward = GetBool(req, "reverse");
  // An end_time of 0 means no upper end, so the range is tested only when one is given: 50 to 50
  // is refused, 50 to 0 is not.
  if (end_time > 0 && from_time >= end_time) return Error(code::kBadRequest, "empty time range");
  Json::Value content(Json::arrayValue);
  // Adds up the stored texts of the entries taken. The first entry is accepted whatever its size;
  // otherwise one larger than the page limit would give an empty page, and the client could not
  // get past it. Because a page may be cut by size, a count below the limit does not mean the log
  // has ended.
  size_t page_bytes = 0;
  // The online query reads the server's copy of the log: no local entries.
  const bool online = GetBool(req, "online");
  for (const auto& record : env_.talk_store->Page(me, id, to_type, from_time, end_time, limit, forward, online)) {
    // A page of long messages ends early; the time of its last one asks for the next.
    if (!content.empty() && page_bytes + record.body.size() > limits::kPageBytes) break;
    content.append(MessageOf(record));
    page_bytes += record.body.size();
  }
  Json::Value reply = Ok();
  reply["count"] = content.size();
  reply["source"] = 1;
  reply["content"] = content;
  return reply;
}

Json::Value TalkOps::Read(const std::string& me, const Json::Value& req) {
  std::string id;
  int to_type;
  Json::Value error;
  if (!CheckSession(req, &id, &to_type, &error)) return error;
  env_.talk_store->MarkRead(me, id, to_type);
  Json::Value reply = Ok();
  reply["unread_count"] = 0;
  return reply;
}

Json::Value TalkOps::Unread(const std::string& me, const Json::Value& req) {
  std::string id;
  int to_type;
  Json::Value error;
  if (!CheckSession(req, &id, &to_type, &error)) return error;
  Json::Value reply = Ok();
  reply["unread_count"] = env_.talk_store->Unread(me, id, to_type);
  return reply;
}

// A read receipt for a received one-to-one message: the session counts as
// read up to it and its sender hears of it.
Json::Value TalkOps::Receipt(const std::string& me, const Json::Value& req) {
  const Json::Value& in = MessageArg(req);
  const std::string cid = GetString(in, "client_msg_id");
  if (!ValidId(cid)) return Error(code::kBadRequest, "message id");
  const auto copy = env_.talk_store->FindMessage(me, cid);
  if (!copy || copy->recalled) return Error(code::kNotFound, "no such message");
  // Refuses team messages and the caller's own, including a message sent to oneself.
  if (copy->to_type != kSessionP2P || copy->from_id == me) {
    return Error(code::kBadRequest, "receipts are for received one-to-one messages");
  }
  env_.talk_store->MarkRead(me, copy->session_id, kSessionP2P);

  Json::Value item(Json::objectValue);
  item["status"] = kStatusRead;
  // Each side knows the session by the other's name. If b confirms a message from a, the event for
  // a has talk_id b, and the reply to b has talk_id a.
  item["talk_id"] = me;  // the sender's session with this account
  item["msg_timetag"] = Json::Int64(copy->time_ms);
  Json::Value event(Json::objectValue);
  event["ev"] = ev::kMsglogStatus;
  event["items"].append(item);
  const std::string sender = copy->from_id;
  // The receipt is not stored for later: if the sender has no client signed in when this runs,
  // Push finds nobody and the event is dropped.
  env_.after_reply([this, sender, event] { Push(sender, event); });

  Json::Value own = item;
  own["talk_id"] = copy->session_id;
  Json::Value reply = Ok();
  reply["items"].append(own);
  return reply;
}

Json::Value TalkOps::SubStatus(const std::string& me, const Json::Value& req) {
  const std::string cid = GetString(req, "client_msg_id");
  const int status = GetInt(req, "status", -1);
  // The default of -1 makes a missing status an error, while 0 is accepted as a real value.
  if (!ValidId(cid) || status < 0) return Error(code::kBadRequest, "message id and status");
  if (!env_.talk_store->SetSubStatus(me, cid, status)) return Error(code::kNotFound, "no such message");
  return Ok();
}

// A local entry of the caller's own log (a tip, a recall notice, a marker):
// nobody else sees it.
Json::Value TalkOps::Insert(const std::string& me, const Json::Value& req) {
  const std::string talk_id = GetString(req, "talk_id");
  const Json::Value& in = MessageArg(req);
  const std::string cid = GetString(in, "client_msg_id");
  if (!ValidId(talk_id) || !ValidId(cid)) return Error(code::kBadRequest, "talk id and client message id");
  const int to_type = GetInt(in, "to_type", kSessionP2P) == kSessionTeam ? kSessionTeam : kSessionP2P;
  // Takes over the caller's whole object, unknown fields included, where Send picks out known
  // ones. The size is therefore checked on the serialised result.
  Json::Value msg = in;
  // Recall requires a server id above 0, so this value also keeps local entries from being
  // recalled, whatever number the caller supplied.
  msg["server_msg_id"] = 0;  // never sent through the service
  msg["local_res_path"] = GetString(in, "local_res_path");
  const std::string text = ToCompactJson(msg);
  if (text.size() > kMaxAttachBytes + kMaxBodyBytes) return Error(code::kBadRequest, "too long");
  // The caller may give a time of its own to place the entry among older ones; only a missing or
  // non-positive time is replaced with a new one.
  int64_t time = GetInt64(in, "time");
  if (time <= 0) time = NextTime();
  std::string from = GetString(in, "from_id");
  if (from.size() > kMaxIdBytes) return Error(code::kBadRequest, "sender");
  // Without a from_id the entry counts as the caller's own. With another sender MessageOf treats
  // it as received and sets its log_status from the read mark. It is stored as delivered, so it is
  // not sent back at sign-in.
  ImRecord record{0, me, talk_id, to_type, from.empty() ? me : from, cid, time, text, false, true, 0};
  env_.talk_store->AddMessage(record, true);
  Json::Value reply = Ok();
  reply["msg_id"] = cid;
  return reply;
}

Json::Value TalkOps::Delete(const std::string& me, const Json::Value& req) {
  std::string id;
  int to_type;
  Json::Value error;
  if (!CheckSession(req, &id, &to_type, &error)) return error;
  const std::string cid = GetString(req, "client_msg_id");
  if (!ValidId(cid)) return Error(code::kBadRequest, "message id");
  if (!env_.talk_store->DeleteMessage(me, id, to_type, cid)) return Error(code::kNotFound, "no such message");
  Json::Value reply = Ok();
  reply["msg_id"] = cid;
  return reply;
}

// ---- System messages -----------------------------------------------------------

Json::Value TalkOps::SendSysmsg(const std::string& me, const Json::Value& req) {
  const Json::Value& in = MessageArg(req);
  const std::string to = GetString(in, "to_account");
  const std::string cid = GetString(in, "client_msg_id");
  const int type = GetInt(in, "msg_type", -1);
  const std::string attach = GetString(in, "attach");
  if (!ValidId(to) || !ValidId(cid)) return Error(code::kBadRequest, "receiver and client message id");
  if (attach.size() > kMaxSysmsgAttachBytes) return Error(code::kBadRequest, "too long");
  const std::string oversized =
      limits::FirstOversized(in, {{"msg", limits::kSysmsgText}, {"push_payload", limits::kPushPayload},
                                  {"custom_apns_text", limits::kPushText}, {"anti_spam_content", limits::kAntiSpam}});
  if (!oversized.empty()) return Error(code::kBadRequest, limits::TooLongReason(oversized));
  if (type != kSysmsgToAccount && type != kSysmsgToTeam) {
    return Error(code::kBadRequest, "custom notifications are of type 100 or 101");
  }
  std::vector<std::string> receivers;
  if (type == kSysmsgToTeam) {
    if (!env_.teams || !env_.teams->FindTeam(to)) return Error(code::kTeamNotFound, "no such team");
    if (!env_.teams->FindMember(to, me)) return Error(code::kNotTeamMember, "not a member of this team");
    for (const auto& m : env_.teams->Members(to)) {
      if (m.accid != me) receivers.push_back(m.accid);
    }
  } else {
    if (!env_.store->FindAccount(to)) return Error(code::kNotFound, "no such account");
    // Unlike a chat message, a notification to oneself is delivered: the account stays in the list
    // of receivers.
    receivers.push_back(to);
  }

  const int64_t time = NextTime();
  Json::Value content(Json::objectValue);
  // Options of the wrong type are left out without an error. The fields that identify the
  // notification are written afterwards.
  for (const char* key : {"push_need_badge", "push_enable", "push_prefix", "custom_save_flag", "anti_spam_enable"}) {
    if (in[key].isInt()) content[key] = in[key].asInt();
  }
  for (const char* key : {"push_payload", "custom_apns_text", "anti_spam_content"}) {
    if (in[key].isString()) content[key] = in[key].asString();
  }
  content["to_account"] = to;
  content["from_account"] = me;
  content["msg_type"] = type;
  content["attach"] = attach;
  content["msg"] = GetString(in, "msg");
  content["client_msg_id"] = cid;
  content["msg_time"] = Json::Int64(time);
  content["log_status"] = 0;

  // A notification for an account that is signed out waits only when its
  // sender asked for that.
  const bool keep = GetInt(in, "custom_save_flag", 0) == 1;
  // |content| is passed by value because every stored copy gets a msg_id of its own. The sender's
  // reply can thus name only the client message id.
  for (const auto& receiver : receivers) StoreAndPushSysmsg(receiver, content, keep);
  Json::Value reply = Ok();
  reply["talk_id"] = to;
  reply["msg_id"] = cid;
  reply["msg_timetag"] = Json::Int64(time);
  return reply;
}

// |msg_id| is the number of the stored row, as pushed to the client, not the client message id. A
// removal ignores the status. The unread count is returned on failure too, so the client can
// correct its own.
Json::Value TalkOps::SysmsgStatus(const std::string& me, const Json::Value& req, bool remove) {
  const int64_t id = GetInt64(req, "msg_id");
  const int status = GetInt(req, "status", -1);
  if (id <= 0 || (!remove && status < 0)) return Error(code::kBadRequest, "message id and status");
  const bool done = remove ? env_.talk_store->DeleteSysmsg(me, id) : env_.talk_store->SetSysmsgStatus(me, id, status);
  Json::Value reply = done ? Ok() : Error(code::kNotFound, "no such system message");
  reply["msg_id"] = Json::Int64(id);
  reply["unread_count"] = env_.talk_store->UnreadSysmsgs(me);
  return reply;
}

void TalkOps::StoreAndPushSysmsg(const std::string& to, Json::Value content, bool keep_offline) {
  const bool online = env_.find_client(to) != nullptr;
  if (!online && !keep_offline) return;
  // The row id exists only after the insert, so the stored text lacks msg_id; it is added here for
  // the push, and SendNextBatch adds it for a later delivery. The unread count is likewise read
  // after the insert.
  const int64_t id = env_.talk_store->AddSysmsg(SysRecord{0, to, GetInt64(content, "msg_time"), ToCompactJson(content), 0}, online);
  if (!online) return;
  content["msg_id"] = Json::Int64(id);
  Json::Value event(Json::objectValue);
  event["ev"] = ev::kSysmsgMsg;
  event["content"] = Envelope(content);
  event["content"]["unread_count"] = env_.talk_store->UnreadSysmsgs(to);
  env_.after_reply([this, to, event] { Push(to, event); });
}

// For notifications the service makes itself. The time and log_status are overwritten; the other
// fields go out as the caller filled them in.
void TalkOps::SendSystemMessage(const std::string& to, Json::Value content, bool keep_offline) {
  content["msg_time"] = Json::Int64(NextTime());
  content["log_status"] = 0;
  StoreAndPushSysmsg(to, std::move(content), keep_offline);
}

// ---- Offline delivery -------------------------------------------------------------

void TalkOps::OnSignedIn(Peer* peer) {
  const std::string accid = peer->session.accid;
  if (deliveries_.count(accid)) return;  // another client of the account is receiving
  // Creates the account's delivery. It has to start with ack 0, or SendNextBatch would take a
  // batch to be in flight and send nothing.
  deliveries_[accid].peer = peer;
  SendNextBatch(accid);
}

void TalkOps::OnClientGone(const Peer* peer, Peer* successor) {
  auto it = deliveries_.find(peer->session.accid);
  // When a client that is not receiving batches leaves, the delivery to the other one carries on.
  if (it == deliveries_.end() || it->second.peer != peer) return;
  // The batch in flight was not acknowledged: it stays undelivered.
  deliveries_.erase(it);
  // The successor starts over from the first stage. Batches already acknowledged are marked in the
  // store and do not come again; the interrupted one does.
  if (successor) OnSignedIn(successor);
}

Json::Value TalkOps::Ack(Peer* peer, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  auto it = deliveries_.find(me);
  // Between batches ack is 0, and the test for 0 keeps an answer of 0 from matching then. The peer
  // test refuses an answer from another client of the same account.
  if (it == deliveries_.end() || it->second.peer != peer || it->second.ack == 0 ||
      it->second.ack != GetInt64(req, "ack", -1)) {
    return Error(code::kNotFound, "no such batch");
  }
  Delivery& d = it->second;
  try {
    if (d.stage == Delivery::Stage::kMessages) env_.talk_store->MarkDelivered(d.ids);
    else if (d.stage == Delivery::Stage::kRecalls) env_.talk_store->DeleteRecalls(d.ids);
    else env_.talk_store->MarkSysmsgsDelivered(d.ids);
  } catch (...) {
    // Not marked: the batch comes again at the next sign-in.
    deliveries_.erase(it);
    throw;
  }
  // SendNextBatch returns at once while ack is set, so it must be cleared first. The stage stays
  // as it is: the same kind is queried again and left only when nothing of it remains.
  d.ack = 0;
  d.ids.clear();
  // Queued by account name, not by a reference to the delivery, because the client may go before
  // this runs; the lookup then finds nothing and the call ends.
  env_.after_reply([this, me] { SendNextBatch(me); });
  return Ok();
}

void TalkOps::SendNextBatch(const std::string& accid) {
  auto it = deliveries_.find(accid);
  if (it == deliveries_.end() || it->second.ack != 0) return;
  Delivery& d = it->second;
  std::vector<Json::Value> events;
  std::vector<int64_t> ids;
  try {
    // Repeats until there is an event to send or nothing is left. With one waiting system message
    // only, the first pass moves to recalls, the second to system messages and the third builds
    // the event.
    while (events.empty()) {
      if (d.stage == Delivery::Stage::kMessages) {
        Json::Value contents(Json::arrayValue);
        for (const auto& record : env_.talk_store->UndeliveredBatch(accid, kBatchCount, kBatchBytes)) {
          contents.append(Envelope(MessageOf(record)));
          ids.push_back(record.id);
        }
        if (ids.empty()) {
          d.stage = Delivery::Stage::kRecalls;
          continue;
        }
        Json::Value event(Json::objectValue);
        event["ev"] = ev::kTalkMsgs;
        // A whole batch of messages travels in one event, whereas recalls and system messages take
        // one event each.
        event["contents"] = contents;
        events.push_back(event);
      } else if (d.stage == Delivery::Stage::kRecalls) {
        for (const auto& [id, text] : env_.talk_store->PendingRecalls(accid, kBatchCount)) {
          ids.push_back(id);
          Json::Value event(Json::objectValue);
          event["ev"] = ev::kTalkRecall;
          // The id was noted before parsing, so an unreadable entry is removed together with the
          // rest of the batch once the client answers.
          if (ParseJson(text, &event["notices"]) && event["notices"].isArray()) events.push_back(event);
        }
        if (ids.empty()) {
          d.stage = Delivery::Stage::kSysmsgs;
        } else if (events.empty()) {
          env_.talk_store->DeleteRecalls(ids);  // none readable: nothing to deliver
          ids.clear();
        }
      } else {
        const auto records = env_.talk_store->UndeliveredSysmsgs(accid, kBatchCount);
        if (records.empty()) {
          // This ends the delivery and leaves |d| dangling, hence the immediate return.
          deliveries_.erase(it);  // everything delivered
          return;
        }
        const int unread = env_.talk_store->UnreadSysmsgs(accid);
        for (const auto& record : records) {
          ids.push_back(record.id);
          Json::Value content;
          if (!ParseJson(record.body, &content) || !content.isObject()) continue;
          content["msg_id"] = Json::Int64(record.id);
          Json::Value event(Json::objectValue);
          event["ev"] = ev::kSysmsgMsg;
          event["content"] = Envelope(content);
          event["content"]["unread_count"] = unread;
          events.push_back(event);
        }
        if (events.empty()) {
          // Without this the next pass would fetch the same unreadable rows again, and the loop
          // would not end.
          env_.talk_store->MarkSysmsgsDelivered(ids);
          ids.clear();
        }
      }
    }
  } catch (...) {
    deliveries_.erase(it);  // comes again at the next sign-in
    throw;
  }
  // The last event of the batch asks for the acknowledgement: the client
  // has handled the earlier ones by the time it answers.
  d.ack = ++last_ack_;
  d.ids = std::move(ids);
  // The loop leaves at least one event, so back() is valid. The counter is shared by all accounts
  // and goes up with every batch, so a late answer to an earlier batch does not match the current
  // one.
  events.back()["ack"] = Json::Int64(d.ack);
  for (const auto& event : events) d.peer->Send(std::make_shared<const std::string>(EncodeFrame(event)));
}

}  // namespace localcloud
