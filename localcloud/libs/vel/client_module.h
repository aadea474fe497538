// The client side of "vel.dll": the link to the service, sign-in with its
// steps, automatic sign-in after a lost link, sign-out, the kick-out and
// disconnect notices and the chat-room plugin's entry request.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "localcloud/libs/common/link_client.h"
#include "localcloud/libs/common/workers.h"
#include "localcloud/libs/include/localcloud/vel_api.h"

namespace localcloud {

template <typename Fn>
struct CallbackSlot {
  Fn fn = nullptr;
  const void* user_data = nullptr;
};

class ClientModule {
 public:
  static ClientModule& Get();

  bool Init(const std::string& app_data_dir, const std::string& init_json);
  void Cleanup();
  // |client_type| is the kind of device signing in (a test may play a
  // phone beside the Windows client of the same account).
  void Login(const std::string& app_key, const std::string& account, const std::string& token, int client_type,
             CallbackSlot<vel_json_cb_func> cb);
  // Signs other devices of the account out; the result goes to the
  // kick-other callback.
  void KickOtherClient(const std::string& device_ids_json);
  void Relogin();
  void Logout(CallbackSlot<vel_json_cb_func> cb);
  void RequestEnter(int64_t room_id, CallbackSlot<vel_plugin_enter_cb_func> cb);
  // Links opened from now on go through |proxy| (none: directly).
  void SetProxy(ProxySetting proxy);

  void SetAutoReloginCb(CallbackSlot<vel_json_cb_func> cb);
  void SetKickoutCb(CallbackSlot<vel_json_cb_func> cb);
  void SetDisconnectCb(CallbackSlot<vel_json_cb_func> cb);
  void SetMultispotCb(CallbackSlot<vel_json_cb_func> cb);
  void SetKickOtherCb(CallbackSlot<vel_json_cb_func> cb);
  void SetPushConfigCb(CallbackSlot<vel_push_config_cb_func> cb);
  void SetPushConfig(const std::string& content, CallbackSlot<vel_push_config_cb_func> cb);
  void GetPushConfig(CallbackSlot<vel_push_config_cb_func> cb);

  std::string app_data_dir() const;
  // The link of the current sign-in, or null while signed out.
  std::shared_ptr<LinkClient> SignedInLink() const;
  // Sends |request| over the signed-in link; while signed out, |workers|
  // answers "not logged in" as the service would, never on the caller's stack.
  void RequestWhenSignedIn(Workers& workers, Json::Value request,
                           LinkClient::ReplyHandler on_reply) const;
  std::string account() const;

 private:
  enum class State { kSignedOut, kSigningIn, kSignedIn, kLinkLost };

  // Connects and signs in; returns the service's code (415 when the link
  // cannot be made). Steps are reported through report_step when given.
  int Connect(uint64_t generation, const std::function<void(int step, int code)>& report_step);
  void OnEvent(uint64_t generation, const Json::Value& event, const std::string& data = std::string());
  void OnDrop(uint64_t generation);
  void RunReloginLoop(uint64_t generation);
  static void Deliver(CallbackSlot<vel_json_cb_func> cb, const Json::Value& result);
  // Why the last link could not be made.
  std::string LinkError() const;

  mutable std::mutex mutex_;
  Workers workers_;
  std::string link_address_ = "127.0.0.1:37180";
  ProxySetting proxy_;
  std::string app_data_dir_ = "Velmora";
  std::string app_key_, account_, token_;
  int client_type_ = 0;
  State state_ = State::kSignedOut;
  uint64_t generation_ = 0;  // bumped by every sign-in, sign-out and clean-up
  std::shared_ptr<LinkClient> link_;
  bool relogin_running_ = false;
  std::string link_error_;
  bool push_enabled_ = true;

  CallbackSlot<vel_json_cb_func> relogin_cb_, kickout_cb_, disconnect_cb_, multispot_cb_, kick_other_cb_;
  CallbackSlot<vel_push_config_cb_func> push_config_cb_;
};

}  // namespace localcloud
