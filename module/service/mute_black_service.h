// The logged-in user's mute list (messages arrive without notice) and black
// list (blocked accounts), mirrored from the SDK's list query and its
// relationship events. Windows ask, change and subscribe through it.
// Thread 0 only.
#ifndef MODULE_SERVICE_MUTE_BLACK_SERVICE_H_
#define MODULE_SERVICE_MUTE_BLACK_SERVICE_H_

#include <functional>
#include <set>
#include <string>

#include "base/callback/weak_callback.h"
#include "module/service/service_observers.h"
#include "sdk/sdk_defines.h"
#include "sdk/user.h"

namespace vel_comp {

typedef std::function<void(const std::string& accid, bool mute)> OnMuteChangeCallback;
typedef std::function<void(const std::string& accid, bool black)> OnBlackChangeCallback;
// The outcome of one SetMute or SetBlack request: the SDK's code, the
// account and the asked state.
typedef std::function<void(vel::VELResCode code, const std::string& accid, bool set)> OnSetRelationResult;
// A refused SetMute (|is_black| false) or SetBlack (true) request.
typedef std::function<void(bool is_black, vel::VELResCode code, const std::string& accid, bool set)>
    OnSetRelationFailedCallback;

class MuteBlackService : public vbase::SupportWeakCallback {
 public:
  // Created on first use, which also loads both lists.
  static MuteBlackService* GetInstance();
  ~MuteBlackService() override;

  bool IsInMuteList(const std::string& accid) const;
  bool IsInBlackList(const std::string& accid) const;

  // Ask the SDK; the sets change when the SDK reports the change. A refusal
  // is logged and handed to |done| (may be empty) and to the change-failure
  // observers.
  void SetMute(const std::string& accid, bool mute, const OnSetRelationResult& done = OnSetRelationResult());
  void SetBlack(const std::string& accid, bool black, const OnSetRelationResult& done = OnSetRelationResult());

  UnregisterCallback RegMuteChange(const OnMuteChangeCallback& callback);
  UnregisterCallback RegBlackChange(const OnBlackChangeCallback& callback);
  // Refused SetMute and SetBlack requests, for windows that did not ask.
  UnregisterCallback RegSetRelationFailed(const OnSetRelationFailedCallback& callback);

  // The SDK's relationship event (registered by the constructor).
  void OnSpecialRelationshipChange(const vel::SpecialRelationshipChangeEvent& change);

 private:
  MuteBlackService();

  void OnSetRelationReply(bool is_black, const OnSetRelationResult& done, vel::VELResCode code,
                          const std::string& accid, bool set);

  std::set<std::string> mute_set_;
  std::set<std::string> black_set_;
  ObserverTable<OnMuteChangeCallback> mute_observers_;
  ObserverTable<OnBlackChangeCallback> black_observers_;
  ObserverTable<OnSetRelationFailedCallback> failure_observers_;
};

}  // namespace vel_comp

#endif  // MODULE_SERVICE_MUTE_BLACK_SERVICE_H_
