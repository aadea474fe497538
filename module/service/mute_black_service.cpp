/*
 * Keeps local copies of the user's mute list and black list and tells observers about single
 * changes. The constructor subscribes to relationship events and then queries both lists; the
 * replies replace the sets, and later events adjust them. SetMute and SetBlack only send a
 * request, whose outcome goes through OnSetRelationReply. Lookups read the sets without asking the
 * SDK, so they can answer false until the list replies have arrived.
 */
#include "module/service/mute_black_service.h"

#include <list>

#include "base/log/log.h"

namespace vel_comp {

MuteBlackService* MuteBlackService::GetInstance() {
  static MuteBlackService instance;
  return &instance;
}

MuteBlackService::MuteBlackService() {
  // Subscribing comes before the two queries, so changes that follow the queries are already
  // listened for.
  vel::User::RegSpecialRelationshipChangedCb(ToWeakCallback(
      [this](const vel::SpecialRelationshipChangeEvent& change) { OnSpecialRelationshipChange(change); }));
  vel::User::GetBlacklist(ToWeakCallback([this](vel::VELResCode code, const std::list<vel::BlackListInfo>& list) {
    // The reply replaces the whole set. It is cleared before the code is checked, so a failed
    // query leaves it empty until events add accounts.
    black_set_.clear();
    if (code != vel::kVELResSuccess)
      return;
    for (const vel::BlackListInfo& entry : list)
      black_set_.insert(entry.accid);
  }));
  vel::User::GetMutelist(ToWeakCallback([this](vel::VELResCode code, const std::list<vel::MuteListInfo>& list) {
    mute_set_.clear();
    if (code != vel::kVELResSuccess)
      return;
    for (const vel::MuteListInfo& entry : list)
      mute_set_.insert(entry.accid);
  }));
}

MuteBlackService::~MuteBlackService() = default;

bool MuteBlackService::IsInMuteList(const std::string& accid) const { return mute_set_.count(accid) != 0; }

bool MuteBlackService::IsInBlackList(const std::string& accid) const { return black_set_.count(accid) != 0; }

void MuteBlackService::SetMute(const std::string& accid, bool mute, const OnSetRelationResult& done) {
  // The reply's own account and flag are ignored; the captured values tell the caller which
  // request is being answered.
  const bool started = vel::User::SetMute(
      accid, mute, ToWeakCallback([this, accid, mute, done](vel::VELResCode code, const std::string&, bool) {
        OnSetRelationReply(false, done, code, accid, mute);
      }));
  // A request that could not start is reported through the same path as a refusal by the SDK, with
  // 414 as the code. In this case |done| runs before SetMute returns.
  if (!started)
    OnSetRelationReply(false, done, vel::VELResCode(414), accid, mute);
}

void MuteBlackService::SetBlack(const std::string& accid, bool black, const OnSetRelationResult& done) {
  // Same flow as SetMute; the leading true marks the reply as one for the black list, which
  // selects the log text and is passed to the failure observers.
  const bool started = vel::User::SetBlack(
      accid, black, ToWeakCallback([this, accid, black, done](vel::VELResCode code, const std::string&, bool) {
        OnSetRelationReply(true, done, code, accid, black);
      }));
  if (!started)
    OnSetRelationReply(true, done, vel::VELResCode(414), accid, black);
}

void MuteBlackService::OnSetRelationReply(bool is_black, const OnSetRelationResult& done, vel::VELResCode code,
                                          const std::string& accid, bool set) {
  // The sets follow the SDK's change event, not this reply.
  if (code != vel::kVELResSuccess) {
    if (is_black)
      VLOG_ERR(L"Set black failed. Error code: {0}") << int64_t(code);
    else
      VLOG_ERR(L"Set mute failed. Error code: {0}") << int64_t(code);
    failure_observers_.Notify(is_black, code, accid, set);
  }
  // Runs after the failure observers, and on success too. A success can come before the change
  // event, so IsInMuteList or IsInBlackList may still give the old state here.
  if (done)
    done(code, accid, set);
}

UnregisterCallback MuteBlackService::RegMuteChange(const OnMuteChangeCallback& callback) {
  return RegisterObserver(this, &mute_observers_, callback);
}

UnregisterCallback MuteBlackService::RegBlackChange(const OnBlackChangeCallback& callback) {
  return RegisterObserver(this, &black_observers_, callback);
}

UnregisterCallback MuteBlackService::RegSetRelationFailed(const OnSetRelationFailedCallback& callback) {
  return RegisterObserver(this, &failure_observers_, callback);
}

void MuteBlackService::OnSpecialRelationshipChange(const vel::SpecialRelationshipChangeEvent& change) {
  // Type 1 carries one black list change, type 2 one mute list change, and type 3 entries for both
  // lists; other types are ignored.
  switch (change.type) {
    case 1: {
      std::string accid;
      bool black = false;
      // An event that cannot be parsed changes no set and reaches no observer.
      if (!vel::User::ParseBlackListChangeEvent(change, accid, black))
        return;
      if (black)
        black_set_.insert(accid);
      else
        black_set_.erase(accid);
      // The set is updated first, so an observer that calls IsInBlackList sees the new state.
      black_observers_.Notify(accid, black);
      break;
    }
    case 2: {
      std::string accid;
      bool mute = false;
      if (!vel::User::ParseMuteListChangeEvent(change, accid, mute))
        return;
      if (mute)
        mute_set_.insert(accid);
      else
        mute_set_.erase(accid);
      mute_observers_.Notify(accid, mute);
      break;
    }
    case 3: {
      std::list<vel::BlackListInfo> black_list;
      std::list<vel::MuteListInfo> mute_list;
      vel::User::ParseMuteBlackList(change.content, black_list, mute_list);
      // Each entry's flag decides between adding and removing; accounts not named in the event
      // keep their state. The sets alone change here, without a call to the observers.
      for (const vel::BlackListInfo& entry : black_list) {
        if (entry.set_black)
          black_set_.insert(entry.accid);
        else
          black_set_.erase(entry.accid);
      }
      for (const vel::MuteListInfo& entry : mute_list) {
        if (entry.set_mute)
          mute_set_.insert(entry.accid);
        else
          mute_set_.erase(entry.accid);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace vel_comp
