/*
 * Requests the entry data of a chat room from vel.dll and passes the answer to the caller's
 * function, whose one-shot copy travels through the SDK as user_data.
 */
#include "sdk/plugin.h"

#include "sdk/callback_holder.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

typedef void(__cdecl* RequestEnterCb)(int error_code, const char* result,
                                      const char* json_extension, const void* user_data);
typedef void(__cdecl* RequestEnterFn)(int64_t room_id, const char* json_extension,
                                      RequestEnterCb cb, const void* user_data);

// Runs on the SDK's thread; nothing is posted.
void __cdecl OnRequestEnter(int error_code, const char* result, const char* /*json_extension*/,
                            const void* user_data) {
  auto copy = TakeOneShotCopy<Plugin::ChatRoomRequestEnterCallback>(VelPendingCallbacks(),
                                                                    user_data);
  // This scope owns the copy, so it is released only after the caller's function has returned.
  if (copy)
    copy->function(error_code, CStringToString(result));
}

}  // namespace

void Plugin::ChatroomRequestEnterAsync(int64_t room_id,
                                       const ChatRoomRequestEnterCallback& callback,
                                       const std::string& json_extension) {
  // Made before the request, so an answer on the SDK's thread finds its copy even if it comes
  // before the call returns.
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<RequestEnterFn>("vel_plugin_chatroom_request_enter_async", room_id,
                                  json_extension.c_str(), &OnRequestEnter, user_data);
}

}  // namespace vel
