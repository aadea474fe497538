/*
 * Asks vel.dll to clear the unread count of one session and turns the JSON answer into a
 * SessionData record. The caller's function is copied to the heap, travels through the C call as
 * user data and is taken back in the C callback, which posts it with the result code, the record
 * and the count. Parsing has two layers: one function checks the text, the other reads the fields
 * of an object already known to be valid.
 */
#include "sdk/session.h"

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

typedef void(__cdecl* SessionResultCb)(int rescode, const char* result, int unread_count,
                                       const char* json_extension, const void* user_data);
typedef void(__cdecl* SetUnreadCountZeroFn)(int to_type, const char* id,
                                            const char* json_extension, SessionResultCb cb,
                                            const void* user_data);

void __cdecl OnUnreadCountZeroed(int rescode, const char* result, int unread_count,
                                 const char* /*json_extension*/, const void* user_data) {
  // Takes back the copy that SetUnreadCountZeroAsync made; when there is none, nobody is left to
  // notify and the answer is dropped.
  auto copy = TakeOneShotCopy<Session::SetUnreadCountZeroCallback>(VelPendingCallbacks(),
                                                                   user_data);
  if (!copy)
    return;
  // A failed parse leaves this fresh record untouched, so the caller still gets the code and the
  // count, which arrive as separate arguments and do not depend on the JSON.
  SessionData session;
  ParseSessionDataString(CStringToString(result), session);  // unreadable: a new record
  PostCall(copy->function, VELResCode(rescode), session, unread_count);
}

}  // namespace

bool Session::SetUnreadCountZeroAsync(VELSessionType type, const std::string& id,
                                      const SetUnreadCountZeroCallback& callback,
                                      const std::string& json_extension) {
  if (id.empty())
    return false;
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<SetUnreadCountZeroFn>("vel_session_set_unread_count_zero_async",
                                        static_cast<int>(type), id.c_str(),
                                        json_extension.c_str(), &OnUnreadCountZeroed, user_data);
  // True says only that the id was not empty; whether the count was cleared is known from the code
  // given to the callback.
  return true;
}

bool ParseSessionDataString(const std::string& text, SessionData& session) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isObject())
    return false;
  ParseSessionData(value, session);
  return true;
}

void ParseSessionData(const Json::Value& value, SessionData& session) {
  session.id = JsonAsString(JsonMember(value, "id"));
  session.type = VELSessionType(JsonAsUInt32(JsonMember(value, "type")));
  // Read as unsigned and then cast to the signed field: a value of 4294967295 is stored as -1.
  session.unread_count = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "unread_count")));
  session.command = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "command")));
  session.msg_id = JsonAsString(JsonMember(value, "msg_client_id"));
  session.msg_sender_accid = JsonAsString(JsonMember(value, "msg_from_account"));
  session.msg_timetag = static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "msg_time")));
  session.msg_type = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "msg_type")));
  session.msg_content = JsonAsString(JsonMember(value, "msg_body"));
  session.msg_attach = JsonAsString(JsonMember(value, "msg_attach"));
  session.msg_status = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "msg_status")));
  session.msg_sub_status = static_cast<int32_t>(JsonAsUInt32(JsonMember(value, "msg_sub_status")));
  session.last_updated_msg = JsonAsBool(JsonMember(value, "last_updated_msg"));
  session.placed_on_top = JsonAsBool(JsonMember(value, "top"));
  session.extend_data = JsonAsString(JsonMember(value, "extend_data"));
}

}  // namespace vel
