// The exported C functions of "vel.dll".
#include <cstdlib>

#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_api.h"
#include "localcloud/libs/vel/client_module.h"
#include "localcloud/libs/vel/tools.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/frame.h"

using localcloud::CallbackSlot;
using localcloud::ClientModule;
using localcloud::HeapText;
using localcloud::Str;

extern "C" {

// Init receives the data directory and the extension as text, and its bool goes back to the caller
// unchanged. The extension is not parsed here, unlike in vel_client_login.
bool VEL_CALL vel_client_init(const char* app_data_dir, const char* app_install_dir, const char* json_extension) {
  return ClientModule::Get().Init(Str(app_data_dir), Str(json_extension));
}

// Cleanup takes no callback and returns nothing, so the caller learns of its end by the return of
// this call.
void VEL_CALL vel_client_cleanup(const char* json_extension) { ClientModule::Get().Cleanup(); }

// Reads one optional setting out of json_extension and passes the sign-in on to ClientModule. The
// result comes through cb; user_data is carried beside it as an opaque pointer and is not
// dereferenced here.
void VEL_CALL vel_client_login(const char* app_key, const char* account, const char* token,
                               const char* json_extension, vel_json_cb_func cb, const void* user_data) {
  // The extension may name the kind of device ({"client_type":1} a phone);
  // the Windows client by default.
  Json::Value extension;
  // Stands whenever the extension gives no usable integer, so a bad extension does not stop the
  // login.
  int client_type = localcloud::protocol::kClientTypeWindows;
  // The order of the tests matters: JsonCpp allows lookup by key on an object or null, so isObject
  // has to come before the lookup. {"client_type":1} yields 1, while {"client_type":"1"}, [1] or
  // text that does not parse keep the default. A number too large for an int fails isInt and keeps
  // it too.
  if (localcloud::protocol::ParseJson(Str(json_extension), &extension) && extension.isObject() && extension["client_type"].isInt())
    client_type = extension["client_type"].asInt();
  ClientModule::Get().Login(Str(app_key), Str(account), Str(token), client_type, {cb, user_data});
}

void VEL_CALL vel_client_kick_other_client(const char* json_extension) {
  ClientModule::Get().KickOtherClient(Str(json_extension));
}

void VEL_CALL vel_client_relogin(const char* json_extension) { ClientModule::Get().Relogin(); }

// The same Logout runs for every logout_type; cb belongs to this one call.
void VEL_CALL vel_client_logout(int logout_type, const char* json_extension, vel_json_cb_func cb,
                                const void* user_data) {
  ClientModule::Get().Logout({cb, user_data});
}

void VEL_CALL vel_client_reg_auto_relogin_cb(const char* json_extension, vel_json_cb_func cb, const void* user_data) {
  // The literal repeats the exported function's own name, as in the other registrations; keep the
  // two in step when renaming or copying one.
  localcloud::RecordRegistration("vel_client_reg_auto_relogin_cb");
  ClientModule::Get().SetAutoReloginCb({cb, user_data});
}

void VEL_CALL vel_client_reg_kickout_cb(const char* json_extension, vel_json_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_client_reg_kickout_cb");
  ClientModule::Get().SetKickoutCb({cb, user_data});
}

void VEL_CALL vel_client_reg_disconnect_cb(const char* json_extension, vel_json_cb_func cb, const void* user_data) {
  localcloud::RecordRegistration("vel_client_reg_disconnect_cb");
  ClientModule::Get().SetDisconnectCb({cb, user_data});
}

void VEL_CALL vel_client_reg_multispot_login_notify_cb(const char* json_extension, vel_json_cb_func cb,
                                                       const void* user_data) {
  localcloud::RecordRegistration("vel_client_reg_multispot_login_notify_cb");
  ClientModule::Get().SetMultispotCb({cb, user_data});
}

void VEL_CALL vel_client_reg_kickout_other_client_cb(const char* json_extension, vel_json_cb_func cb,
                                                     const void* user_data) {
  localcloud::RecordRegistration("vel_client_reg_kickout_other_client_cb");
  ClientModule::Get().SetKickOtherCb({cb, user_data});
}

// Sets the standing callback for push settings. The set and get functions below use the same
// callback type, but theirs is passed along with one request.
void VEL_CALL vel_client_reg_sync_multiport_push_config_cb(const char* json_extension, vel_push_config_cb_func cb,
                                                           const void* user_data) {
  localcloud::RecordRegistration("vel_client_reg_sync_multiport_push_config_cb");
  ClientModule::Get().SetPushConfigCb({cb, user_data});
}

void VEL_CALL vel_client_set_multiport_push_config(const char* switch_content, const char* json_extension,
                                                   vel_push_config_cb_func cb, const void* user_data) {
  // The switch text goes on unparsed, so any check of its content has to happen behind
  // SetPushConfig.
  ClientModule::Get().SetPushConfig(Str(switch_content), {cb, user_data});
}

void VEL_CALL vel_client_get_multiport_push_config(const char* json_extension, vel_push_config_cb_func cb,
                                                   const void* user_data) {
  ClientModule::Get().GetPushConfig({cb, user_data});
}

// The sign-in links opened from now on (relogins too) go through it.
void VEL_CALL vel_global_set_proxy(int type, const char* host, int port, const char* user, const char* password) {
  // The pointers go on raw, without Str, so MakeProxySetting has to deal with an absent host, user
  // or password itself.
  ClientModule::Get().SetProxy(localcloud::MakeProxySetting(type, host, port, user, password));
}

// Frees with the C library this DLL is built with; a caller's own free may belong to another
// runtime and heap. Null is allowed, as std::free ignores it. Memory from new must not come here.
void VEL_CALL vel_global_free_buf(void* data) { std::free(data); }

// The path is derived from the data directory ClientModule holds, so the answer depends on that
// module's state as well as on the account.
char* VEL_CALL vel_tool_get_user_appdata_dir(const char* account) {
  return HeapText(localcloud::UserAppDataDir(ClientModule::Get().app_data_dir(), Str(account)));
}

char* VEL_CALL vel_tool_get_local_appdata_dir(void) {
  return HeapText(localcloud::LocalAppDataDir(ClientModule::Get().app_data_dir()));
}

// The input has no length parameter, so it ends at its first zero byte; binary content cannot be
// hashed whole through this function.
char* VEL_CALL vel_tool_get_md5(const char* input) { return HeapText(localcloud::Md5Hex(Str(input))); }

char* VEL_CALL vel_tool_get_file_md5(const char* file_path) { return HeapText(localcloud::FileMd5Hex(Str(file_path))); }

char* VEL_CALL vel_tool_get_uuid(void) { return HeapText(localcloud::NewUuid()); }

void VEL_CALL vel_plugin_chatroom_request_enter_async(int64_t room_id, const char* json_extension,
                                                      vel_plugin_enter_cb_func cb, const void* user_data) {
  ClientModule::Get().RequestEnter(room_id, {cb, user_data});
}

}  // extern "C"
