// Users and friends in "vel.dll": name cards, black and mute lists and
// friends, all kept by the service; the service's card and friend changes
// reach the registered callbacks.
#pragma once

#include <mutex>
#include <string>

#include <json/value.h>

#include "localcloud/libs/common/workers.h"
#include "localcloud/libs/include/localcloud/vel_user_api.h"
#include "localcloud/libs/vel/client_module.h"

namespace localcloud {

// Declares the client's side of the user and friend calls, with the actual traffic going through
// the private Request. A one-time call takes its own callback slot for its own answer, while the
// three Reg methods take slots for changes that come in unasked through OnEvent.
class UserModule {
 public:
  static UserModule& Get();

  void OnEvent(const Json::Value& event);
  void Cleanup();

  void RegRelationChangedCb(CallbackSlot<vel_user_relation_changed_cb_func> cb);
  void RegCardsChangedCb(CallbackSlot<vel_user_cards_cb_func> cb);
  void RegFriendChangedCb(CallbackSlot<vel_friend_change_cb_func> cb);
  void SetRelation(const std::string& accid, bool black, bool set, CallbackSlot<vel_user_set_relation_cb_func> cb);
  void GetLists(CallbackSlot<vel_user_lists_cb_func> cb);
  void GetCards(const std::string& accids, CallbackSlot<vel_user_cards_cb_func> cb);
  void UpdateCard(const std::string& card, CallbackSlot<vel_user_code_cb_func> cb);
  void FriendRequest(const std::string& accid, int verify_type, const std::string& msg,
                     CallbackSlot<vel_friend_opt_cb_func> cb);
  void FriendDelete(const std::string& accid, CallbackSlot<vel_friend_opt_cb_func> cb);
  void FriendUpdate(const std::string& profile, CallbackSlot<vel_friend_opt_cb_func> cb);
  void FriendProfile(const std::string& accid, CallbackSlot<vel_friend_profile_cb_func> cb);

 private:
  // The reply reaches on_reply as a const reference, so a handler that needs a value after it
  // returns has to copy it.
  void Request(Json::Value request, std::function<void(const Json::Value&)> on_reply);

  std::mutex mutex_;
  Workers workers_;
  // There is one slot for each kind of change, not a list, so two listeners of the same kind
  // cannot be held side by side.
  CallbackSlot<vel_user_relation_changed_cb_func> relation_cb_;
  CallbackSlot<vel_user_cards_cb_func> cards_cb_;
  CallbackSlot<vel_friend_change_cb_func> friend_cb_;
};

}  // namespace localcloud
