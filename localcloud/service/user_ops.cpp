/*
 * Answers signed-in users' requests about name cards, black and mute lists and friendships, all
 * kept in SQLite tables. Handle picks the method for an operation; the method checks the request,
 * reads or changes the tables and returns a JSON reply with a code. Events that a request causes
 * go through Push or PushToClientsOf, which encode the frame at once and leave the sending to a
 * callback given to after_reply_. Prepared statements are shared between calls and nothing here
 * takes a lock, so calls must not run on two threads at once.
 */
#include "localcloud/service/user_ops.h"

#include <algorithm>
#include <set>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

using namespace protocol;

namespace {

// These limits count bytes, not characters, so text outside ASCII reaches them sooner.
constexpr size_t kMaxIdBytes = 128;
constexpr size_t kMaxTextBytes = 1024;
constexpr size_t kMaxExBytes = 4096;
constexpr Json::ArrayIndex kMaxCardsPerQuery = 150;
// Friend request kinds.
constexpr int kAddDirectly = 1;
// The one kind that waits for the other side: it leaves a row in friend_requests, which kAgree or
// kRefuse later needs to find.
constexpr int kAskToAdd = 2;
constexpr int kAgree = 3;
constexpr int kRefuse = 4;
// Friend change kinds.
constexpr int kFriendAdded = 1;
constexpr int kFriendDeleted = 2;
constexpr int kFriendProfileUpdated = 3;
constexpr int kFriendListSynced = 5;

// The cast matters where char is signed: the byte 0xC3 would compare as -61 and be taken for a
// control character, so names in UTF-8 would be turned away.
bool ValidId(const std::string& id) {
  return !id.empty() && id.size() <= kMaxIdBytes &&
         std::none_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

Json::Value Reply(int code, const std::string& reason = "") {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  if (!reason.empty()) reply["reason"] = reason;
  return reply;
}

}  // namespace

// The tables are created only if absent, so this runs on every start and keeps existing rows. A
// friendship is two rows in friends, one per owner, each with its own alias and ex. The key of
// user_relations includes the kind, so one account can be both black and muted for the same owner.
UserOps::UserOps(Store* store, std::function<int64_t()> now_ms, std::function<Peer*(const std::string&)> find_client,
                 std::function<std::vector<Peer*>(const std::string&)> clients_of,
                 std::function<void(std::function<void()>)> after_reply)
    : store_(store), db_(store->handle()), now_ms_(std::move(now_ms)), find_client_(std::move(find_client)),
      clients_of_(std::move(clients_of)), after_reply_(std::move(after_reply)) {
  Exec("CREATE TABLE IF NOT EXISTS user_cards(accid TEXT PRIMARY KEY, card TEXT NOT NULL,"
       " create_ms INTEGER NOT NULL, update_ms INTEGER NOT NULL)");
  Exec("CREATE TABLE IF NOT EXISTS user_relations(owner TEXT NOT NULL, accid TEXT NOT NULL, kind TEXT NOT NULL,"
       " create_ms INTEGER NOT NULL, update_ms INTEGER NOT NULL, PRIMARY KEY(owner, accid, kind))");
  Exec("CREATE TABLE IF NOT EXISTS friends(owner TEXT NOT NULL, accid TEXT NOT NULL, alias TEXT NOT NULL,"
       " ex TEXT NOT NULL, bits INTEGER NOT NULL, source INTEGER NOT NULL, create_ms INTEGER NOT NULL,"
       " update_ms INTEGER NOT NULL, PRIMARY KEY(owner, accid))");
  Exec("CREATE TABLE IF NOT EXISTS friend_requests(from_accid TEXT NOT NULL, to_accid TEXT NOT NULL,"
       " PRIMARY KEY(from_accid, to_accid))");
}

void UserOps::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // The message belongs to SQLite and is copied before it is freed. Freeing a null pointer is
    // allowed.
    const std::string why = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + why);
  }
}

// Each query is compiled once and then reset for every use, so the returned reference is shared.
// Preparing the same query again while its rows are still being read would restart it; finish
// reading, or copy the rows out, before calling a method that may use the same text.
SqlStatement& UserOps::Prepare(const char* sql) {
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<SqlStatement>(db_, sql);
  return slot->Reset();
}

// Must list the same operations as Handle, whose last line takes whatever it did not match for a
// profile request.
bool UserOps::Handles(const std::string& op) {
  static const std::set<std::string> kOps = {op::kUserGetCards,   op::kUserUpdateCard,   op::kUserSetRelation,
                                             op::kUserGetLists,   op::kFriendRequest,    op::kFriendDelete,
                                             op::kFriendUpdate,   op::kFriendGetProfile};
  return kOps.count(op) > 0;
}

Json::Value UserOps::Handle(Peer* peer, const std::string& op, const Json::Value& req) {
  // The acting user comes from the session, never from the request, so a client can only act in
  // its own name.
  const std::string& me = peer->session.accid;
  if (op == op::kUserGetCards) return GetCards(req);
  if (op == op::kUserUpdateCard) return UpdateCard(me, req);
  if (op == op::kUserSetRelation) return SetRelation(me, req);
  if (op == op::kUserGetLists) return GetLists(me);
  if (op == op::kFriendRequest) return FriendRequest(me, req);
  if (op == op::kFriendDelete) return FriendDelete(me, req);
  if (op == op::kFriendUpdate) return FriendUpdate(me, req);
  return FriendProfile(me, req);
}

// The client is looked up when the callback runs, not now, because it may have left in between;
// the event is then dropped. The callback holds this, so the object must outlive any callback
// still waiting. The frame is shared, not copied, between the callback and the send.
void UserOps::Push(const std::string& accid, const Json::Value& event) {
  const auto frame = std::make_shared<const std::string>(EncodeFrame(event));
  after_reply_([this, accid, frame] {
    if (Peer* peer = find_client_(accid)) peer->Send(frame);
  });
}

// The profiles that |me| now has of |accids| (flag 0: no friend any more).
Json::Value UserOps::FriendListEvent(const std::string& me, const std::vector<std::string>& accids) {
  Json::Value event(Json::objectValue);
  event["ev"] = ev::kFriendChanged;
  event["type"] = kFriendListSynced;
  // Set explicitly so that an empty list is sent as an empty array instead of being left out.
  event["content"]["list"] = Json::Value(Json::arrayValue);
  for (const auto& accid : accids) event["content"]["list"].append(ProfileOf(me, accid));
  return event;
}

// A user's own friend-list changes reach all of its clients, the one that
// made them included.
void UserOps::EchoFriends(const std::string& me, const std::vector<std::string>& accids) {
  PushToClientsOf(me, FriendListEvent(me, accids));
}

// Encodes one frame and shares it among all clients that clients_of_ names when the callback runs,
// so a client that joined or left since the change is treated by its state at that time.
void UserOps::PushToClientsOf(const std::string& accid, const Json::Value& event) {
  const auto frame = std::make_shared<const std::string>(EncodeFrame(event));
  after_reply_([this, accid, frame] {
    for (Peer* peer : clients_of_(accid)) peer->Send(frame);
  });
}

void UserOps::OnSignedIn(Peer* peer) {
  const std::string me = peer->session.accid;
  // The rows are copied out before FriendListEvent runs further queries for each friend. A user
  // without friends gets no event.
  auto& s = Prepare("SELECT accid FROM friends WHERE owner=? ORDER BY create_ms, accid").Bind(me);
  std::vector<std::string> accids;
  while (s.Step()) accids.push_back(s.Text(0));
  if (!accids.empty()) peer->Send(std::make_shared<const std::string>(EncodeFrame(FriendListEvent(me, accids))));
}

// ---- Name cards ----------------------------------------------------------------------

Json::Value UserOps::CardOf(const std::string& accid) {
  // An unknown account gives a null value, which GetCards leaves out. An account without a stored
  // card still gets one, made of its id and nick but without time tags.
  const auto account = store_->FindAccount(accid);
  if (!account) return Json::Value();
  Json::Value card(Json::objectValue);
  auto& s = Prepare("SELECT card, create_ms, update_ms FROM user_cards WHERE accid=?").Bind(accid);
  if (s.Step()) {
    ParseJson(s.Text(0), &card);
    // Text that does not hold a JSON object counts as an empty card, so the assignments below
    // always work on an object.
    if (!card.isObject()) card = Json::Value(Json::objectValue);
    card["create_timetag"] = Json::Int64(s.Int(1));
    card["update_timetag"] = Json::Int64(s.Int(2));
  }
  // The id is written over whatever the stored text holds, so a card cannot name another account.
  // The nick stands in only when no name is stored.
  card["accid"] = accid;
  if (!card.isMember("name")) card["name"] = account->nick;
  return card;
}

Json::Value UserOps::GetCards(const Json::Value& req) {
  const Json::Value& ids = req["accids"];
  // A missing list fails here too, since a null value is not an array. Asking for 151 accounts is
  // refused as a whole, not cut to 150.
  if (!ids.isArray() || ids.size() > kMaxCardsPerQuery) return Reply(code::kBadRequest, "account list");
  Json::Value cards(Json::arrayValue);
  for (const auto& id : ids) {
    // Malformed and unknown ids are skipped without an error, so the reply can hold fewer cards
    // than were asked for; match them by accid and not by position.
    if (!id.isString() || !ValidId(id.asString())) continue;
    Json::Value card = CardOf(id.asString());
    if (!card.isNull()) cards.append(card);
  }
  Json::Value reply = Reply(code::kOk);
  reply["cards"] = cards;
  return reply;
}

Json::Value UserOps::UpdateCard(const std::string& me, const Json::Value& req) {
  const Json::Value& in = req["card"];
  if (!in.isObject()) return Reply(code::kBadRequest, "card");
  if (GetString(in, "accid") != me) return Reply(code::kForbidden, "only the own card may be changed");
  // The change is merged into the present card, so fields the client did not send keep their
  // values. The time tags are taken out because they live in their own columns. All edits are made
  // on this local copy, so a bad field further down returns with nothing written.
  Json::Value card = CardOf(me);
  card.removeMember("create_timetag");
  card.removeMember("update_timetag");
  for (const char* key : {"name", "icon", "sign", "email", "birth", "mobile"}) {
    if (!in.isMember(key)) continue;
    if (!in[key].isString() || in[key].asString().size() > kMaxTextBytes) return Reply(code::kBadRequest, key);
    card[key] = in[key].asString();
  }
  if (in.isMember("gender")) {
    if (!in["gender"].isIntegral() || in["gender"].asInt64() < 0 || in["gender"].asInt64() > 2) {
      return Reply(code::kBadRequest, "gender");
    }
    card["gender"] = in["gender"].asInt();
  }
  if (in.isMember("ex")) {
    if (!in["ex"].isString() || in["ex"].asString().size() > kMaxExBytes) return Reply(code::kBadRequest, "ex");
    card["ex"] = in["ex"].asString();
  }
  const int64_t now = now_ms_();
  // Read before the write because INSERT OR REPLACE deletes the old row, and its creation time
  // with it. A card first stored at 100 and changed at 250 keeps create_ms 100 and gets update_ms
  // 250.
  auto& s = Prepare("SELECT create_ms FROM user_cards WHERE accid=?").Bind(me);
  const int64_t created = s.Step() ? s.Int(0) : now;
  Prepare("INSERT OR REPLACE INTO user_cards(accid, card, create_ms, update_ms) VALUES(?,?,?,?)")
      .Bind(me).Bind(ToCompactJson(card)).Bind(created).Bind(now).Run();
  // Cards are public: every signed-in client hears of the change.
  Json::Value event(Json::objectValue);
  event["ev"] = ev::kUserCardsChanged;
  // The card is read again after the write, so that the event carries the new time tags.
  event["cards"].append(CardOf(me));
  // The ids are collected first and the events queued afterwards. Testing find_client_ here saves
  // encoding a frame for each account that is not connected; Push looks again when it sends.
  auto& all = Prepare("SELECT accid FROM accounts");
  std::vector<std::string> everyone;
  while (all.Step()) everyone.push_back(all.Text(0));
  for (const auto& accid : everyone) {
    if (find_client_(accid)) Push(accid, event);
  }
  return Reply(code::kOk);
}

// ---- Black and mute lists ------------------------------------------------------------------

Json::Value UserOps::SetRelation(const std::string& me, const Json::Value& req) {
  const std::string accid = GetString(req, "accid");
  const std::string kind = GetString(req, "kind");
  // The flag must be a real JSON boolean: a missing one, 0 or "true" is refused instead of being
  // read as a wish to remove the entry.
  if (!ValidId(accid) || (kind != "black" && kind != "mute") || !req["set"].isBool()) {
    return Reply(code::kBadRequest, "account, kind and flag");
  }
  if (accid == me) return Reply(code::kBadRequest, "not oneself");
  if (!store_->FindAccount(accid)) return Reply(code::kNotFound, "no such account");
  const int64_t now = now_ms_();
  // Repeating a request is harmless. Setting an entry that exists is ignored and keeps its first
  // create_ms, and removing one that is absent deletes nothing; both answer with success.
  if (req["set"].asBool()) {
    Prepare("INSERT OR IGNORE INTO user_relations(owner, accid, kind, create_ms, update_ms) VALUES(?,?,?,?,?)")
        .Bind(me).Bind(accid).Bind(kind).Bind(now).Bind(now).Run();
  } else {
    Prepare("DELETE FROM user_relations WHERE owner=? AND accid=? AND kind=?").Bind(me).Bind(accid).Bind(kind).Run();
  }
  Json::Value reply = Reply(code::kOk);
  reply["accid"] = accid;
  reply["set"] = req["set"].asBool();
  return reply;
}

Json::Value UserOps::GetLists(const std::string& me) {
  auto& s = Prepare("SELECT accid, kind, create_ms, update_ms FROM user_relations WHERE owner=? ORDER BY create_ms, accid")
                .Bind(me);
  Json::Value lists(Json::arrayValue);
  // One entry per row, not per account: someone both black and muted appears twice, once with
  // is_black true and once with is_mute true.
  while (s.Step()) {
    Json::Value entry(Json::objectValue);
    entry["accid"] = s.Text(0);
    entry["is_black"] = s.Text(1) == "black";
    entry["is_mute"] = s.Text(1) == "mute";
    entry["create_timetag"] = Json::Int64(s.Int(2));
    entry["update_timetag"] = Json::Int64(s.Int(3));
    lists.append(entry);
  }
  Json::Value reply = Reply(code::kOk);
  reply["lists"] = lists;
  return reply;
}

// Tells whether owner has put who on the black list. The order of the arguments matters, as the
// reverse is a separate row; a mute entry does not count.
bool UserOps::Blocks(const std::string& owner, const std::string& who) {
  auto& s = Prepare("SELECT 1 FROM user_relations WHERE owner=? AND accid=? AND kind='black'").Bind(owner).Bind(who);
  return s.Step();
}

// ---- Friends -------------------------------------------------------------------------------

bool UserOps::IsFriend(const std::string& me, const std::string& accid) {
  // Looks at one direction only: that me has accid in its list says nothing of the other row, so a
  // test for a mutual friendship needs two calls.
  auto& s = Prepare("SELECT 1 FROM friends WHERE owner=? AND accid=?").Bind(me).Bind(accid);
  return s.Step();
}

// Writes a row for each side. INSERT OR IGNORE leaves a row that is already there alone, so
// befriending someone again does not wipe an alias or ex.
void UserOps::MakeFriends(const std::string& a, const std::string& b, int source) {
  const int64_t now = now_ms_();
  for (const auto& [owner, other] : {std::pair<std::string, std::string>{a, b}, {b, a}}) {
    Prepare("INSERT OR IGNORE INTO friends(owner, accid, alias, ex, bits, source, create_ms, update_ms)"
            " VALUES(?,?,'','',0,?,?,?)")
        .Bind(owner).Bind(other).Bind(int64_t(source)).Bind(now).Bind(now).Run();
  }
  // Open requests go in both directions: if each had asked the other, one agreement settles both,
  // and no leftover row can be agreed to later.
  Prepare("DELETE FROM friend_requests WHERE (from_accid=? AND to_accid=?) OR (from_accid=? AND to_accid=?)")
      .Bind(a).Bind(b).Bind(b).Bind(a).Run();
}

// Describes accid as me sees it: flag tells whether me has accid as a friend, beflag whether accid
// has me. Without a row the other fields are empty or zero, so an ended friendship can be sent in
// the same shape.
Json::Value UserOps::ProfileOf(const std::string& me, const std::string& accid) {
  Json::Value profile(Json::objectValue);
  profile["accid"] = accid;
  auto& s = Prepare("SELECT alias, ex, bits, source, create_ms, update_ms FROM friends WHERE owner=? AND accid=?")
                .Bind(me).Bind(accid);
  const bool mine = s.Step();
  profile["flag"] = mine ? 1 : 0;
  profile["alias"] = mine ? s.Text(0) : "";
  profile["ex"] = mine ? s.Text(1) : "";
  profile["bits"] = Json::Int64(mine ? s.Int(2) : 0);
  profile["source"] = mine ? static_cast<int>(s.Int(3)) : 0;
  profile["create_timetag"] = Json::Int64(mine ? s.Int(4) : 0);
  profile["update_timetag"] = Json::Int64(mine ? s.Int(5) : 0);
  profile["beflag"] = IsFriend(accid, me) ? 1 : 0;
  return profile;
}

Json::Value UserOps::FriendRequest(const std::string& me, const Json::Value& req) {
  const std::string accid = GetString(req, "accid");
  const int kind = GetInt(req, "verify_type", 0);
  const std::string msg = GetString(req, "msg");
  // A request without verify_type gets kind 0, which is below kAddDirectly and so refused.
  if (!ValidId(accid) || kind < kAddDirectly || kind > kRefuse || msg.size() > kMaxTextBytes) {
    return Reply(code::kBadRequest, "account, kind and message");
  }
  if (accid == me) return Reply(code::kBadRequest, "not oneself");
  if (!store_->FindAccount(accid)) return Reply(code::kNotFound, "no such account");
  // Asks whether the receiver blocks the sender. It covers every kind, so even an agreement is
  // refused when the one who asked has since blocked this user.
  if (Blocks(accid, me)) return Reply(code::kForbidden, "refused");
  Json::Value change(Json::objectValue);
  // The receiver gets the sender's id here, not its own. The inner type is the request kind 1 to
  // 4, and it alone tells an agreement from a refusal, because the outer type is kFriendAdded for
  // each.
  change["accid"] = me;
  change["type"] = kind;
  change["msg"] = msg;
  if (kind == kAgree || kind == kRefuse) {
    // The direction is reversed against the row stored by an asking user. If A asks B, the row is
    // from A to B; when B answers, accid is A and me is B, so the same row is found.
    auto& s = Prepare("SELECT 1 FROM friend_requests WHERE from_accid=? AND to_accid=?").Bind(accid).Bind(me);
    if (!s.Step()) return Reply(code::kNotFound, "no such request");
    if (kind == kAgree) {
      // The rows must be written before the echo, which reads the profiles at once and would
      // otherwise report flag 0.
      MakeFriends(me, accid, 0);
      EchoFriends(me, {accid});
    } else {
      // Only the answered request is removed. One that this user sent the other way stays open.
      Prepare("DELETE FROM friend_requests WHERE from_accid=? AND to_accid=?").Bind(accid).Bind(me).Run();
    }
  } else if (kind == kAddDirectly) {
    // Both sides become friends at once with no request row needed; the other side learns of it
    // from the event below.
    MakeFriends(me, accid, 0);
    EchoFriends(me, {accid});
  } else {
    // Two who are friends already need no request, so no event is sent. If only one of the two
    // rows exists, the request goes ahead.
    if (IsFriend(me, accid) && IsFriend(accid, me)) return Reply(code::kOk);
    // Asking twice keeps a single row, but the event below is sent each time, so the other side is
    // reminded.
    Prepare("INSERT OR IGNORE INTO friend_requests(from_accid, to_accid) VALUES(?,?)").Bind(me).Bind(accid).Run();
  }
  Json::Value event(Json::objectValue);
  event["ev"] = ev::kFriendChanged;
  event["type"] = kFriendAdded;
  event["content"] = change;
  Push(accid, event);
  return Reply(code::kOk);
}

Json::Value UserOps::FriendDelete(const std::string& me, const Json::Value& req) {
  const std::string accid = GetString(req, "accid");
  if (!ValidId(accid)) return Reply(code::kBadRequest, "account");
  if (!IsFriend(me, accid)) return Reply(code::kNotFound, "not a friend");
  // Both rows go, so the other side loses the friendship too, together with the alias and ex it
  // had set.
  Prepare("DELETE FROM friends WHERE (owner=? AND accid=?) OR (owner=? AND accid=?)")
      .Bind(me).Bind(accid).Bind(accid).Bind(me).Run();
  Json::Value event(Json::objectValue);
  event["ev"] = ev::kFriendChanged;
  event["type"] = kFriendDeleted;
  event["content"]["accid"] = me;
  Push(accid, event);
  // Comes after the deletion, so that the profile read for the user's own clients already has flag
  // 0.
  EchoFriends(me, {accid});
  return Reply(code::kOk);
}

Json::Value UserOps::FriendUpdate(const std::string& me, const Json::Value& req) {
  const Json::Value& in = req["profile"];
  const std::string accid = GetString(in, "accid");
  if (!ValidId(accid)) return Reply(code::kBadRequest, "account");
  if (!IsFriend(me, accid)) return Reply(code::kNotFound, "not a friend");
  // Every field is checked before anything is written, so a request with one bad field changes
  // nothing.
  if ((in.isMember("alias") && (!in["alias"].isString() || in["alias"].asString().size() > kMaxTextBytes)) ||
      (in.isMember("ex") && (!in["ex"].isString() || in["ex"].asString().size() > kMaxExBytes)) ||
      (in.isMember("bits") && !in["bits"].isIntegral())) {
    return Reply(code::kBadRequest, "profile");
  }
  // Supplies the values for fields the request leaves out: sending only an alias keeps ex and bits
  // as they were. An empty alias counts as sent and clears the old one.
  const Json::Value old = ProfileOf(me, accid);
  Prepare("UPDATE friends SET alias=?, ex=?, bits=?, update_ms=? WHERE owner=? AND accid=?")
      .Bind(in.isMember("alias") ? in["alias"].asString() : old["alias"].asString())
      .Bind(in.isMember("ex") ? in["ex"].asString() : old["ex"].asString())
      .Bind(in.isMember("bits") ? in["bits"].asInt64() : old["bits"].asInt64())
      .Bind(now_ms_()).Bind(me).Bind(accid).Run();
  Json::Value event(Json::objectValue);
  event["ev"] = ev::kFriendChanged;
  event["type"] = kFriendProfileUpdated;
  event["content"]["info"] = ProfileOf(me, accid);
  // Alias, ex and bits belong to this user's own row, so only the user's own clients are told and
  // the friend hears nothing.
  PushToClientsOf(me, event);
  return Reply(code::kOk);
}

Json::Value UserOps::FriendProfile(const std::string& me, const Json::Value& req) {
  const std::string accid = GetString(req, "accid");
  // Only the form of the id is checked. For a stranger, or an id with no account, the answer is
  // still success, with flag 0 and empty fields.
  if (!ValidId(accid)) return Reply(code::kBadRequest, "account");
  Json::Value reply = Reply(code::kOk);
  reply["profile"] = ProfileOf(me, accid);
  return reply;
}

}  // namespace localcloud
