// The client module of vel.dll: start-up and clean-up of the library, login,
// relogin and logout, and the client-level notifications. Results reach the
// caller on the UI thread (thread 0).
#ifndef SDK_CLIENT_H_
#define SDK_CLIENT_H_

#include <functional>
#include <list>
#include <string>

#include "sdk/client_records.h"
#include "sdk/sdk_defines.h"

namespace vel {

class Client {
 public:
  typedef std::function<void(const LoginRes&)> LoginCallback;
  typedef std::function<void(VELResCode)> LogoutCallback;
  typedef std::function<void(const KickoutRes&)> KickoutCallback;
  typedef std::function<void()> DisconnectCallback;
  typedef std::function<void(const MultiSpotLoginRes&)> MultiSpotLoginCallback;
  typedef std::function<void(const KickOtherRes&)> KickOtherCallback;
  typedef std::function<void(VELResCode, bool switch_on)> MultiportPushConfigCallback;

  // Loads "vel.dll" from |app_install_dir| (empty: the system's search
  // order) and initialises the SDK. False when the library does not load;
  // otherwise the SDK's answer.
  static bool Init(const std::string& app_key, const std::string& app_data_dir,
                   const std::string& app_install_dir, const SDKConfig& config);
  // Cleans the SDK up and unloads the library; no vel.dll call may follow.
  static void Cleanup(const std::string& json_extension = "");

  // False, calling nothing, when the key, the account or the token is empty.
  // The callback runs once per login step.
  static bool Login(const std::string& app_key, const std::string& account,
                    const std::string& token, const LoginCallback& callback,
                    const std::string& json_extension = "");
  static void Relogin(const std::string& json_extension = "");
  static void Logout(int logout_type, const LogoutCallback& callback,
                     const std::string& json_extension = "");

  // Signs the account's other devices with these device ids out; the
  // result reaches the kick-other callback.
  static void KickOtherClient(const std::list<std::string>& device_ids);

  static void RegAutoReloginCb(const LoginCallback& callback,
                               const std::string& json_extension = "");
  static void RegKickoutCb(const KickoutCallback& callback,
                           const std::string& json_extension = "");
  static void RegDisconnectCb(const DisconnectCallback& callback,
                              const std::string& json_extension = "");
  static void RegMultispotLoginNotifyCb(const MultiSpotLoginCallback& callback,
                                        const std::string& json_extension = "");
  static void RegKickoutOtherClientCb(const KickOtherCallback& callback,
                                      const std::string& json_extension = "");
  static void RegSyncMultiportPushConfigCb(const MultiportPushConfigCallback& callback,
                                           const std::string& json_extension = "");
  static void SetMultiportPushConfig(bool switch_on, const MultiportPushConfigCallback& callback,
                                     const std::string& json_extension = "");
  static void GetMultiportPushConfig(const MultiportPushConfigCallback& callback,
                                     const std::string& json_extension = "");
};

// Global functions of vel.dll.
class Global {
 public:
  // Gives a text that a synchronous C function returned back to the SDK.
  static void FreeBuf(void* data);
  // The SDK-wide proxy; type 0 means no proxy.
  static void SetProxy(int type, const std::string& host, int port, const std::string& user,
                       const std::string& password);
};

}  // namespace vel

#endif  // SDK_CLIENT_H_
