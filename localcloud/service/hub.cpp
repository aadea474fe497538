/*
 * Routes the requests of the links to the code that answers them, and keeps the tables of who is
 * signed in and who is in which room. OnFrame checks a request, picks a handler by operation and
 * link kind, sends the reply and then runs the tasks queued in after_reply_, so notices follow the
 * reply they belong to. A new link becomes a client link through Login, or a room member through
 * Enter with a ticket that RequestEnter gave out on a client link. The tables hold plain Peer
 * pointers, so OnClosed must run before a peer is destroyed.
 */
#include "localcloud/service/hub.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/service/field_limits.h"
#include "localcloud/service/log.h"
#include "localcloud/service/secrets.h"

namespace localcloud {

using namespace protocol;

namespace {

// Enter does not use a ticket up, so a room link that dropped can come back with the same entry
// data until this time has passed.
constexpr int64_t kTicketLifetimeMs = 24LL * 3600 * 1000;
constexpr size_t kMaxAttachBytes = 64 * 1024;
constexpr size_t kMaxIdBytes = 128;
constexpr int kMaxHistoryPage = 100;
constexpr int kMaxMemberPage = 1000;

// Requests whose effects reach other accounts: messages, notices,
// invitations. Hub::WithinRelayRate meters them per account.
bool ReachesOthers(const std::string& op) {
  static const std::set<std::string> kOps = {
      op::kChatroomSend,    op::kChatroomRequestEnter, op::kChatroomKick,   op::kChatroomUpdateInfo,
      op::kTalkSend,        op::kTalkRecall,           op::kMsglogReceipt,  op::kSysmsgSend,
      op::kUserUpdateCard,  op::kFriendRequest,        op::kTeamInvite,     op::kTeamApply,
      op::kTeamUpdateInfo,  op::kVchatStart,           op::kVchatControl,   rts::op::kStart,
      rts::op::kControl};
  return kOps.count(op) > 0;
}

// The frame is shared and constant, so one encoding can be handed to many peers.
std::shared_ptr<const std::string> Encode(const Json::Value& json) {
  return std::make_shared<const std::string>(EncodeFrame(json));
}

Json::Value Ok() {
  Json::Value reply(Json::objectValue);
  reply["code"] = code::kOk;
  return reply;
}

Json::Value Event(const char* name) {
  Json::Value ev(Json::objectValue);
  ev["ev"] = name;
  return ev;
}

}  // namespace

Json::Value ErrorReply(int code, const std::string& reason) {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  reply["reason"] = reason;
  return reply;
}

namespace {
std::function<int64_t()> ClockOrDefault(std::function<int64_t()> now_ms) {
  if (now_ms) return now_ms;
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch()).count();
  };
}
}  // namespace

// The operation classes reach the hub through lambdas: to find an account's primary client, to
// list all its clients, to ask user_ops_ about blocks, or to queue work for after the reply. The
// lambdas capture this, so the hub must stay at its address and outlive whatever calls them. An
// empty data_dir yields an empty work folder for documents, which turns conversions off.
Hub::Hub(Store* store, HubConfig config)
    : store_(store),
      config_(std::move(config)),
      talk_store_(store->handle()),
      team_store_(store->handle()),
      live_room_store_(store->handle()),
      user_ops_(store, ClockOrDefault(config_.now_ms),
                [this](const std::string& accid) -> Peer* {
                  // clients_ names a single link per account, the primary one; ClientsOf gives the
                  // links of all its devices.
                  auto it = clients_.find(accid);
                  return it == clients_.end() ? nullptr : it->second;
                },
                [this](const std::string& accid) { return ClientsOf(accid); },
                [this](std::function<void()> task) { after_reply_.push_back(std::move(task)); }),
      talk_ops_(TalkEnv{store, &talk_store_, &team_store_, ClockOrDefault(config_.now_ms),
                        [this](const std::string& accid) -> Peer* {
                          auto it = clients_.find(accid);
                          return it == clients_.end() ? nullptr : it->second;
                        },
                        [this](std::function<void()> task) { after_reply_.push_back(std::move(task)); },
                        [this](const std::string& owner, const std::string& who) {
                          return user_ops_.Blocks(owner, who);
                        },
                        [this](const std::string& accid) { return ClientsOf(accid); }}),
      team_ops_(store, &team_store_, &talk_ops_, ClockOrDefault(config_.now_ms),
                [this](const std::string& accid) -> Peer* {
                  auto it = clients_.find(accid);
                  return it == clients_.end() ? nullptr : it->second;
                },
                [this](std::function<void()> task) { after_reply_.push_back(std::move(task)); }),
      file_ops_(config_.files, [this] { return config_.http_address; }, ClockOrDefault(config_.now_ms)),
      vchat_ops_(VchatEnv{store, ClockOrDefault(config_.now_ms),
                          [this](const std::string& accid) -> Peer* {
                            auto it = clients_.find(accid);
                            return it == clients_.end() ? nullptr : it->second;
                          },
                          [this](const std::string& owner, const std::string& who) {
                            return user_ops_.Blocks(owner, who);
                          },
                          &live_room_store_}),
      rts_ops_(RtsEnv{store, ClockOrDefault(config_.now_ms),
                      [this](const std::string& accid) -> Peer* {
                        auto it = clients_.find(accid);
                        return it == clients_.end() ? nullptr : it->second;
                      },
                      [this](std::function<void()> task) { after_reply_.push_back(std::move(task)); },
                      config_.data_dir.empty() ? "" : config_.data_dir + "/rts_records", &live_room_store_}),
      doctrans_ops_(DocTransEnv{store->handle(), config_.files, [this] { return config_.http_address; },
                                ClockOrDefault(config_.now_ms),
                                [this](const std::string& accid) -> Peer* {
                                  auto it = clients_.find(accid);
                                  return it == clients_.end() ? nullptr : it->second;
                                },
                                [this](std::function<void()> task) { after_reply_.push_back(std::move(task)); },
                                config_.post_to_hub,
                                config_.data_dir.empty() ? "" : config_.data_dir + "/doc_work",
                                {}}),
      audio_text_ops_(AudioTextEnv{config_.files, config_.post_to_hub, {}}) {
  // The initializers above resolved the clock each for themselves; from here on config_ holds a
  // callable one too.
  config_.now_ms = ClockOrDefault(config_.now_ms);
}

void Hub::OnInvalidFrame(Peer* peer, const std::string& why) {
  // Sent as an event and not as a reply, because the request may lack the number a reply would
  // refer to.
  Json::Value ev = Event(ev::kError);
  ev["code"] = code::kBadRequest;
  ev["reason"] = why;
  peer->Send(Encode(ev));
}

void Hub::OnFrame(Peer* peer, const Frame& frame) {
  const Json::Value& req = frame.json;
  const std::string op = GetString(req, "op");
  // A missing number reads as -1 and is refused below; 0 is accepted.
  const int64_t sn = GetInt64(req, "sn", -1);
  if (op.empty() || sn < 0) {
    OnInvalidFrame(peer, "a request needs \"op\" and \"sn\"");
    return;
  }

  using Kind = PeerSession::Kind;
  // Kind and account are taken before the dispatch, because Logout and Exit clear the session
  // while the charging after the dispatch still needs what they were.
  const Kind kind = peer->session.kind;
  const std::string caller = peer->session.accid;
  if (!cut_accounts_.empty() && IsCut(caller, op, req)) {
    // No reply is sent, so to the client this looks like a lost connection.
    peer->Close();
    return;
  }
  // The first valid request gives the link a number of its own. A later Peer may be created at the
  // same address, so LaterReplyTo compares this number and not just the pointer.
  if (!live_.count(peer)) live_[peer] = ++last_generation_;
  Json::Value reply;
  std::string reply_blob;
  bool reply_with_blob = false;
  try {
    const auto failure = failures_.find({caller, op});
    if (failure != failures_.end()) {
      // Looked up before everything else, so a failure set for an account and operation wins even
      // over ping.
      reply = ErrorReply(failure->second, "failed on purpose (a test)");
    } else if (op == op::kPing) {
      reply = Ok();
    } else if (kind != Kind::kNew && ReachesOthers(op) && !WithinRelayRate(caller)) {
      // The refusal comes before any handler runs and is not charged, so it does not use up more
      // of the account's allowance.
      reply = ErrorReply(code::kTooFrequent, "too many requests: slow down");
    } else if (kind != Kind::kNew && op == rts::op::kSend && !relayed_data_.HasRoom(caller, NowMs())) {
      reply = ErrorReply(code::kTooFrequent, "too much data: slow down");
    } else if (op == op::kLogin && kind != Kind::kRoomMember) {
      // A link that is already a client may sign in again, and Login then gives up its earlier
      // identity first. A room link may not.
      reply = Login(peer, req);
    } else if (op == op::kChatroomEnter && kind == Kind::kNew) {
      reply = Enter(peer, req);
    } else if (op == op::kLogout || op == op::kChatroomRequestEnter || op == op::kKickOtherClient) {
      // kChatroomRequestEnter belongs to the client link although it concerns a room, so it is
      // handled here and excluded from the room branch below.
      if (kind != Kind::kClient) {
        reply = ErrorReply(code::kNotLoggedIn, "sign in first");
      } else if (op == op::kKickOtherClient) {
        reply = KickOtherClient(peer, req);
      } else {
        reply = op == op::kLogout ? Logout(peer) : RequestEnter(peer, req);
      }
    } else if (op.rfind("chatroom.", 0) == 0 && op != op::kChatroomEnter && op != op::kChatroomRequestEnter) {
      if (kind != Kind::kRoomMember) {
        reply = ErrorReply(code::kNotLoggedIn, "enter the room first");
      } else if (op == op::kChatroomExit) {
        reply = Exit(peer);
      } else if (op == op::kChatroomSend) {
        reply = Send(peer, req);
      } else if (op == op::kChatroomMembers) {
        reply = Members(peer, req);
      } else if (op == op::kChatroomHistory) {
        reply = History(peer, req);
      } else if (op == op::kChatroomKick) {
        reply = Kick(peer, req);
      } else if (op == op::kChatroomUpdateInfo) {
        reply = UpdateInfo(peer, req);
      } else {
        reply = ErrorReply(code::kBadRequest, "unknown operation");
      }
    } else if (VchatOps::Handles(op)) {
      reply = kind == Kind::kClient ? vchat_ops_.Handle(peer, op, frame) : ErrorReply(code::kNotLoggedIn, "sign in first");
    } else if (RtsOps::Handles(op)) {
      reply = kind == Kind::kClient ? rts_ops_.Handle(peer, op, req) : ErrorReply(code::kNotLoggedIn, "sign in first");
    } else if (DocTransOps::Handles(op)) {
      reply = kind == Kind::kClient ? doctrans_ops_.Handle(peer, op, req)
                                    : ErrorReply(code::kNotLoggedIn, "sign in first");
    } else if (AudioTextOps::Handles(op)) {
      reply = kind == Kind::kClient ? audio_text_ops_.Handle(caller, req, LaterReplyTo(peer, sn))
                                    : ErrorReply(code::kNotLoggedIn, "sign in first");
    } else if (FileOps::Handles(op)) {
      // The blob and its flag are filled by reads only; the end of an upload returns null and
      // answers through the callback.
      reply = kind == Kind::kClient
                  ? file_ops_.Handle(peer, op, frame, &reply_blob, &reply_with_blob, LaterReplyTo(peer, sn))
                  : ErrorReply(code::kNotLoggedIn, "sign in first");
    } else if (UserOps::Handles(op)) {
      reply = kind == Kind::kClient ? user_ops_.Handle(peer, op, req) : ErrorReply(code::kNotLoggedIn, "sign in first");
    } else if (TeamOps::Handles(op)) {
      reply = kind == Kind::kClient ? team_ops_.Handle(peer, op, req) : ErrorReply(code::kNotLoggedIn, "sign in first");
    } else if (TalkOps::Handles(op)) {
      reply = kind == Kind::kClient ? talk_ops_.Handle(peer, op, req) : ErrorReply(code::kNotLoggedIn, "sign in first");
    } else {
      // A login on a room link, or a room entry on a link already in use, finds no branch above
      // and ends here too.
      reply = ErrorReply(code::kBadRequest, "unknown operation or wrong link for it");
    }
  } catch (const std::exception& e) {
    // A handler that throws ends just its own request: the client still gets an answer, and tasks
    // queued before the throw still run.
    LogLine("error handling " + op + ": " + e.what());
    reply = ErrorReply(code::kServerError, "internal error");
  }
  if (kind != PeerSession::Kind::kNew && ReachesOthers(op) && GetInt(reply, "code") == code::kOk) {
    ChargeRelayed(caller, req);
  }
  if (kind != PeerSession::Kind::kNew && op == rts::op::kSend && GetInt(reply, "code") == code::kOk) {
    // Charged by the size of the data text and not per request. Room was checked before the
    // dispatch, and the cost is booked only after success.
    relayed_data_.Charge(caller, NowMs(), static_cast<double>(GetString(req, "data").size()));
  }
  if (reply.isNull()) {
    // Answered later (or already) through LaterReplyTo.
    RunAfterReply(op);
    return;
  }
  // Replies carry the request's sn as "re", by which the client matches them to what it asked.
  reply["re"] = Json::Int64(sn);
  auto encoded = reply_with_blob ? std::make_shared<const std::string>(EncodeFrame(reply, reply_blob)) : Encode(reply);
  if (encoded->size() > 4 + size_t(kMaxFrameSize)) {
    // The receiving library would have to drop its link over it.
    LogLine("reply to " + op + " too large for a frame: " + std::to_string(encoded->size()) + " bytes");
    // The request itself has taken effect by now; only its answer is exchanged for a small error
    // with the same number, so the client is not left waiting.
    Json::Value error = ErrorReply(code::kServerError, "reply too large");
    error["re"] = Json::Int64(sn);
    encoded = Encode(error);
  }
  peer->Send(std::move(encoded));
  // Must stay behind Send: the tasks hold the events that are meant to reach the client after the
  // reply.
  RunAfterReply(op);
}

Json::Value Hub::SendTextOnBehalf(const std::string& from, const std::string& to, const std::string& text) {
  Json::Value reply = talk_ops_.SendTextOnBehalf(from, to, text);
  // This path does not pass through OnFrame, so it empties the queue itself; otherwise the
  // follow-ups would wait for the next request.
  RunAfterReply("a server send");
  return reply;
}

void Hub::RunAfterReply(const std::string& op) {
  // The list is moved out before it is walked, because a task may queue further tasks, and growing
  // the vector would break the loop. Those new tasks wait for the next call. The clear gives the
  // moved-from vector a defined state.
  auto tasks = std::move(after_reply_);
  after_reply_.clear();
  for (auto& task : tasks) RunGuarded("the follow-up of " + op, task);
}

std::function<void(Json::Value)> Hub::LaterReplyTo(Peer* peer, int64_t sn) {
  // OnFrame has registered the link before any handler can ask for this, so the entry exists.
  const uint64_t generation = live_[peer];
  return [this, peer, generation, sn](Json::Value reply) {
    // Example: number 7 asked and closed, and its address now belongs to number 12. The pointer is
    // found but the numbers differ, so the answer is dropped and does not reach a stranger.
    auto it = live_.find(peer);
    if (it == live_.end() || it->second != generation) return;  // the link went away meanwhile
    reply["re"] = Json::Int64(sn);
    peer->Send(Encode(reply));
  };
}

void Hub::RunGuarded(const std::string& what, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    LogLine("error in " + what + ": " + e.what());
  }
}

bool Hub::WithinRelayRate(const std::string& accid) {
  const int64_t now = NowMs();
  // Both allowances, requests and bytes, must have room. This only asks; ChargeRelayed takes from
  // them once the request has succeeded.
  return relayed_count_.HasRoom(accid, now) && relayed_bytes_.HasRoom(accid, now);
}

// Only what was done counts: a refused request reached nobody.
void Hub::ChargeRelayed(const std::string& accid, const Json::Value& req) {
  const int64_t now = NowMs();
  relayed_count_.Charge(accid, now);
  // The weight is the whole request as compact JSON, not just its text.
  relayed_bytes_.Charge(accid, now, static_cast<double>(ToCompactJson(req).size()));
}

void Hub::Prune() {
  const int64_t now = NowMs();
  // Guarded, so that a database error does not keep abandoned uploads from being dropped.
  RunGuarded("pruning tokens and tickets", [&] { store_->PruneExpired(now); });
  if (config_.files) config_.files->PruneAbandoned(now);
  LogLine(vchat_ops_.MediaCountersText());
}

void Hub::OnClosed(Peer* peer) {
  using Kind = PeerSession::Kind;
  // Each step on its own: whatever fails (a notice that cannot be stored),
  // the link is gone from every table of the hub afterwards.
  // Also a link whose sign-in was already taken over.
  RunGuarded("closing a link", [&] { rts_ops_.OnPeerGone(peer); });
  if (peer->session.kind == Kind::kClient) {
    // Copied because the account is still needed after RemoveClient, to see whether any of its
    // devices is left.
    const std::string accid = peer->session.accid;
    RemoveClient(peer);
    // Unfinished uploads end with the account's last signed-in client.
    if (!devices_.count(accid)) file_ops_.OnClosed(accid);
  } else if (peer->session.kind == Kind::kRoomMember) {
    RunGuarded("closing a room link", [&] { RemoveFromRoom(peer, true); });
  }
  // Cleared only after the removals, which find the link by the account, type and room in its
  // session.
  peer->session = PeerSession();
  // From here on the callbacks made by LaterReplyTo no longer find the link and drop their
  // answers.
  live_.erase(peer);
}

// ---- Client link -----------------------------------------------------------

Json::Value Hub::Login(Peer* peer, const Json::Value& req) {
  const std::string app_key = GetString(req, "app_key");
  const std::string accid = GetString(req, "accid");
  const std::string token = GetString(req, "token");
  if (app_key.empty() || accid.empty() || token.empty()) return ErrorReply(code::kBadRequest, "missing credentials");
  if (app_key != config_.app_key) return ErrorReply(code::kForbidden, "unknown application key");
  const int64_t now = NowMs();
  // Asked before the token is hashed and looked up, so an attempt that is refused here costs no
  // database work.
  if (!sign_in_throttle_.Allows(accid, peer->Address(), now)) {
    LogLine("sign-in refused (too many attempts): " + accid + " from " + peer->Address());
    return ErrorReply(code::kTooFrequent, "too many sign-in attempts, please try again later");
  }
  const std::string token_hash = Sha256Hex(token);
  // An unknown account and a wrong token get the same answer, so the reply does not tell which
  // accounts exist.
  if (!store_->FindAccount(accid) || !store_->IsTokenValid(accid, token_hash, now)) {
    sign_in_throttle_.Failed(accid, peer->Address(), now);
    return ErrorReply(code::kWrongCredentials, "wrong account or token");
  }
  sign_in_throttle_.Succeeded(accid, peer->Address());

  // A second sign-in of the same account from the same kind of client ends
  // the first one; clients of other kinds stay signed in beside it.
  const int client_type = GetInt(req, "client_type", kClientTypeWindows);
  // Must come before the session is overwritten, since RemoveClient finds the old place by the old
  // account and type. It may also erase the account's entry in devices_, so the lookup follows it.
  if (peer->session.kind == PeerSession::Kind::kClient) RemoveClient(peer);
  auto account = devices_.find(accid);
  if (account != devices_.end()) {
    auto same = account->second.find(client_type);
    if (same != account->second.end() && same->second != peer) {
      // Removes the older link from devices_, perhaps with the account's whole entry, so neither
      // iterator may be used after this call.
      KickOut(same->second, client_type, 1);
    }
  }
  peer->session.kind = PeerSession::Kind::kClient;
  peer->session.accid = accid;
  peer->session.client_type = client_type;
  peer->session.token_hash = token_hash;
  // Reads account and type from the session, so all its fields have to be set by now.
  AddClient(peer);
  LogLine("signed in: " + accid);
  // Run after the reply, so whatever these two send on sign-in arrives when the client already
  // knows that it is signed in.
  after_reply_.push_back([this, peer] {
    user_ops_.OnSignedIn(peer);
    talk_ops_.OnSignedIn(peer);
  });

  Json::Value reply = Ok();
  reply["other_clients_pres"] = Json::Value(Json::arrayValue);
  // The new link is in the table already and is skipped, so the list names just the account's
  // other devices.
  for (Peer* other : ClientsOf(accid)) {
    if (other != peer) reply["other_clients_pres"].append(DeviceJson(other));
  }
  return reply;
}

void Hub::AddClient(Peer* peer) {
  devices_[peer->session.accid][peer->session.client_type] = peer;
  // The latest sign-in becomes the primary client, the one that the lookups given to the operation
  // classes return.
  clients_[peer->session.accid] = peer;
  signed_in_at_[peer] = NowMs();
  // Comes last because DeviceJson reads the sign-in time stored just above.
  NotifyOtherDevices(peer, true);
}

void Hub::RemoveClient(Peer* peer) {
  // Done before the lookups, so the link's calls end even when its place has already been taken by
  // another link.
  RunGuarded("ending the calls of a link", [&] { vchat_ops_.OnClientGone(peer); });
  const std::string accid = peer->session.accid;
  auto account = devices_.find(accid);
  if (account == devices_.end()) return;
  auto device = account->second.find(peer->session.client_type);
  // When a newer link holds this account and type, its entry is left alone; only the link that is
  // really registered gets removed.
  if (device == account->second.end() || device->second != peer) return;
  // Sent before the erasures below, so the event can still carry the sign-in time.
  NotifyOtherDevices(peer, false);
  account->second.erase(device);
  signed_in_at_.erase(peer);
  auto primary = clients_.find(accid);
  Peer* successor = nullptr;
  if (account->second.empty()) {
    devices_.erase(account);
    if (primary != clients_.end()) clients_.erase(primary);
  } else {
    // One of the remaining devices takes over. It becomes the primary client only if the leaving
    // link was that; otherwise the primary stays as it is.
    successor = account->second.begin()->second;
    if (primary != clients_.end() && primary->second == peer) primary->second = successor;
  }
  // The successor is null when this was the account's last device.
  RunGuarded("handing over what waited for " + accid, [&] { talk_ops_.OnClientGone(peer, successor); });
}

std::vector<Peer*> Hub::ClientsOf(const std::string& accid) const {
  // A copy, so a caller can remove clients from the tables without disturbing its own loop.
  std::vector<Peer*> out;
  auto account = devices_.find(accid);
  if (account == devices_.end()) return out;
  for (const auto& [type, peer] : account->second) out.push_back(peer);
  return out;
}

Json::Value Hub::DeviceJson(const Peer* peer) const {
  Json::Value v(Json::objectValue);
  v["app_account"] = peer->session.accid;
  v["client_type"] = peer->session.client_type;
  v["client_os"] = "";
  v["mac"] = "";
  // One client per type, so the type names the device.
  v["device_id"] = peer->session.accid + "-" + std::to_string(peer->session.client_type);
  // A link without a recorded sign-in reports 0.
  auto at = signed_in_at_.find(peer);
  v["login_time"] = Json::Int64(at == signed_in_at_.end() ? 0 : at->second);
  return v;
}

// Tells the account's other clients that one of its devices came (2) or went (3).
void Hub::NotifyOtherDevices(const Peer* peer, bool online) {
  Json::Value ev = Event(ev::kMultispot);
  ev["multi_spot_notiy_type"] = online ? 2 : 3;
  ev["other_clients_pres"].append(DeviceJson(peer));
  const auto frame = Encode(ev);
  for (Peer* other : ClientsOf(peer->session.accid)) {
    if (other != peer) other->Send(frame);
  }
}

// client_type is the kind of client behind the kick-out: the newcomer's in Login, the asking
// device's in KickOtherClient, and the link's own when the account is revoked. reason_code is 1
// for a new sign-in of the same kind and 2 in the other two cases.
void Hub::KickOut(Peer* peer, int client_type, int reason_code) {
  // First of all steps, because RemoveClient needs the session that is cleared below. With the
  // session cleared, OnClosed later does not remove the client a second time.
  RemoveClient(peer);
  Json::Value ev = Event(ev::kKickout);
  ev["client_type"] = client_type;
  ev["reason_code"] = reason_code;
  peer->Send(Encode(ev));
  peer->session = PeerSession();
  peer->Close();
}

Json::Value Hub::Logout(Peer* peer) {
  // The token ends with the sign-out: a copy of it signs nobody in again.
  store_->DeleteToken(peer->session.token_hash);
  rts_ops_.OnPeerGone(peer);
  RemoveClient(peer);
  LogLine("signed out: " + peer->session.accid);
  // The link itself stays open and can be used to sign in again.
  peer->session = PeerSession();
  return Ok();
}

// Only the caller's own account's other devices can be signed out; ids of
// other accounts' devices, or of the caller itself, are ignored.
Json::Value Hub::KickOtherClient(Peer* peer, const Json::Value& req) {
  const Json::Value& ids = req["device_ids"];
  if (!ids.isArray() || ids.size() > 16) return ErrorReply(code::kBadRequest, "device_ids must be a short list");
  Json::Value kicked(Json::arrayValue);
  for (const Json::Value& id : ids) {
    if (!id.isString()) continue;
    for (Peer* other : ClientsOf(peer->session.accid)) {
      // The text sent by the client is only compared with the ids of the account's own links. One
      // that matches none of them is passed over, and the reply lists those that were really
      // signed out.
      if (other == peer || DeviceJson(other)["device_id"].asString() != id.asString()) continue;
      // Read now, because KickOut clears the session and the log line below still needs the type.
      const int client_type = other->session.client_type;
      KickOut(other, peer->session.client_type, 2);  // signed out by another device of the account
      LogLine("kicked device " + peer->session.accid + "-" + std::to_string(client_type) + " by its account");
      kicked.append(id.asString());
      // An account has one client per type, so no second link can match the same id.
      break;
    }
  }
  Json::Value reply = Ok();
  reply["device_ids"] = kicked;
  return reply;
}

Json::Value Hub::RequestEnter(Peer* peer, const Json::Value& req) {
  int64_t room_id = 0;
  if (!GetInt64Flexible(req, "room_id", &room_id) || room_id <= 0) return ErrorReply(code::kBadRequest, "room id");
  const auto room = store_->FindRoom(room_id);
  if (!room) return ErrorReply(code::kNotFound, "no such room");
  if (!room->valid) return ErrorReply(code::kRoomClosed, "room closed");
  const std::string& accid = peer->session.accid;
  if (store_->IsBlacklisted(room_id, accid)) return ErrorReply(code::kForbidden, "blacklisted");
  // A lesson's room is for the lesson's teacher and students only.
  if (!room->lesson_id.empty() && room->creator != accid && store_->LessonRole(room->lesson_id, accid).empty()) {
    return ErrorReply(code::kForbidden, "not a member of this lesson");
  }

  const std::string ticket = NewSecret();
  // The store gets only the hash; the ticket itself goes to the client. Enter hashes what it is
  // given and looks for that.
  store_->AddTicket(Sha256Hex(ticket), EntryTicket{accid, room_id, NowMs() + kTicketLifetimeMs});
  Json::Value entry(Json::objectValue);
  entry["room_id"] = Json::Int64(room_id);
  entry["link"] = config_.link_address;
  entry["ticket"] = ticket;
  Json::Value reply = Ok();
  // Passed as a JSON text within the reply. The client hands it back unread, and Enter parses it
  // again.
  reply["entry"] = ToCompactJson(entry);
  return reply;
}

// ---- Room link -------------------------------------------------------------

Json::Value Hub::Enter(Peer* peer, const Json::Value& req) {
  Json::Value entry;
  if (!ParseJson(GetString(req, "entry"), &entry) || !entry.isObject()) {
    return ErrorReply(code::kBadRequest, "entry data is not readable");
  }
  int64_t room_id = 0;
  GetInt64Flexible(req, "room_id", &room_id);
  const std::string ticket = GetString(entry, "ticket");
  if (ticket.empty() || room_id <= 0) return ErrorReply(code::kBadRequest, "entry data is incomplete");
  const auto found = store_->FindTicket(Sha256Hex(ticket));
  // The request and the ticket both name the room and must agree: a ticket for room 5 does not
  // open room 6. An expiry equal to the present moment already counts as expired.
  if (!found || found->room_id != room_id || found->expires_ms <= NowMs()) {
    // The library asks for fresh entry data and tries again.
    return ErrorReply(code::kEntryRetry, "entry data expired or unknown");
  }
  // Room and blacklist are checked again although RequestEnter did so, because up to 24 hours may
  // lie between the two and either may have changed.
  const auto room = store_->FindRoom(room_id);
  if (!room) return ErrorReply(code::kNotFound, "no such room");
  if (!room->valid) return ErrorReply(code::kRoomClosed, "room closed");
  const std::string& accid = found->accid;
  if (store_->IsBlacklisted(room_id, accid)) return ErrorReply(code::kForbidden, "blacklisted");

  OnlineMembers& members = rooms_[room_id];
  auto existing = members.find(accid);
  if (existing != members.end()) {
    // The same account entering again ends its earlier stay.
    Peer* old = existing->second.peer;
    members.erase(existing);
    // Clears the old link's session, so its closing later finds no stay to end and announces no
    // departure.
    EndStay(old, exit_reason::kEnteredElsewhere);
  }

  const Json::Value& info = ObjectAt(req, "enter_info");
  const std::string oversized =
      limits::FirstOversized(info, {{"nick", limits::kNick}, {"avatar", limits::kUrl}, {"ext", limits::kExt}});
  if (!oversized.empty()) return ErrorReply(code::kBadRequest, limits::TooLongReason(oversized));
  const auto account = store_->FindAccount(accid);
  OnlineMember member;
  member.peer = peer;
  member.nick = GetString(info, "nick", account ? account->nick : accid);
  // Catches a nick sent as an empty text, which the default above does not replace. The order is
  // the member's own nick, the account's, then the account id.
  if (member.nick.empty()) member.nick = account ? account->nick : accid;
  // Without one of its own for the room, a member shows its card's head image.
  member.avatar = GetString(info, "avatar");
  if (member.avatar.empty()) member.avatar = user_ops_.IconOf(accid);
  member.ext = GetString(info, "ext");
  member.enter_time = NowMs();
  // Entered in the table before the reply is built and before the notice goes out, so the newcomer
  // counts as online in the first and receives the second.
  members[accid] = member;
  peer->session.kind = PeerSession::Kind::kRoomMember;
  peer->session.accid = accid;
  peer->session.room_id = room_id;
  LogLine("entered room " + std::to_string(room_id) + ": " + accid);

  Json::Value reply = Ok();
  reply["room_info"] = RoomJson(*room);
  reply["my_info"] = MemberJson(*room, accid, &members[accid]);
  // The entry notice follows the reply, so the member knows the room before
  // it hears about itself.
  const Room entered = *room;
  // The room is captured as a copy, because the task runs when the lookup result it came from is
  // gone.
  after_reply_.push_back([this, entered, accid] { Notify(entered, notice::kMemberEntered, accid, {accid}, ""); });
  return reply;
}

Json::Value Hub::Exit(Peer* peer) {
  // The stay ends even when its notice cannot be stored.
  RunGuarded("leaving a room", [&] { RemoveFromRoom(peer, true); });
  // Without this reset the link would still count as a room member and could not enter a room
  // again.
  peer->session = PeerSession();
  return Ok();
}

Json::Value Hub::Send(Peer* peer, const Json::Value& req) {
  const int64_t room_id = peer->session.room_id;
  const std::string& accid = peer->session.accid;
  const Json::Value& msg = ObjectAt(req, "msg");
  if (!msg.isMember("msg_type") || !msg["msg_type"].isIntegral()) return ErrorReply(code::kBadRequest, "msg_type");
  const std::string attach = GetString(msg, "msg_attach");
  const std::string client_msg_id = GetString(msg, "client_msg_id");
  if (attach.size() > kMaxAttachBytes) return ErrorReply(code::kBadRequest, "attachment too large");
  if (client_msg_id.empty() || client_msg_id.size() > kMaxIdBytes) return ErrorReply(code::kBadRequest, "client_msg_id");
  const std::string oversized =
      limits::FirstOversized(msg, {{"ext", limits::kExt}, {"anti_spam_content", limits::kAntiSpam}});
  if (!oversized.empty()) return ErrorReply(code::kBadRequest, limits::TooLongReason(oversized));

  // Read from the store for each message, so a closure or mute that came after entering applies at
  // once.
  const auto room = store_->FindRoom(room_id);
  if (!room || !room->valid) return ErrorReply(code::kRoomClosed, "room closed");
  // Type 0 is an ordinary member, so the creator and managers may go on writing in a muted room.
  // The personal mute checked next holds for them as well.
  if (room->mute_all == 1 && MemberType(*room, accid) == 0) return ErrorReply(code::kRoomMuted, "room muted");
  if (IsMemberMuted(room_id, accid)) return ErrorReply(code::kMemberMuted, "muted in this room");

  const auto online = rooms_.find(room_id);
  // The session alone is not enough: the table must name this very link as the account's present
  // stay.
  if (online == rooms_.end() || !online->second.count(accid) || online->second.at(accid).peer != peer) {
    return ErrorReply(code::kNotLoggedIn, "enter the room first");
  }
  const OnlineMember& me = online->second.at(accid);
  Json::Value stored(Json::objectValue);
  stored["room_id"] = Json::Int64(room_id);
  // The sender's id, nick, avatar and extension come from the session and the member entry and
  // never from the request, so a client cannot write under another name.
  stored["from_id"] = accid;
  stored["from_nick"] = me.nick;
  stored["from_avator"] = me.avatar;
  stored["from_ext"] = me.ext;
  stored["from_client_type"] = kClientTypeWindows;
  stored["time"] = Json::Int64(NextMessageTime(room_id));
  stored["msg_type"] = GetInt(msg, "msg_type");
  stored["msg_attach"] = attach;
  stored["client_msg_id"] = client_msg_id;
  stored["resend_flag"] = GetInt(msg, "resend_flag");
  stored["ext"] = GetString(msg, "ext");
  stored["anti_spam_enable"] = GetInt(msg, "anti_spam_enable");
  stored["anti_spam_content"] = GetString(msg, "anti_spam_content");
  // Stored before it is broadcast: if storing throws, the sender gets an error and nobody has seen
  // the message.
  store_->AddMessage(room_id, stored["time"].asInt64(), ToCompactJson(stored));

  Json::Value ev = Event(ev::kChatroomMsg);
  ev["room_id"] = Json::Int64(room_id);
  ev["msg"] = stored;
  // The sender is left out because the reply brings it the same message, with the time given by
  // the hub.
  Broadcast(room_id, ev, peer);

  Json::Value reply = Ok();
  reply["msg"] = stored;
  return reply;
}

Json::Value Hub::Members(Peer* peer, const Json::Value& req) {
  const int64_t room_id = peer->session.room_id;
  const auto room = store_->FindRoom(room_id);
  if (!room) return ErrorReply(code::kNotFound, "no such room");
  const int type = GetInt(req, "type");
  const int64_t offset = std::max<int64_t>(0, GetInt64(req, "offset"));
  int limit = GetInt(req, "limit");
  // A missing, negative or too large limit becomes the largest page.
  if (limit <= 0 || limit > kMaxMemberPage) limit = kMaxMemberPage;

  const OnlineMembers& online = rooms_[room_id];
  // Type 0: the fixed members (creator and managers), online or not.
  // Type 1: the other members who are online now, in order of entry.
  std::vector<std::string> ids;
  if (type == 0) {
    // The creator leads the list and is skipped among the managers below, so an account holding
    // both roles appears once.
    if (!room->creator.empty()) ids.push_back(room->creator);
    for (const auto& m : store_->Managers(room_id)) {
      if (m != room->creator) ids.push_back(m);
    }
  } else {
    std::vector<std::pair<int64_t, std::string>> guests;
    for (const auto& [accid, m] : online) {
      if (MemberType(*room, accid) == 0) guests.emplace_back(m.enter_time, accid);
    }
    // Sorts by time of entry, and by account id where two entered in the same millisecond, so
    // pages keep a fixed order.
    std::sort(guests.begin(), guests.end());
    for (const auto& g : guests) ids.push_back(g.second);
  }
  Json::Value list(Json::arrayValue);
  // The start is held to the length of the list, so an offset past its end gives an empty page.
  // With 5 ids, offset 3 and limit 10, entries 3 and 4 are returned.
  for (size_t i = static_cast<size_t>(std::min<int64_t>(offset, ids.size())); i < ids.size() && int(list.size()) < limit; ++i) {
    auto it = online.find(ids[i]);
    list.append(MemberJson(*room, ids[i], it == online.end() ? nullptr : &it->second));
  }
  Json::Value reply = Ok();
  reply["members"] = list;
  return reply;
}

Json::Value Hub::History(Peer* peer, const Json::Value& req) {
  const int64_t start = std::max<int64_t>(0, GetInt64(req, "start"));
  int limit = GetInt(req, "limit");
  if (limit <= 0 || limit > kMaxHistoryPage) limit = kMaxHistoryPage;
  Json::Value list(Json::arrayValue);
  // Counts the stored texts against kPageBytes. With 1.9 MiB collected, a message of 0.2 MiB ends
  // the page. The first message is taken whatever its size, as an empty page would leave the
  // client nowhere to go on from.
  size_t page_bytes = 0;
  for (const auto& text : store_->History(peer->session.room_id, start, limit, GetBool(req, "reverse"))) {
    // A page of long messages ends early; the time of its last one asks for the next.
    if (!list.empty() && page_bytes + text.size() > limits::kPageBytes) break;
    Json::Value msg;
    // A text that cannot be parsed is left out and adds nothing to the page's size.
    if (ParseJson(text, &msg)) {
      list.append(msg);
      page_bytes += text.size();
    }
  }
  Json::Value reply = Ok();
  reply["msgs"] = list;
  return reply;
}

Json::Value Hub::Kick(Peer* peer, const Json::Value& req) {
  const int64_t room_id = peer->session.room_id;
  const std::string& me = peer->session.accid;
  const std::string target = GetString(req, "account");
  if (target.empty() || target.size() > kMaxIdBytes) return ErrorReply(code::kBadRequest, "account");
  if (!limits::FirstOversized(req, {{"notify_ext", limits::kExt}}).empty()) {
    return ErrorReply(code::kBadRequest, limits::TooLongReason("notify_ext"));
  }
  const auto room = store_->FindRoom(room_id);
  if (!room) return ErrorReply(code::kNotFound, "no such room");
  // Types are 1 for the creator, 2 for a manager and 0 for all others; the rule below compares
  // them.
  const int my_type = MemberType(*room, me);
  const int target_type = MemberType(*room, target);
  // Only the creator and managers kick; nobody kicks the creator or
  // themselves, and managers do not kick each other.
  if (my_type == 0 || target == me || target_type == 1 || (my_type == 2 && target_type == 2)) {
    return ErrorReply(code::kForbidden, "not allowed to kick this member");
  }
  OnlineMembers& members = rooms_[room_id];
  auto it = members.find(target);
  if (it == members.end()) return ErrorReply(code::kNotFound, "member not in the room");
  Peer* target_peer = it->second.peer;
  // Kept before the erase: Notify looks nicks up among the members present and would fall back to
  // the account's nick. The extra data built below puts this one in its place.
  const std::string target_nick = it->second.nick;
  // Erased before the notice, so the kicked member gets the exit event and not the notice as well.
  members.erase(it);
  EndStay(target_peer, exit_reason::kKicked);
  LogLine("kicked from room " + std::to_string(room_id) + ": " + target + " by " + me);
  Json::Value extra(Json::objectValue);
  extra["tarNick"] = Json::Value(Json::arrayValue);
  extra["tarNick"].append(target_nick);
  Notify(*room, notice::kMemberKicked, me, {target}, GetString(req, "notify_ext"), extra);
  return Ok();
}

Json::Value Hub::UpdateInfo(Peer* peer, const Json::Value& req) {
  const int64_t room_id = peer->session.room_id;
  const std::string& me = peer->session.accid;
  auto room = store_->FindRoom(room_id);
  if (!room) return ErrorReply(code::kNotFound, "no such room");
  if (MemberType(*room, me) == 0) return ErrorReply(code::kForbidden, "only the creator or a manager may do this");
  const Json::Value& info = ObjectAt(req, "info");
  std::string oversized = limits::FirstOversized(info, {{"name", limits::kRoomName},
                                                        {"announcement", limits::kAnnouncement},
                                                        {"broadcast_url", limits::kUrl},
                                                        {"ext", limits::kExt}});
  if (oversized.empty()) oversized = limits::FirstOversized(req, {{"notify_ext", limits::kExt}});
  if (!oversized.empty()) return ErrorReply(code::kBadRequest, limits::TooLongReason(oversized));
  // Remembered so that the mute notice goes out only when the setting really changes.
  const int old_mute = room->mute_all;
  // A member absent from info keeps its stored value, which is passed as the default here and in
  // the next lines.
  room->name = GetString(info, "name", room->name);
  room->announcement = GetString(info, "announcement", room->announcement);
  room->broadcast_url = GetString(info, "broadcast_url", room->broadcast_url);
  room->ext = GetString(info, "ext", room->ext);
  // Only 1 mutes the room; another number lifts the mute, and leaving the member out keeps the
  // setting.
  if (info.isMember("mute_all")) room->mute_all = GetInt(info, "mute_all") == 1 ? 1 : 0;
  store_->SaveRoom(*room);
  // Does not depend on need_notify, so a request that changes the mute and also asks for a notice
  // produces two.
  if (room->mute_all != old_mute) {
    Notify(*room, room->mute_all ? notice::kRoomMuted : notice::kRoomUnmuted, me, {}, "");
  }
  if (GetBool(req, "need_notify")) Notify(*room, notice::kRoomInfoUpdated, me, {}, GetString(req, "notify_ext"));
  return Ok();
}

// ---- Rooms -----------------------------------------------------------------

bool Hub::IsMemberMuted(int64_t room_id, const std::string& accid, bool* temporary, int64_t* rest_s) {
  const MemberMute mute = store_->FindMute(room_id, accid);
  // A lasting mute decides first and leaves both outputs untouched, even if a timed one is running
  // too. Callers therefore set them to false and 0 beforehand.
  if (mute.lasting) return true;
  const int64_t now = NowMs();
  if (mute.temp_until_ms <= now) return false;
  if (temporary) *temporary = true;
  // Rounded up to whole seconds: 1500 ms left give 2, and 1 ms gives 1, so a mute still in force
  // never shows 0 seconds.
  if (rest_s) *rest_s = (mute.temp_until_ms - now + 999) / 1000;
  return true;
}

Json::Value Hub::SetMemberState(int64_t room_id, const std::string& operator_id, const std::string& target,
                                const std::string& kind, bool value, int64_t seconds) {
  auto room = store_->FindRoom(room_id);
  if (!room || !room->valid) return ErrorReply(code::kNotFound, "no such room");
  const int operator_type = MemberType(*room, operator_id);
  if (operator_type == 0) return ErrorReply(code::kForbidden, "only the creator or a manager may do this");
  // The creator's state cannot be changed, not even by the creator, nor can operators change their
  // own. The target need not be online, but its account must exist.
  if (target == room->creator || target == operator_id || !store_->FindAccount(target)) {
    return ErrorReply(code::kForbidden, "not a member this operator may change");
  }
  // Managers do not change each other; only the creator names managers.
  if (operator_type == 2 && (kind == "manager" || MemberType(*room, target) == 2)) {
    return ErrorReply(code::kForbidden, "only the creator may do this");
  }
  constexpr int64_t kMaxMuteSeconds = 30LL * 24 * 3600;
  if (kind == "manager") {
    store_->SetMemberRole(room_id, target, value ? RoomRole::kManager : RoomRole::kNone);
    Notify(*room, value ? notice::kManagerNamed : notice::kManagerRemoved, operator_id, {target}, "");
  } else if (kind == "mute") {
    store_->SetLastingMute(room_id, target, value);
    Notify(*room, value ? notice::kMemberMuted : notice::kMemberUnmuted, operator_id, {target}, "");
  } else if (kind == "temp_mute" && seconds >= 0 && seconds <= kMaxMuteSeconds) {
    // For a timed mute the length decides and the passed value is ignored. It is set here so that
    // the log line at the end says on or off correctly.
    value = seconds > 0;
    Json::Value extra(Json::objectValue);
    if (seconds > 0) {
      // Stored as a moment and not as a length: 600 seconds become the present time plus 600000
      // ms, and IsMemberMuted compares it with the clock.
      store_->SetTempMuteUntil(room_id, target, NowMs() + seconds * 1000);
      extra["muteDuration"] = Json::Int64(seconds);
      Notify(*room, notice::kMemberTempMuted, operator_id, {target}, "", extra);
    } else {
      // Ended early: the notice tells how long it still had to run.
      bool temporary = false;
      int64_t rest_s = 0;
      // Asked before the mute is cleared, as the remaining time is gone afterwards. Under a
      // lasting mute the flag stays false and the notice carries 0.
      IsMemberMuted(room_id, target, &temporary, &rest_s);
      store_->SetTempMuteUntil(room_id, target, 0);
      extra["muteDuration"] = Json::Int64(temporary ? rest_s : 0);
      Notify(*room, notice::kMemberTempUnmuted, operator_id, {target}, "", extra);
    }
  } else {
    // Reached for an unknown kind and also for a timed mute of negative length or of more than 30
    // days.
    return ErrorReply(code::kBadRequest, "unknown member change");
  }
  LogLine("room " + std::to_string(room_id) + ": " + kind + (value ? " on " : " off ") + target + " by " + operator_id);
  return Ok();
}

void Hub::SetLinkCut(const std::string& accid, bool cut) {
  if (!cut) {
    cut_accounts_.erase(accid);
    return;
  }
  // Stays in force until it is lifted: IsCut closes new sign-ins and room entries of the account
  // as well.
  cut_accounts_.insert(accid);
  LogLine("test: links of " + accid + " cut");
  // Gathered first and closed afterwards, since a closing link may lead to OnClosed, which erases
  // from live_ and would break a loop over it.
  std::vector<Peer*> links;
  for (const auto& [peer, generation] : live_) {
    if (peer->session.accid == accid) links.push_back(const_cast<Peer*>(peer));
  }
  for (Peer* peer : links) peer->Close();
}

bool Hub::RevokeAccount(const std::string& accid) {
  if (!store_->FindAccount(accid)) return false;
  // The store comes first and the links second, so a client that connects again right after being
  // closed already meets the revoked state.
  store_->RevokeAccount(accid);
  CloseLinksOf(accid);
  return true;
}

// A client link hears that it was signed out (kick-out, as by another
// device) and a room member that it was removed; then both links close.
void Hub::CloseLinksOf(const std::string& accid) {
  // Client and room links of the account are both gathered, and before any is closed, because
  // closing may change live_.
  std::vector<Peer*> links;
  for (const auto& [peer, generation] : live_) {
    if (peer->session.accid == accid) links.push_back(const_cast<Peer*>(peer));
  }
  for (Peer* peer : links) {
    if (peer->session.kind == PeerSession::Kind::kClient) {
      KickOut(peer, peer->session.client_type, 2);
    } else if (peer->session.kind == PeerSession::Kind::kRoomMember) {
      // Has to precede EndStay, which clears the session that this step reads. The others in the
      // room hear of the departure, and the member itself gets the exit event.
      RunGuarded("removing a revoked member", [&] { RemoveFromRoom(peer, true); });
      EndStay(peer, exit_reason::kKicked);
    }
  }
  if (!links.empty()) LogLine("revoked: " + accid + ", " + std::to_string(links.size()) + " link(s) closed");
}

void Hub::SetFailure(const std::string& accid, const std::string& op, int code) {
  // Code 0 is no failure to imitate but the way to take an earlier one back.
  if (code == 0) {
    failures_.erase({accid, op});
    return;
  }
  failures_[{accid, op}] = code;
  LogLine("test: " + op + " of " + accid + " fails with " + std::to_string(code));
}

bool Hub::IsCut(const std::string& caller, const std::string& op, const Json::Value& req) const {
  if (cut_accounts_.count(caller)) return true;
  // A link that has not signed in carries no account yet, so the one named in the request is
  // checked.
  if (op == op::kLogin) return cut_accounts_.count(GetString(req, "accid")) > 0;
  if (op != op::kChatroomEnter) return false;
  // A room link names its account only through its entry ticket.
  Json::Value entry;
  if (!ParseJson(GetString(req, "entry"), &entry) || !entry.isObject()) return false;
  // The ticket is only looked up, not used up. An unknown one is not treated as cut and gets its
  // refusal from Enter.
  const auto found = store_->FindTicket(Sha256Hex(GetString(entry, "ticket")));
  return found && cut_accounts_.count(found->accid) > 0;
}

void Hub::CloseRoom(int64_t room_id) {
  auto room = store_->FindRoom(room_id);
  if (!room) return;
  // Saved as closed before anyone is sent away, so a member who tries to return at once is
  // refused.
  room->valid = false;
  store_->SaveRoom(*room);
  // The class's audio/video room and its board go by the room id written as text. Each is ended
  // under its own guard, so an error in one does not keep the members from being sent out.
  RunGuarded("ending the class's audio/video room", [&] { vchat_ops_.EndRoom(std::to_string(room_id)); });
  RunGuarded("ending the class's board", [&] { rts_ops_.EndConference(std::to_string(room_id)); });
  auto it = rooms_.find(room_id);
  if (it == rooms_.end()) return;
  // Moved out and erased before the links close, so the loop runs over a list nobody else changes.
  // Members get an exit event each, and no leaving notices are stored.
  OnlineMembers members = std::move(it->second);
  rooms_.erase(it);
  for (auto& [accid, m] : members) EndStay(m.peer, exit_reason::kRoomClosed);
  LogLine("room closed: " + std::to_string(room_id));
}

void Hub::ReopenRoom(int64_t room_id) {
  auto room = store_->FindRoom(room_id);
  if (room && !room->valid) {
    // Only allows entry again; members sent out at closing have to come back by themselves.
    room->valid = true;
    store_->SaveRoom(*room);
  }
}

size_t Hub::OnlineCount(int64_t room_id) const {
  auto it = rooms_.find(room_id);
  return it == rooms_.end() ? 0 : it->second.size();
}

bool Hub::IsInRoom(int64_t room_id, const std::string& accid) const {
  auto it = rooms_.find(room_id);
  return it != rooms_.end() && it->second.count(accid) > 0;
}

int Hub::MemberType(const Room& room, const std::string& accid) {
  // Tested first, so the creator stays type 1 even with a manager's role stored. Every permission
  // check in the rooms rests on these numbers.
  if (accid == room.creator) return 1;
  return store_->MemberRole(room.id, accid) == RoomRole::kManager ? 2 : 0;
}

Json::Value Hub::RoomJson(const Room& room) const {
  Json::Value v(Json::objectValue);
  v["id"] = Json::Int64(room.id);
  v["name"] = room.name;
  v["announcement"] = room.announcement;
  v["broadcast_url"] = room.broadcast_url;
  v["creator_id"] = room.creator;
  v["valid_flag"] = room.valid ? 1 : 0;
  v["ext"] = room.ext;
  v["online_count"] = Json::UInt(OnlineCount(room.id));
  v["mute_all"] = room.mute_all;
  return v;
}

Json::Value Hub::MemberJson(const Room& room, const std::string& accid, const OnlineMember* online) {
  const int type = MemberType(room, accid);
  Json::Value v(Json::objectValue);
  v["room_id"] = Json::Int64(room.id);
  v["account_id"] = accid;
  v["type"] = type;
  v["level"] = 0;
  if (online) {
    v["nick"] = online->nick;
    v["avatar"] = online->avatar;
    v["ext"] = online->ext;
  } else {
    // Someone not in the room is described from the account, or by the bare id when there is none.
    const auto account = store_->FindAccount(accid);
    v["nick"] = account ? account->nick : accid;
    v["avatar"] = user_ops_.IconOf(accid);
    v["ext"] = "";
  }
  v["online_state"] = online ? 1 : 0;
  v["guest_flag"] = type == 0 ? 1 : 0;  // the creator and managers are fixed members
  v["enter_timetag"] = Json::Int64(online ? online->enter_time : 0);
  v["is_blacklist"] = store_->IsBlacklisted(room.id, accid) ? 1 : 0;
  bool temporary = false;
  int64_t rest_s = 0;
  const bool muted = IsMemberMuted(room.id, accid, &temporary, &rest_s);
  // Tells of a lasting mute only; a timed one shows in temp_mute with its remaining seconds.
  v["is_muted"] = muted && !temporary ? 1 : 0;
  v["valid"] = 1;
  v["update_timetag"] = Json::Int64(online ? online->enter_time : 0);
  v["temp_mute"] = temporary ? 1 : 0;
  v["temp_mute_rest_duration"] = Json::Int64(rest_s);
  return v;
}

int64_t Hub::NextMessageTime(int64_t room_id) {
  auto it = last_message_time_.find(room_id);
  if (it == last_message_time_.end()) {
    // The first message since the hub started continues from the last stored time, so new ones
    // sort behind the old even if the clock was set back.
    it = last_message_time_.emplace(room_id, store_->LastMessageTime(room_id)).first;
  }
  // Unique, rising times per room keep history pages exact.
  it->second = std::max(NowMs(), it->second + 1);
  // Example: after an older message, three within millisecond 1000 get 1000, 1001 and 1002. If the
  // clock then falls back to 900, the next one gets 1003.
  return it->second;
}

// Prefers the nick used in the room, which exists only while the member is present, then the
// account's, then the id.
std::string Hub::NickOf(int64_t room_id, const std::string& accid) {
  auto room = rooms_.find(room_id);
  if (room != rooms_.end()) {
    auto m = room->second.find(accid);
    if (m != room->second.end()) return m->second.nick;
  }
  const auto account = store_->FindAccount(accid);
  return account ? account->nick : accid;
}

// Builds a notice as a chat message of type 5 with the notification as JSON text in its
// attachment, then stores and broadcasts it. Notices therefore take part in the room's rising
// times and appear in its history like messages.
void Hub::Notify(const Room& room, int id, const std::string& operator_id, const std::vector<std::string>& targets,
                 const std::string& ext, const Json::Value& extra) {
  Json::Value data(Json::objectValue);
  data["ext"] = ext;
  data["operator"] = operator_id;
  data["opeNick"] = NickOf(room.id, operator_id);
  data["target"] = Json::Value(Json::arrayValue);
  data["tarNick"] = Json::Value(Json::arrayValue);
  for (const auto& t : targets) {
    data["target"].append(t);
    data["tarNick"].append(NickOf(room.id, t));
  }
  if (extra.isObject()) {
    // Written last so that it can replace what was filled in above, as callers do with the nick of
    // someone who has just left.
    for (const auto& key : extra.getMemberNames()) data[key] = extra[key];
  }
  Json::Value notification(Json::objectValue);
  notification["id"] = id;
  notification["data"] = data;

  Json::Value msg(Json::objectValue);
  msg["room_id"] = Json::Int64(room.id);
  msg["from_id"] = operator_id;
  msg["from_nick"] = data["opeNick"];
  msg["from_avator"] = "";
  msg["from_ext"] = "";
  msg["from_client_type"] = 0;
  msg["time"] = Json::Int64(NextMessageTime(room.id));
  msg["msg_type"] = 5;
  msg["msg_attach"] = ToCompactJson(notification);
  // Joins room, counter and time: the twelfth notice, in room 5 at time 1000, becomes
  // "notice-5-12-1000". The time keeps ids apart if the counter ever starts anew.
  msg["client_msg_id"] = "notice-" + std::to_string(room.id) + "-" + std::to_string(++next_notice_id_) + "-" +
                         std::to_string(msg["time"].asInt64());
  msg["resend_flag"] = 0;
  msg["ext"] = "";
  msg["anti_spam_enable"] = 0;
  msg["anti_spam_content"] = "";
  // If this throws, nothing is broadcast. Callers that must finish regardless, such as OnClosed
  // and Exit, run under RunGuarded.
  store_->AddMessage(room.id, msg["time"].asInt64(), ToCompactJson(msg));

  Json::Value ev = Event(ev::kChatroomNotification);
  ev["room_id"] = Json::Int64(room.id);
  ev["msg"] = msg;
  // Nobody is left out here, so an operator who is in the room receives the notice too.
  Broadcast(room.id, ev);
}

void Hub::Broadcast(int64_t room_id, const Json::Value& event, Peer* except) {
  auto it = rooms_.find(room_id);
  if (it == rooms_.end()) return;
  const auto frame = Encode(event);  // encoded once for every member
  for (auto& [accid, m] : it->second) {
    // Runs over the room's own table, so nothing called in this loop may add or remove members.
    if (m.peer != except) m.peer->Send(frame);
  }
}

void Hub::RemoveFromRoom(Peer* peer, bool announce) {
  const int64_t room_id = peer->session.room_id;
  const std::string accid = peer->session.accid;
  auto it = rooms_.find(room_id);
  if (it == rooms_.end()) return;
  auto m = it->second.find(accid);
  if (m == it->second.end() || m->second.peer != peer) return;  // already replaced or removed
  // Copied before the erase, because the notice needs the nick used in the room and can no longer
  // look it up.
  const std::string nick = m->second.nick;
  // Comes before the notice, so the link that leaves is not sent the news of its own departure.
  it->second.erase(m);
  LogLine("left room " + std::to_string(room_id) + ": " + accid);
  if (announce) {
    // A room that is gone from the store gets no notice, yet the member has been removed all the
    // same.
    if (auto room = store_->FindRoom(room_id)) {
      Json::Value extra(Json::objectValue);
      extra["tarNick"] = Json::Value(Json::arrayValue);
      extra["tarNick"].append(nick);
      Notify(*room, notice::kMemberLeft, accid, {accid}, "", extra);
    }
  }
}

// Does not touch rooms_: the caller takes the member out first, or the table would keep a pointer
// to a link that is closing. The event is built before the reset, as it needs the room id from the
// session, and sent before Close.
void Hub::EndStay(Peer* peer, int reason) {
  Json::Value ev = Event(ev::kChatroomExit);
  ev["room_id"] = Json::Int64(peer->session.room_id);
  ev["reason"] = reason;
  peer->Send(Encode(ev));
  peer->session = PeerSession();
  peer->Close();
}

}  // namespace localcloud
