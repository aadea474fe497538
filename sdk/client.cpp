/*
 * Wraps the client and global functions of vel.dll. Each static method turns its arguments into C
 * strings or JSON text and calls an export by name; methods expecting an answer also pass a plain
 * C handler and an opaque pointer to a stored callback. The handler gets the callback back from
 * that pointer, reads the JSON into a record and posts the call. Copies live in three ways:
 * one-shot ones serve one answer, login ones last for many, and registered ones sit in a slot per
 * notification. Init has to come first, because it loads the library the calls go to, and Cleanup
 * last.
 */
#include "sdk/client.h"

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// C types of the functions of vel.dll this module calls.
typedef void(__cdecl* JsonResultCallback)(const char* json_result, const void* user_data);
// The result code arrives here as its own argument rather than inside the JSON, so push settings
// need handlers separate from the JsonResultCallback ones.
typedef void(__cdecl* PushConfigCallback)(int rescode, const char* content,
                                          const char* json_extension, const void* user_data);

// An export found by name carries no type information, so the compiler cannot check these
// signatures. Parameter order, types and __cdecl have to match the library exactly; a mismatch
// compiles and then corrupts the arguments or the stack at run time.
typedef bool(__cdecl* ClientInitFn)(const char* app_data_dir, const char* app_install_dir,
                                    const char* json_extension);
typedef void(__cdecl* ClientCleanupFn)(const char* json_extension);
typedef void(__cdecl* ClientLoginFn)(const char* app_key, const char* account,
                                     const char* token, const char* json_extension,
                                     JsonResultCallback cb, const void* user_data);
typedef void(__cdecl* ClientReloginFn)(const char* json_extension);
typedef void(__cdecl* ClientKickOtherFn)(const char* json_extension);
typedef void(__cdecl* ClientLogoutFn)(int logout_type, const char* json_extension,
                                      JsonResultCallback cb, const void* user_data);
// Shared by the five registrations whose answer is a single JSON text; the push-config
// registration needs the next type instead.
typedef void(__cdecl* ClientRegJsonCbFn)(const char* json_extension, JsonResultCallback cb,
                                         const void* user_data);
typedef void(__cdecl* ClientRegPushConfigCbFn)(const char* json_extension, PushConfigCallback cb,
                                               const void* user_data);
typedef void(__cdecl* ClientSetPushConfigFn)(const char* switch_content,
                                             const char* json_extension, PushConfigCallback cb,
                                             const void* user_data);
typedef void(__cdecl* ClientGetPushConfigFn)(const char* json_extension, PushConfigCallback cb,
                                             const void* user_data);
typedef void(__cdecl* GlobalFreeBufFn)(void* data);
typedef void(__cdecl* GlobalSetProxyFn)(int type, const char* host, int port, const char* user,
                                        const char* password);

// One slot per notification, at namespace scope because the stored callback must outlive the Reg
// call that set it: the library keeps the pointer and may use it much later. Client has no objects
// that could hold it.
KeptCallbackSlot<Client::LoginCallback> g_auto_relogin_slot;
KeptCallbackSlot<Client::KickoutCallback> g_kickout_slot;
KeptCallbackSlot<Client::DisconnectCallback> g_disconnect_slot;
KeptCallbackSlot<Client::MultiSpotLoginCallback> g_multispot_slot;
KeptCallbackSlot<Client::KickOtherCallback> g_kick_other_slot;
KeptCallbackSlot<Client::MultiportPushConfigCallback> g_push_config_slot;

// Serves login and automatic relogin: the SDK reports every login step, so
// the copy is never released here.
void __cdecl OnLoginResult(const char* json_result, const void* user_data) {
  const Client::LoginCallback* callback = PeekCopy<Client::LoginCallback>(user_data);
  if (!callback)
    return;
  // The reader's return value is not checked, so an unreadable text still reaches the caller as a
  // default record: code 0, step 0, retrying true. That cannot be mistaken for a completed login,
  // which is code 200 at step 3.
  LoginRes result;
  ParseLoginRes(CStringToString(json_result), result);
  PostCall(*callback, result);
}

// Logout answers once, so the copy is taken out of the pending set here instead of being peeked
// at. The type named in the template must be the one Logout stored, since the void pointer does
// not carry it.
void __cdecl OnLogoutResult(const char* json_result, const void* user_data) {
  auto copy = TakeOneShotCopy<Client::LogoutCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  // An answer that cannot be read is a failed logout, not a successful one.
  VELResCode code = kVELResUnknownError;
  // For example, {"err_code":200} yields code 200, while the text [200] parses but is not an
  // object and leaves the unknown-error code in place.
  Json::Value object;
  if (ParseJsonText(CStringToString(json_result), object) && object.isObject())
    code = VELResCode(JsonAsInt32(JsonMember(object, "err_code")));
  PostCall(copy->function, code);
}

void __cdecl OnKickout(const char* json_result, const void* user_data) {
  const Client::KickoutCallback* callback = PeekCopy<Client::KickoutCallback>(user_data);
  if (!callback)
    return;
  // The kick-out is announced even when its text cannot be read; type and reason are then both 0.
  KickoutRes result;
  ParseKickoutRes(CStringToString(json_result), result);
  PostCall(*callback, result);
}

// The event itself is the whole message: the callback takes no arguments, so the JSON is left
// unread.
void __cdecl OnDisconnect(const char* /*json_result*/, const void* user_data) {
  const Client::DisconnectCallback* callback = PeekCopy<Client::DisconnectCallback>(user_data);
  if (!callback)
    return;
  PostCall(*callback);
}

void __cdecl OnMultispotLogin(const char* json_result, const void* user_data) {
  const Client::MultiSpotLoginCallback* callback =
      PeekCopy<Client::MultiSpotLoginCallback>(user_data);
  if (!callback)
    return;
  // With an unreadable text the caller gets notify type 0 and an empty device list.
  MultiSpotLoginRes result;
  ParseMultiSpotLoginRes(CStringToString(json_result), result);
  PostCall(*callback, result);
}

// Receives the outcome of KickOtherClient, which passes no callback of its own. The copy stays in
// its slot because one registration serves many kick requests.
void __cdecl OnKickOtherClient(const char* json_result, const void* user_data) {
  const Client::KickOtherCallback* callback = PeekCopy<Client::KickOtherCallback>(user_data);
  if (!callback)
    return;
  KickOtherRes result;
  ParseKickOtherRes(CStringToString(json_result), result);
  PostCall(*callback, result);
}

// A push setting that failed, or whose text cannot be read, is delivered
// as (code, off) on the UI thread like every other result.
void DeliverPushConfig(const Client::MultiportPushConfigCallback& callback, int rescode,
                       const char* content) {
  // The content is read only for a success code; otherwise the code goes through with false. A
  // caller therefore has to look at the code first, because false alone does not tell "off" from
  // "failed".
  bool switch_on = false;
  if (rescode == kVELResSuccess)
    ParseMultiportPushConfig(CStringToString(content), switch_on);  // unreadable: stays off
  PostCall(callback, VELResCode(rescode), switch_on);
}

// Registered for repeated notifications, so it only peeks; taking the copy would leave the second
// notification without a callback.
void __cdecl OnPushConfigRegistered(int rescode, const char* content,
                                    const char* /*json_extension*/, const void* user_data) {
  const Client::MultiportPushConfigCallback* callback =
      PeekCopy<Client::MultiportPushConfigCallback>(user_data);
  if (callback)
    DeliverPushConfig(*callback, rescode, content);
}

// Serves both SetMultiportPushConfig and GetMultiportPushConfig, whose answers have the same form
// and whose callbacks have the same type.
void __cdecl OnPushConfigOneShot(int rescode, const char* content,
                                 const char* /*json_extension*/, const void* user_data) {
  auto copy = TakeOneShotCopy<Client::MultiportPushConfigCallback>(VelPendingCallbacks(),
                                                                   user_data);
  if (copy)
    DeliverPushConfig(copy->function, rescode, content);
}

}  // namespace

bool Client::Init(const std::string& app_key, const std::string& app_data_dir,
                  const std::string& app_install_dir, const SDKConfig& config) {
  // An instance that already exists is reused, also after a failed load, so Init can be called
  // again without a Cleanup in between.
  if (!VelSdkInstance())
    SetVelSdkInstance(new SDKInstance);
  if (!VelSdkInstance()->LoadSdkDll(app_install_dir, "vel.dll"))
    return false;
  const std::string init_json = BuildClientInitJson(app_key, config);
  // A false answer from the SDK leaves the library loaded and the instance in place; only Cleanup
  // takes them down.
  return CallVelFunction<ClientInitFn>("vel_client_init", app_data_dir.c_str(),
                                       app_install_dir.c_str(), init_json.c_str());
}

void Client::Cleanup(const std::string& json_extension) {
  // The export must run while the library is still loaded, hence before UnloadSdkDll.
  CallVelFunction<ClientCleanupFn>("vel_client_cleanup", json_extension.c_str());
  SDKInstance* instance = VelSdkInstance();
  if (instance) {
    // Unloading precedes FreeAll on purpose. Until the library is gone it may still call
    // OnLoginResult, which reads its copy through the raw pointer without consulting the pending
    // set; a copy freed earlier would be read after its release.
    instance->UnloadSdkDll();
    delete instance;
    // With the pointer cleared, a later Login returns false and a later Init creates a fresh
    // instance, instead of either using the deleted one.
    SetVelSdkInstance(nullptr);
  }
  // The library is gone: results that never came will not come now.
  VelPendingCallbacks().FreeAll();
}

bool Client::Login(const std::string& app_key, const std::string& account,
                   const std::string& token, const LoginCallback& callback,
                   const std::string& json_extension) {
  if (app_key.empty() || account.empty() || token.empty())
    return false;
  // Without the export nothing would ever answer: the login did not start.
  SDKInstance* instance = VelSdkInstance();
  // Checked before the callback is copied, so a login that cannot start leaves no copy behind in
  // the pending set.
  if (!instance || !instance->GetFunction("vel_client_login")) {
    ReportMissingFunction("vel_client_login");
    return false;
  }
  // A lasting copy, because OnLoginResult runs once per login step and needs the callback again
  // each time. It is made in the pending set, which Cleanup empties.
  const void* user_data = MakeLastingCopy(VelPendingCallbacks(), callback);
  CallVelFunction<ClientLoginFn>("vel_client_login", app_key.c_str(), account.c_str(),
                                 token.c_str(), json_extension.c_str(), &OnLoginResult,
                                 user_data);
  // True means that the request was handed over, not that the login succeeded; that is known only
  // from the callback.
  return true;
}

void Client::Relogin(const std::string& json_extension) {
  CallVelFunction<ClientReloginFn>("vel_client_relogin", json_extension.c_str());
}

void Client::Logout(int logout_type, const LogoutCallback& callback,
                    const std::string& json_extension) {
  // The copy is made before the call because the answer may arrive on another thread before the
  // call returns. Cleanup frees copies still waiting, so a caller who needs the logout result must
  // wait for it before cleaning up.
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<ClientLogoutFn>("vel_client_logout", logout_type, json_extension.c_str(),
                                  &OnLogoutResult, user_data);
}

void Client::KickOtherClient(const std::list<std::string>& device_ids) {
  // The device ids travel as JSON text in the export's json_extension argument, its only
  // parameter.
  std::string text;
  StringListToJsonText(device_ids, text);
  CallVelFunction<ClientKickOtherFn>("vel_client_kick_other_client", text.c_str());
}

// Shares OnLoginResult with Login. That works because the handler never releases the copy, whether
// it belongs to this slot or to the pending set.
void Client::RegAutoReloginCb(const LoginCallback& callback, const std::string& json_extension) {
  CallVelFunction<ClientRegJsonCbFn>("vel_client_reg_auto_relogin_cb", json_extension.c_str(),
                                     &OnLoginResult, g_auto_relogin_slot.Replace(callback));
}

void Client::RegKickoutCb(const KickoutCallback& callback, const std::string& json_extension) {
  CallVelFunction<ClientRegJsonCbFn>("vel_client_reg_kickout_cb", json_extension.c_str(),
                                     &OnKickout, g_kickout_slot.Replace(callback));
}

void Client::RegDisconnectCb(const DisconnectCallback& callback,
                             const std::string& json_extension) {
  CallVelFunction<ClientRegJsonCbFn>("vel_client_reg_disconnect_cb", json_extension.c_str(),
                                     &OnDisconnect, g_disconnect_slot.Replace(callback));
}

void Client::RegMultispotLoginNotifyCb(const MultiSpotLoginCallback& callback,
                                       const std::string& json_extension) {
  CallVelFunction<ClientRegJsonCbFn>("vel_client_reg_multispot_login_notify_cb",
                                     json_extension.c_str(), &OnMultispotLogin,
                                     g_multispot_slot.Replace(callback));
}

void Client::RegKickoutOtherClientCb(const KickOtherCallback& callback,
                                     const std::string& json_extension) {
  CallVelFunction<ClientRegJsonCbFn>("vel_client_reg_kickout_other_client_cb",
                                     json_extension.c_str(), &OnKickOtherClient,
                                     g_kick_other_slot.Replace(callback));
}

// Uses the push-config function type and OnPushConfigRegistered, since this notification brings a
// code and a content text.
void Client::RegSyncMultiportPushConfigCb(const MultiportPushConfigCallback& callback,
                                          const std::string& json_extension) {
  CallVelFunction<ClientRegPushConfigCbFn>("vel_client_reg_sync_multiport_push_config_cb",
                                           json_extension.c_str(), &OnPushConfigRegistered,
                                           g_push_config_slot.Replace(callback));
}

void Client::SetMultiportPushConfig(bool switch_on, const MultiportPushConfigCallback& callback,
                                    const std::string& json_extension) {
  // The switch is sent as a number in JSON, 1 for on and 2 for off, not as a JSON boolean.
  const std::string content = BuildMultiportPushConfigJson(switch_on);
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<ClientSetPushConfigFn>("vel_client_set_multiport_push_config", content.c_str(),
                                         json_extension.c_str(), &OnPushConfigOneShot,
                                         user_data);
}

void Client::GetMultiportPushConfig(const MultiportPushConfigCallback& callback,
                                    const std::string& json_extension) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<ClientGetPushConfigFn>("vel_client_get_multiport_push_config",
                                         json_extension.c_str(), &OnPushConfigOneShot,
                                         user_data);
}

// Memory allocated inside the library has to go back to it: the program's own free or delete may
// work on a different heap.
void Global::FreeBuf(void* data) {
  CallVelFunction<GlobalFreeBufFn>("vel_global_free_buf", data);
}

// The values are passed on unchecked, and host, port, user and password are sent even when the
// type is 0.
void Global::SetProxy(int type, const std::string& host, int port, const std::string& user,
                      const std::string& password) {
  CallVelFunction<GlobalSetProxyFn>("vel_global_set_proxy", type, host.c_str(), port,
                                    user.c_str(), password.c_str());
}

}  // namespace vel
