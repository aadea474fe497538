/*
 * Passes friend operations to the SDK by function name and turns its C callbacks back into C++
 * ones. An operation stores a copy of the caller's callback and hands the SDK a pointer to it as
 * user data; the static handler gets that pointer back, finds the callback and posts the result to
 * it. Operation results use up their copy, while the change notification keeps one callback in a
 * slot for repeated use. The parse functions are a separate second step: the receiver of a change
 * picks the one that fits its type to read the JSON content.
 */
#include "sdk/friend.h"

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// The functions are looked up by name, so the compiler cannot compare these types with the
// library. Parameter order, parameter types and __cdecl must match its exports exactly, or the
// arguments arrive garbled.
typedef void(__cdecl* ChangeCb)(int type, const char* result_json, const char* json_extension,
                                const void* user_data);
typedef void(__cdecl* OptCb)(int res_code, const char* json_extension, const void* user_data);
typedef void(__cdecl* ProfileCb)(const char* accid, const char* result_json,
                                 const char* json_extension, const void* user_data);

typedef void(__cdecl* RegChangedCbFn)(const char* json_extension, ChangeCb cb,
                                      const void* user_data);
typedef void(__cdecl* RequestFn)(const char* accid, int verify_type, const char* msg,
                                 const char* json_extension, OptCb cb, const void* user_data);
typedef void(__cdecl* DeleteFn)(const char* accid, const char* json_extension, OptCb cb,
                                const void* user_data);
typedef void(__cdecl* UpdateFn)(const char* friend_json, const char* json_extension, OptCb cb,
                                const void* user_data);
typedef void(__cdecl* GetProfileFn)(const char* accid, const char* json_extension, ProfileCb cb,
                                    const void* user_data);

// The type decides the shape of a change's content. Each reader below accepts one value: 1 for
// ParseFriendAddEvent, 2 for ParseFriendDelEvent, 3 for ParseFriendProfileUpdateEvent and 5 for
// ParseFriendProfileList.
const int32_t kFriendChangeRequest = 1;
const int32_t kFriendChangeDelete = 2;
const int32_t kFriendChangeProfileUpdate = 3;
const int32_t kFriendChangeSyncList = 5;

KeptCallbackSlot<Friend::FriendChangeCallback> g_changed_slot;

void __cdecl OnChanged(int type, const char* result_json, const char* /*json_extension*/,
                       const void* user_data) {
  // Only looks at the registered callback and leaves it in place, because the same user data comes
  // back with every later change.
  const Friend::FriendChangeCallback* callback = PeekCopy<Friend::FriendChangeCallback>(user_data);
  if (!callback)
    return;
  FriendChangeEvent change;
  change.type = type;
  // The content stays unparsed text here; the receiver chooses the reader that matches the type.
  change.content = CStringToString(result_json);
  PostCall(*callback, change);
}

void __cdecl OnOptResult(int res_code, const char* /*json_extension*/, const void* user_data) {
  // Takes the callback out of the pending set, so an answer whose entry is no longer there is
  // dropped.
  auto copy = TakeOneShotCopy<Friend::FriendOptCallback>(VelPendingCallbacks(), user_data);
  if (copy)
    PostCall(copy->function, VELResCode(res_code));
}

void __cdecl OnProfile(const char* accid, const char* result_json,
                       const char* /*json_extension*/, const void* user_data) {
  auto copy = TakeOneShotCopy<Friend::GetFriendProfileCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  FriendProfile profile;
  // The outcome of the parse is not looked at, so the caller hears back even when the text could
  // not be read.
  ParseFriendProfileString(CStringToString(result_json), profile);
  PostCall(copy->function, CStringToString(accid), profile);
}

// The change's content as an object, when the change has |type|.
bool ReadChangeContent(const FriendChangeEvent& change, int32_t type, Json::Value& content) {
  // The type is tested first, so the text of another kind of change is not even parsed. On false
  // |content| may still hold a parsed value that is no object; the readers therefore pass a local
  // one and leave their output alone.
  return change.type == type && ParseJsonText(change.content, content) && content.isObject();
}

}  // namespace

void Friend::RegChangedCb(const FriendChangeCallback& callback,
                          const std::string& json_extension) {
  // Replace puts the new callback into the slot and gives the user data that OnChanged will look
  // up.
  CallVelFunction<RegChangedCbFn>("vel_friend_reg_changed_cb", json_extension.c_str(), &OnChanged,
                                  g_changed_slot.Replace(callback));
}

bool Friend::Request(const std::string& accid, int verify_type, const std::string& msg,
                     const FriendOptCallback& callback, const std::string& json_extension) {
  // Tested before the callback is stored; otherwise an entry would wait for an answer to a call
  // that was never made.
  if (accid.empty())
    return false;
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<RequestFn>("vel_friend_request", accid.c_str(), verify_type, msg.c_str(),
                             json_extension.c_str(), &OnOptResult, user_data);
  return true;
}

bool Friend::Delete(const std::string& accid, const FriendOptCallback& callback,
                    const std::string& json_extension) {
  if (accid.empty())
    return false;
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<DeleteFn>("vel_friend_delete", accid.c_str(), json_extension.c_str(),
                            &OnOptResult, user_data);
  return true;
}

bool Friend::Update(const FriendProfile& profile, const FriendOptCallback& callback,
                    const std::string& json_extension) {
  // The account id travels inside the profile's JSON, so it is tested here before anything is
  // serialised or stored.
  if (profile.GetAccId().empty())
    return false;
  const std::string profile_json = profile.ToJsonString();
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<UpdateFn>("vel_friend_update", profile_json.c_str(), json_extension.c_str(),
                            &OnOptResult, user_data);
  return true;
}

// Has no test for an empty account id and no result: the request is always handed on.
void Friend::GetProfile(const std::string& accid, const GetFriendProfileCallback& callback,
                        const std::string& json_extension) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<GetProfileFn>("vel_friend_get_profile", accid.c_str(), json_extension.c_str(),
                                &OnProfile, user_data);
}

bool Friend::ParseFriendAddEvent(const FriendChangeEvent& change, FriendRequestNotice& notice) {
  Json::Value content;
  if (!ReadChangeContent(change, kFriendChangeRequest, content))
    return false;
  notice.accid = JsonAsString(JsonMember(content, "accid"));
  // This "type" belongs to the request inside the content and is not the change's own type. A
  // change of type 1 with {"accid":"u1","type":2,"msg":"hi"} gives a notice with "u1", 2 and "hi";
  // a missing key reads as 0 or empty.
  notice.type = static_cast<int32_t>(JsonAsUInt32(JsonMember(content, "type")));
  notice.msg = JsonAsString(JsonMember(content, "msg"));
  return true;
}

bool Friend::ParseFriendDelEvent(const FriendChangeEvent& change, std::string& accid) {
  Json::Value content;
  if (!ReadChangeContent(change, kFriendChangeDelete, content))
    return false;
  accid = JsonAsString(JsonMember(content, "accid"));
  return true;
}

bool Friend::ParseFriendProfileUpdateEvent(const FriendChangeEvent& change,
                                           FriendProfile& profile) {
  Json::Value content;
  if (!ReadChangeContent(change, kFriendChangeProfileUpdate, content))
    return false;
  // The profile sits one level down. Without "info" the parser is given JSON null, and the result
  // is still true.
  ParseFriendProfile(JsonMember(content, "info"), profile);
  return true;
}

bool Friend::ParseFriendProfileList(const FriendChangeEvent& change,
                                    std::list<FriendProfile>& profiles) {
  Json::Value content;
  if (!ReadChangeContent(change, kFriendChangeSyncList, content))
    return false;
  // Refers into |content|, which must outlive the loop.
  const Json::Value& list = JsonMember(content, "list");
  // Iterating over an object would visit its member values as if they were profiles. An empty
  // array passes and gives true with nothing added.
  if (!list.isArray())
    return false;
  for (const Json::Value& element : list) {
    FriendProfile profile;
    ParseFriendProfile(element, profile);
    // Appends, so entries already in the caller's list stay in front.
    profiles.push_back(profile);
  }
  return true;
}

}  // namespace vel
