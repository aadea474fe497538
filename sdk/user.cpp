/*
 * Wraps the black list, mute list and name card functions of vel.dll. A one-time request stores a
 * copy of its closure among the pending callbacks and passes the matching user data to the
 * library; the C callback takes the copy out, converts the C arguments and posts the closure. The
 * two change notifications instead keep their closures in file-level slots, because they can fire
 * repeatedly. A relationship change is delivered with its content still as text, and the receiver
 * decodes it with ParseBlackListChangeEvent or ParseMuteListChangeEvent.
 */
#include "sdk/user.h"

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// Values of a change's type, which decide how its content is read: type 1 carries the "black" flag
// and type 2 the "mute" flag, both next to "accid".
const int32_t kChangeTypeBlackList = 1;
const int32_t kChangeTypeMuteList = 2;

// C types of the SDK's callbacks.
typedef void(__cdecl* RelationChangedCb)(int type, const char* content,
                                         const char* json_extension, const void* user_data);
typedef void(__cdecl* SetRelationCb)(int code, const char* accid, bool opt,
                                     const char* json_extension, const void* user_data);
// One signature serves both list queries, since the library returns the black and the mute list in
// a single text.
typedef void(__cdecl* ListsCb)(int code, const char* lists, const char* json_extension,
                               const void* user_data);
// There is no result code here, so the closures behind it receive just the parsed list of cards.
typedef void(__cdecl* CardsCb)(const char* cards, const char* json_extension,
                               const void* user_data);
typedef void(__cdecl* CodeCb)(int code, const char* json_extension, const void* user_data);

// C types of the functions.
typedef void(__cdecl* RegRelationChangedCbFn)(const char* json_extension, RelationChangedCb cb,
                                              const void* user_data);
typedef void(__cdecl* SetRelationFn)(const char* accid, bool set, const char* json_extension,
                                     SetRelationCb cb, const void* user_data);
typedef void(__cdecl* GetListsFn)(const char* json_extension, ListsCb cb,
                                  const void* user_data);
typedef void(__cdecl* RegCardsChangedCbFn)(const char* json_extension, CardsCb cb,
                                           const void* user_data);
typedef void(__cdecl* GetCardsFn)(const char* accids, const char* json_extension, CardsCb cb,
                                  const void* user_data);
typedef void(__cdecl* UpdateCardFn)(const char* card, const char* json_extension, CodeCb cb,
                                    const void* user_data);

// These hold the registered closures for as long as notifications may come, apart from the pending
// one-shot copies. What Replace returns is the user data that the C callbacks later pass to
// PeekCopy, so the closure type of a slot and that of its PeekCopy must stay the same.
KeptCallbackSlot<User::SpecialRelationshipChangedCallback> g_relation_changed_slot;
KeptCallbackSlot<User::UserNameCardChangedCallback> g_cards_changed_slot;

void __cdecl OnRelationChanged(int type, const char* content, const char* /*json_extension*/,
                               const void* user_data) {
  // The copy is looked at and not taken, because the next change will arrive with the same user
  // data.
  auto* callback = PeekCopy<User::SpecialRelationshipChangedCallback>(user_data);
  if (!callback)
    return;
  SpecialRelationshipChangeEvent change;
  change.type = type;
  // The content is passed on unparsed, as its layout depends on the type.
  change.content = CStringToString(content);
  PostCall(*callback, change);
}

// Shared by the black and the mute list.
void __cdecl OnSetRelation(int code, const char* accid, bool opt, const char* /*json_extension*/,
                           const void* user_data) {
  // The accid and flag come from the library's reply, so one closure can serve several requests
  // and still tell them apart.
  if (auto copy = TakeOneShotCopy<User::SetRelationCallback>(VelPendingCallbacks(), user_data))
    PostCall(copy->function, VELResCode(code), CStringToString(accid), opt);
}

void __cdecl OnGetBlackList(int code, const char* lists, const char* /*json_extension*/,
                            const void* user_data) {
  auto copy = TakeOneShotCopy<User::GetBlackListCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  std::list<BlackListInfo> black_list;
  std::list<MuteListInfo> mute_list;
  // The reply holds both lists and the parser fills both, so the mute list is read here as well
  // and then left unused.
  User::ParseMuteBlackList(CStringToString(lists), black_list, mute_list);
  PostCall(copy->function, VELResCode(code), black_list);
}

void __cdecl OnGetMuteList(int code, const char* lists, const char* /*json_extension*/,
                           const void* user_data) {
  // Mirrors OnGetBlackList: the same reply text is parsed, but the mute list is handed on. The
  // closure type named here must match the one GetMutelist stored, because user_data itself
  // carries no type.
  auto copy = TakeOneShotCopy<User::GetMuteListCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  std::list<BlackListInfo> black_list;
  std::list<MuteListInfo> mute_list;
  User::ParseMuteBlackList(CStringToString(lists), black_list, mute_list);
  PostCall(copy->function, VELResCode(code), mute_list);
}

void __cdecl OnCardsChanged(const char* cards, const char* /*json_extension*/,
                            const void* user_data) {
  // Peeked for the same reason as in OnRelationChanged: the registration outlives a single
  // notification.
  auto* callback = PeekCopy<User::UserNameCardChangedCallback>(user_data);
  if (!callback)
    return;
  std::list<UserNameCard> list;
  ParseNameCardsString(CStringToString(cards), list);
  PostCall(*callback, list);
}

// Shared by both card fetches.
void __cdecl OnGetCards(const char* cards, const char* /*json_extension*/,
                        const void* user_data) {
  // GetUserNameCard and GetUserNameCardOnline both store their closure through GetCards with this
  // type, which is why one C callback can answer either.
  auto copy = TakeOneShotCopy<User::GetUserNameCardCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  std::list<UserNameCard> list;
  ParseNameCardsString(CStringToString(cards), list);
  PostCall(copy->function, list);
}

void __cdecl OnUpdateCard(int code, const char* /*json_extension*/, const void* user_data) {
  auto copy =
      TakeOneShotCopy<User::UpdateMyUserNameCardCallback>(VelPendingCallbacks(), user_data);
  if (copy)
    PostCall(copy->function, VELResCode(code));
}

// Common body of SetBlack and SetMute, which differ in the exported name alone. An empty accid is
// refused before the closure is stored, so that no pending copy waits for a reply to a request
// that was never sent. A true result means the request was passed on; the outcome comes with the
// callback's code.
bool SetRelation(const char* function_name, const std::string& accid, bool set,
                 const User::SetRelationCallback& callback, const std::string& json_extension) {
  if (accid.empty())
    return false;
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<SetRelationFn>(function_name, accid.c_str(), set, json_extension.c_str(),
                                 &OnSetRelation, user_data);
  return true;
}

// Common body of the two card fetches. An empty list is refused before anything is stored or sent,
// and in that case the callback does not run.
bool GetCards(const char* function_name, const std::list<std::string>& accids,
              const User::GetUserNameCardCallback& callback, const std::string& json_extension) {
  if (accids.empty())
    return false;
  // A named local keeps the text alive until the library call returns.
  std::string accids_json;
  StringListToJsonText(accids, accids_json);
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<GetCardsFn>(function_name, accids_json.c_str(), json_extension.c_str(),
                              &OnGetCards, user_data);
  return true;
}

// The change's content object when the change has |type|.
bool ReadChange(const SpecialRelationshipChangeEvent& change, int32_t type,
                Json::Value& content) {
  // The type is compared first, so content belonging to another kind of change is not parsed at
  // all. Valid JSON that is not an object, such as "[1]", is refused too, which lets the callers
  // look up members directly.
  if (change.type != type)
    return false;
  return ParseJsonText(change.content, content) && content.isObject();
}

}  // namespace

void User::RegSpecialRelationshipChangedCb(const SpecialRelationshipChangedCallback& callback,
                                           const std::string& json_extension) {
  // The slot takes the new closure while the arguments are evaluated, so it is already in place
  // when the library learns of the registration.
  CallVelFunction<RegRelationChangedCbFn>("vel_user_reg_special_relationship_changed_cb",
                                          json_extension.c_str(), &OnRelationChanged,
                                          g_relation_changed_slot.Replace(callback));
}

bool User::SetBlack(const std::string& accid, bool set_black, const SetBlackCallback& callback,
                    const std::string& json_extension) {
  return SetRelation("vel_user_set_black", accid, set_black, callback, json_extension);
}

bool User::SetMute(const std::string& accid, bool set_mute, const SetMuteCallback& callback,
                   const std::string& json_extension) {
  return SetRelation("vel_user_set_mute", accid, set_mute, callback, json_extension);
}

// Calls the same exported function as GetBlacklist; the C callback passed along decides which of
// the two lists reaches the closure. Swapping the callbacks would compile, but the user data would
// then be read as the wrong closure type.
void User::GetMutelist(const GetMuteListCallback& callback, const std::string& json_extension) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<GetListsFn>("vel_user_get_mute_blacklist", json_extension.c_str(),
                              &OnGetMuteList, user_data);
}

void User::GetBlacklist(const GetBlackListCallback& callback, const std::string& json_extension) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<GetListsFn>("vel_user_get_mute_blacklist", json_extension.c_str(),
                              &OnGetBlackList, user_data);
}

void User::RegUserNameCardChangedCb(const UserNameCardChangedCallback& callback,
                                    const std::string& json_extension) {
  CallVelFunction<RegCardsChangedCbFn>("vel_user_reg_user_name_card_changed_cb",
                                       json_extension.c_str(), &OnCardsChanged,
                                       g_cards_changed_slot.Replace(callback));
}

bool User::GetUserNameCard(const std::list<std::string>& accids,
                           const GetUserNameCardCallback& callback,
                           const std::string& json_extension) {
  return GetCards("vel_user_get_user_name_card", accids, callback, json_extension);
}

bool User::GetUserNameCardOnline(const std::list<std::string>& accids,
                                 const GetUserNameCardCallback& callback,
                                 const std::string& json_extension) {
  return GetCards("vel_user_get_user_name_card_online", accids, callback, json_extension);
}

bool User::UpdateMyUserNameCard(const UserNameCard& card,
                                const UpdateMyUserNameCardCallback& callback,
                                const std::string& json_extension) {
  // A card without an account id is refused before its closure is stored, so false also means that
  // the callback will not run.
  if (card.GetAccId().empty())
    return false;
  const std::string card_json = card.ToJsonString();
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<UpdateCardFn>("vel_user_update_my_user_name_card", card_json.c_str(),
                                json_extension.c_str(), &OnUpdateCard, user_data);
  return true;
}

// Both outputs are left untouched when the result is false. For example, type 1 with content
// {"accid":"bob","black":true} gives "bob" and true, while the same content with type 2 returns
// false.
bool User::ParseBlackListChangeEvent(const SpecialRelationshipChangeEvent& change,
                                     std::string& accid, bool& set_black) {
  Json::Value content;
  if (!ReadChange(change, kChangeTypeBlackList, content))
    return false;
  accid = JsonAsString(JsonMember(content, "accid"));
  set_black = JsonAsBool(JsonMember(content, "black"));
  return true;
}

// Counterpart of ParseBlackListChangeEvent for type 2, reading "mute" where that one reads
// "black". A receiver can try both on the same change, since at most one of them accepts its type.
bool User::ParseMuteListChangeEvent(const SpecialRelationshipChangeEvent& change,
                                    std::string& accid, bool& set_mute) {
  Json::Value content;
  if (!ReadChange(change, kChangeTypeMuteList, content))
    return false;
  accid = JsonAsString(JsonMember(content, "accid"));
  set_mute = JsonAsBool(JsonMember(content, "mute"));
  return true;
}

}  // namespace vel
