/*
 * Sends user and friend requests over the signed-in client link and turns the replies into C
 * callback calls. Each operation fills a JSON request and gives Request a lambda holding what the
 * callback needs later. Card and friend changes pushed by the service arrive in OnEvent, while
 * relation changes are announced by SetRelation after its own successful reply. The three
 * registered slots share one mutex, which is held only to store or copy them, not during a
 * callback.
 */
#include "localcloud/libs/vel/user_module.h"

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

using namespace protocol;

namespace {
// Passed as the first argument of the relation callback, to say which list changed.
constexpr int kBlackListChange = 1;
constexpr int kMuteListChange = 2;
// A reply without a code is treated as a network error, which keeps SetRelation from announcing a
// change on it.
int Code(const Json::Value& reply) { return GetInt(reply, "code", code::kNetworkError); }
// Accepts JSON of whatever type; text that does not parse becomes null, and what a failed parse
// left in v is not used.
Json::Value Parsed(const std::string& text) {
  Json::Value v;
  return ParseJson(text, &v) ? v : Json::Value();
}
}  // namespace

// The static is initialised once even when threads race here. The object is not deleted, so reply
// lambdas may keep its pointer.
UserModule& UserModule::Get() {
  static UserModule* module = new UserModule();  // lives as long as the library
  return *module;
}

// Waits on the workers that carry this module's requests, since their replies may still call back.
void UserModule::Cleanup() { workers_.WaitIdle(15000); }

void UserModule::Request(Json::Value request, std::function<void(const Json::Value&)> on_reply) {
  ClientModule::Get().RequestWhenSignedIn(workers_, std::move(request), std::move(on_reply));
}

void UserModule::OnEvent(const Json::Value& event) {
  const std::string name = GetString(event, "ev");
  CallbackSlot<vel_user_cards_cb_func> cards_cb;
  CallbackSlot<vel_friend_change_cb_func> friend_cb;
  {
    // Both slots are copied under one lock and used after it is released, so a callback may
    // register another without deadlock. An event already past this point still goes to the old
    // callback.
    std::lock_guard<std::mutex> lock(mutex_);
    cards_cb = cards_cb_;
    friend_cb = friend_cb_;
  }
  if (name == ev::kUserCardsChanged) {
    const auto cb = cards_cb;
    const std::string cards = ToCompactJson(event["cards"].isArray() ? event["cards"] : Json::Value(Json::arrayValue));
    if (cb.fn) cb.fn(cards.c_str(), "", cb.user_data);
  } else if (name == ev::kFriendChanged) {
    const auto cb = friend_cb;
    // The strings made here live only until the callback returns, so a receiver that needs the
    // text later must copy it. Events with other names are ignored.
    if (cb.fn) cb.fn(GetInt(event, "type"), ToCompactJson(event["content"]).c_str(), "", cb.user_data);
  }
}

void UserModule::RegRelationChangedCb(CallbackSlot<vel_user_relation_changed_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  relation_cb_ = cb;
}
void UserModule::RegCardsChangedCb(CallbackSlot<vel_user_cards_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  cards_cb_ = cb;
}
void UserModule::RegFriendChangedCb(CallbackSlot<vel_friend_change_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  friend_cb_ = cb;
}

void UserModule::SetRelation(const std::string& accid, bool black, bool set,
                             CallbackSlot<vel_user_set_relation_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kUserSetRelation;
  request["accid"] = accid;
  // The same word, "black" or "mute", later names the field in the announced change.
  request["kind"] = black ? "black" : "mute";
  request["set"] = set;
  // Capturing this is sound because the module is never destroyed.
  Request(request, [this, cb, accid, black, set](const Json::Value& reply) {
    const int code = Code(reply);
    if (cb.fn) cb.fn(code, accid.c_str(), set, "", cb.user_data);
    // The caller has its answer by now; a refused change is not announced.
    if (code != code::kOk) return;
    // The change is announced like one made on another device of the account.
    CallbackSlot<vel_user_relation_changed_cb_func> changed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Read when the reply comes, not when the request was made, so a callback registered in
      // between is the one told.
      changed = relation_cb_;
    }
    Json::Value content(Json::objectValue);
    content["accid"] = accid;
    // Blacklisting "u1" gives {"accid":"u1","black":true} with change type 1; unmuting it gives
    // "mute":false with type 2.
    content[black ? "black" : "mute"] = set;
    if (changed.fn) {
      changed.fn(black ? kBlackListChange : kMuteListChange, ToCompactJson(content).c_str(), "", changed.user_data);
    }
  });
}

void UserModule::GetLists(CallbackSlot<vel_user_lists_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kUserGetLists;
  Request(request, [cb](const Json::Value& reply) {
    const Json::Value lists = reply["lists"].isArray() ? reply["lists"] : Json::Value(Json::arrayValue);
    // A failed query gives its code with an empty array, so the receiver can parse the text in
    // either case.
    if (cb.fn) cb.fn(Code(reply), ToCompactJson(lists).c_str(), "", cb.user_data);
  });
}

void UserModule::GetCards(const std::string& accids, CallbackSlot<vel_user_cards_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kUserGetCards;
  // Sent as parsed, with no check here that it is an array.
  request["accids"] = Parsed(accids);
  Request(request, [cb](const Json::Value& reply) {
    const Json::Value cards = reply["cards"].isArray() ? reply["cards"] : Json::Value(Json::arrayValue);
    // This callback has no code, so a failure and an answer without cards both arrive as an empty
    // array.
    if (cb.fn) cb.fn(ToCompactJson(cards).c_str(), "", cb.user_data);
  });
}

void UserModule::UpdateCard(const std::string& card, CallbackSlot<vel_user_code_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kUserUpdateCard;
  request["card"] = Parsed(card);
  Request(request, [cb](const Json::Value& reply) {
    // The code is all that comes back; the updated card is not passed on here.
    if (cb.fn) cb.fn(Code(reply), "", cb.user_data);
  });
}

void UserModule::FriendRequest(const std::string& accid, int verify_type, const std::string& msg,
                               CallbackSlot<vel_friend_opt_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kFriendRequest;
  request["accid"] = accid;
  request["verify_type"] = verify_type;
  request["msg"] = msg;
  Request(request, [cb](const Json::Value& reply) {
    // Reports the code of the reply to this request; friend changes themselves come through
    // OnEvent.
    if (cb.fn) cb.fn(Code(reply), "", cb.user_data);
  });
}

void UserModule::FriendDelete(const std::string& accid, CallbackSlot<vel_friend_opt_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kFriendDelete;
  request["accid"] = accid;
  Request(request, [cb](const Json::Value& reply) {
    if (cb.fn) cb.fn(Code(reply), "", cb.user_data);
  });
}

void UserModule::FriendUpdate(const std::string& profile, CallbackSlot<vel_friend_opt_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kFriendUpdate;
  // Nested as JSON rather than as a string, so the service gets the profile's fields directly.
  request["profile"] = Parsed(profile);
  Request(request, [cb](const Json::Value& reply) {
    if (cb.fn) cb.fn(Code(reply), "", cb.user_data);
  });
}

void UserModule::FriendProfile(const std::string& accid, CallbackSlot<vel_friend_profile_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kFriendGetProfile;
  request["accid"] = accid;
  Request(request, [cb, accid](const Json::Value& reply) {
    // The callback has no code, so a failed query also arrives as an empty object; accid is the
    // caller's own, not the reply's.
    const Json::Value profile = reply["profile"].isObject() ? reply["profile"] : Json::Value(Json::objectValue);
    if (cb.fn) cb.fn(accid.c_str(), ToCompactJson(profile).c_str(), "", cb.user_data);
  });
}

}  // namespace localcloud
