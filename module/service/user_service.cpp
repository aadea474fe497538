/*
 * Keeps name cards and friend profiles by account id and tells observers when they change. A
 * lookup that misses cards_ answers at once with a placeholder and starts a fetch, which asks the
 * SDK's local store first and then the server for what is left. pending_ holds the ids on their
 * way, so that repeated lookups start no second fetch. Replies and SDK change events meet in
 * OnUserInfoChange, which merges cards, starts photo downloads and notifies. Friend events update
 * friends_, and their add and delete notices are posted to the UI thread.
 */
#include "module/service/user_service.h"

#include "app/thread_ids.h"
#include "app/login/login_session.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "module/service/photo_service.h"

namespace vel_comp {

namespace {

// The account id doubles as the name, so a caller that shows GetName() has something to display
// until the real card arrives.
vel::UserNameCard PlaceholderCard(const std::string& accid) {
  vel::UserNameCard card(accid);
  card.SetName(accid);
  return card;
}

// Cards from the SDK that name no account are dropped.
std::list<vel::UserNameCard> CardsWithAccounts(const std::list<vel::UserNameCard>& cards) {
  std::list<vel::UserNameCard> kept;
  for (const vel::UserNameCard& card : cards) {
    if (!card.GetAccId().empty())
      kept.push_back(card);
  }
  return kept;
}

}  // namespace

// The instance is built on the first call, and its constructor registers the SDK callbacks, so
// card and friend events reach this service only from then on.
UserService* UserService::GetInstance() {
  static UserService instance;
  return &instance;
}

UserService::UserService() {
  vel::Friend::RegChangedCb(ToWeakCallback([this](const vel::FriendChangeEvent& change) { OnFriendListChange(change); }));
  vel::User::RegUserNameCardChangedCb(
      ToWeakCallback([this](const std::list<vel::UserNameCard>& cards) { OnUserInfoChange(cards); }));
}

UserService::~UserService() = default;

// A placeholder is handed out but not stored in cards_; otherwise later lookups would take it for
// a real card and never fetch.
bool UserService::GetUserInfo(const std::string& accid, vel::UserNameCard& info) {
  auto it = cards_.find(accid);
  if (it != cards_.end()) {
    info = it->second;
    return true;
  }
  info = PlaceholderCard(accid);
  if (pending_.count(accid) == 0)
    QueryUserInfos({accid});
  return false;
}

// A repeated id gets an entry in infos each time it occurs, so the output keeps the length and
// order of ids. The placeholders are not marked; a caller that must tell them apart needs
// GetUserInfo and its result.
void UserService::GetUserInfos(const std::list<std::string>& ids, std::list<vel::UserNameCard>& infos) {
  infos.clear();
  std::list<std::string> missing;
  for (const std::string& id : ids) {
    auto it = cards_.find(id);
    if (it != cards_.end()) {
      infos.push_back(it->second);
      continue;
    }
    infos.push_back(PlaceholderCard(id));
    if (pending_.count(id) == 0)
      missing.push_back(id);
  }
  if (!missing.empty())
    QueryUserInfos(missing);
}

// The result of GetUserInfo is ignored on purpose: on a miss the card is the placeholder, whose
// name is the account id. Asking for a name can therefore start a fetch.
std::wstring UserService::GetUserName(const std::string& accid, bool prefer_alias) {
  if (prefer_alias) {
    auto it = friends_.find(accid);
    if (it != friends_.end() && !it->second.GetAlias().empty())
      return vbase::UTF8ToUTF16(it->second.GetAlias());
  }
  vel::UserNameCard card;
  GetUserInfo(accid, card);
  return vbase::UTF8ToUTF16(card.GetName());
}

// A friend without an alias gives the same empty string as a stranger; IsFriend tells the two
// apart.
std::wstring UserService::GetFriendAlias(const std::string& accid) {
  auto it = friends_.find(accid);
  if (it == friends_.end())
    return std::wstring();
  return vbase::UTF8ToUTF16(it->second.GetAlias());
}

// A newly added friend counts only once its profile reply has filled friends_, not from the moment
// the add event arrives.
bool UserService::IsFriend(const std::string& accid) const { return friends_.count(accid) != 0; }

UnregisterCallback UserService::RegFriendListChange(const OnFriendListChangeCallback& callback) {
  return RegisterObserver(this, &friend_list_observers_, callback);
}

UnregisterCallback UserService::RegUserInfoChange(const OnUserInfoChangeCallback& callback) {
  return RegisterObserver(this, &user_info_observers_, callback);
}

// Takes the same callback type as RegUserInfoChange but uses its own table; a card with both kinds
// of change is announced through both.
UnregisterCallback UserService::RegUserDetailChange(const OnUserInfoChangeCallback& callback) {
  return RegisterObserver(this, &user_detail_observers_, callback);
}

void UserService::QueryUserInfos(const std::list<std::string>& accids) {
  // The set travels by value inside the callback, so the reply can be compared with what this very
  // request asked for. Ids given twice collapse here.
  std::set<std::string> requested(accids.begin(), accids.end());
  vel::User::GetUserNameCard(
      accids, ToWeakCallback([this, requested](const std::list<vel::UserNameCard>& cards) {
        OnLocalUserInfos(requested, cards);
      }));
  pending_.insert(accids.begin(), accids.end());
}

void UserService::OnLocalUserInfos(const std::set<std::string>& requested,
                                   const std::list<vel::UserNameCard>& reply) {
  // With a, b and c requested and only a in the reply, a is cached and leaves pending_, while b
  // and c stay pending and go on to the server.
  const std::list<vel::UserNameCard> cards = CardsWithAccounts(reply);
  std::set<std::string> missing = requested;
  for (const vel::UserNameCard& card : cards) {
    // The card must be in cards_ before OnUserInfoChange runs. That method would otherwise find
    // neither a cached card nor a pending id and query the same account again.
    cards_[card.GetAccId()] = card;
    pending_.erase(card.GetAccId());
    missing.erase(card.GetAccId());
  }
  OnUserInfoChange(cards);
  if (missing.empty())
    return;

  // The server takes at most 150 accounts a request. Each reply is held
  // against its own request only: accounts of another request are still
  // under way and must neither be dropped nor reported missing.
  std::list<std::string> batch;
  // The ids are copied into sent before batch is cleared, because batch is reused for the next
  // request and is gone when this method returns, while the reply still needs them.
  auto send = [this, &batch]() {
    std::set<std::string> sent(batch.begin(), batch.end());
    vel::User::GetUserNameCardOnline(
        batch, ToWeakCallback([this, sent](const std::list<vel::UserNameCard>& online_cards) {
          OnOnlineUserInfos(sent, online_cards);
        }));
    batch.clear();
  };
  // 320 missing accounts go out as requests of 150, 150 and 20. With exactly 300 the batch is
  // empty after the loop and no third request is sent.
  for (const std::string& accid : missing) {
    batch.push_back(accid);
    if (batch.size() == kMaxOnlineQueryAccounts)
      send();
  }
  if (!batch.empty())
    send();
}

void UserService::OnOnlineUserInfos(const std::set<std::string>& sent, const std::list<vel::UserNameCard>& reply) {
  const std::list<vel::UserNameCard> cards = CardsWithAccounts(reply);
  std::set<std::string> missing = sent;
  for (const vel::UserNameCard& card : cards) {
    cards_[card.GetAccId()] = card;
    pending_.erase(card.GetAccId());
    missing.erase(card.GetAccId());
  }
  // Ids the server did not answer leave pending_ as well, so that a later lookup may try again
  // instead of showing the placeholder for good.
  for (const std::string& accid : missing) {
    VLOG_APP(L"Can't get user's name card from server. Account id: {0}.") << accid;
    pending_.erase(accid);
  }
  // A window showing the account id as a placeholder waits for this card
  // as much as for one from the local store. The announcement also fetches
  // the head images.
  OnUserInfoChange(cards);
}

// Cards may be partial. The cached entry is merged field by field through Update, but observers
// receive the card as it came in, so one that needs the whole card must ask GetUserInfo.
void UserService::OnUserInfoChange(const std::list<vel::UserNameCard>& cards) {
  std::list<vel::UserNameCard> info_list;
  std::list<vel::UserNameCard> detail_list;
  for (const vel::UserNameCard& card : cards) {
    // The SDK's change event comes here directly, without passing CardsWithAccounts, so the check
    // is needed again.
    if (card.GetAccId().empty())
      continue;
    auto it = cards_.find(card.GetAccId());
    if (it == cards_.end()) {
      // An account nobody asked for: fetch its whole card rather than
      // keep a partial one.
      if (pending_.count(card.GetAccId()) == 0)
        QueryUserInfos({card.GetAccId()});
    } else {
      it->second.Update(card);
    }
    if (!card.GetIconUrl().empty())
      PhotoService::GetInstance()->DownloadUserPhoto(card);
    // The two tests are independent: a card whose flags match both goes into both lists, and one
    // that matches neither is merged without a notice.
    const uint32_t bits = card.value_available_flag();
    if (bits & (vel::kUserNameCardKeyName | vel::kUserNameCardKeyIconUrl))
      info_list.push_back(card);
    if (bits & 0xFC)
      detail_list.push_back(card);
  }
  // Both tables are notified even when their list is empty, for example after a server reply
  // without cards, so observers must accept an empty list.
  user_info_observers_.Notify(info_list);
  user_detail_observers_.Notify(detail_list);
}

// Each case only updates friends_ and collects ids; the fetches and notices follow after the
// switch. An event that fails to parse leaves the lists empty and so has no effect.
void UserService::OnFriendListChange(const vel::FriendChangeEvent& change) {
  std::list<std::string> added;
  std::list<std::string> removed;
  std::list<std::string> info_ids;
  switch (change.type) {
    case 1: {
      vel::FriendRequestNotice notice;
      if (!vel::Friend::ParseFriendAddEvent(change, notice))
        break;
      // 1: added directly; 3: the other side accepted.
      if (notice.type == 1 || notice.type == 3) {
        const std::string accid = notice.accid;
        // The event does not fill the table itself. The friend is stored and announced in
        // OnFriendProfileReply, which is why nothing is put into added here.
        vel::Friend::GetProfile(accid, ToWeakCallback([this](const std::string& accid, const vel::FriendProfile& profile) {
                                  OnFriendProfileReply(accid, profile);
                                }));
      }
      break;
    }
    case 2: {
      std::string accid;
      if (!vel::Friend::ParseFriendDelEvent(change, accid))
        break;
      removed.push_back(accid);
      // The id also goes into the card notice, because a name shown through the alias must fall
      // back to the card's name once the friend is gone.
      info_ids.push_back(accid);
      friends_.erase(accid);
      break;
    }
    case 3: {
      vel::FriendProfile profile;
      if (!vel::Friend::ParseFriendProfileUpdateEvent(change, profile))
        break;
      info_ids.push_back(profile.GetAccId());
      // An update for an account not (yet) in the table has nothing to be
      // merged into; the next list synchronisation brings it.
      auto it = friends_.find(profile.GetAccId());
      if (it != friends_.end())
        it->second.Update(profile);
      break;
    }
    case 5: {
      std::list<vel::FriendProfile> profiles;
      if (!vel::Friend::ParseFriendProfileList(change, profiles))
        break;
      for (const vel::FriendProfile& profile : profiles) {
        const std::string accid = profile.GetAccId();
        auto it = friends_.find(accid);
        // Relationship 1 marks a friend. One already in the table is merged and leads to a card
        // notice only; a new one is stored and announced as added. Other values count as a
        // removal, announced even if the account was not in the table.
        if (profile.GetRelationship() == 1) {
          if (it != friends_.end()) {
            info_ids.push_back(accid);
            it->second.Update(profile);
          } else {
            added.push_back(accid);
            friends_[accid] = profile;
          }
        } else {
          removed.push_back(accid);
          info_ids.push_back(accid);
          if (it != friends_.end())
            friends_.erase(it);
        }
      }
      break;
    }
    default:
      break;
  }

  // Friends that arrive with the list at sign-in may be accounts this
  // client has no card of: fetched now, as for a friend added later, so
  // that contact lists show their names rather than their account ids.
  std::list<std::string> cardless;
  for (const std::string& accid : added) {
    if (cards_.count(accid) == 0 && pending_.count(accid) == 0)
      cardless.push_back(accid);
  }
  if (!cardless.empty())
    QueryUserInfos(cardless);
  for (const std::string& accid : added)
    InvokeFriendListChange(kChangeTypeAdd, accid);
  for (const std::string& accid : removed)
    InvokeFriendListChange(kChangeTypeDelete, accid);
  // These cards come from GetUserInfos, so they are whole cached cards or placeholders, and ids
  // without a card are fetched on the way. This notice is given directly, whereas the friend
  // notices above are posted.
  if (!info_ids.empty()) {
    std::list<vel::UserNameCard> infos;
    GetUserInfos(info_ids, infos);
    user_info_observers_.Notify(infos);
  }
}

void UserService::OnFriendProfileReply(const std::string& accid, const vel::FriendProfile& profile) {
  // Stored before the notice is posted, so that IsFriend and GetFriendAlias already know the
  // account when observers ask.
  friends_[accid] = profile;
  // A friend added while signed in may be nobody this client has met: its
  // card is fetched so that lists of contacts can show it.
  if (cards_.find(accid) == cards_.end()) QueryUserInfos(std::list<std::string>{accid});
  InvokeFriendListChange(kChangeTypeAdd, accid);
}

void UserService::InvokeFriendListChange(FriendChangeType change_type, const std::string& accid) {
  vbase::ThreadManager::PostTask(kThreadUI, ToWeakCallback([this, change_type, accid]() {
                                   friend_list_observers_.Notify(change_type, accid);
                                 }));
}

void UserService::UpdateMyUserNameCard(const vel::UserNameCard& card, const OnUpdateUserInfoCallback& done) {
  // The callback holds its own copies of card and done, since the caller's may be gone when the
  // reply comes. On success observers hear of the change before done runs; on any other code the
  // cache stays as it was.
  vel::User::UpdateMyUserNameCard(card, ToWeakCallback([this, card, done](vel::VELResCode code) {
                                    if (code == vel::kVELResSuccess)
                                      OnUserInfoChange({card});
                                    if (done)
                                      done(code);
                                  }));
}

void UserService::UpdateMyPhoto(const std::string& url, const OnUpdateUserInfoCallback& done) {
  // The card names the account and the new URL and nothing else, so merging it on success leaves
  // the cached name and other fields alone.
  vel::UserNameCard card(LoginSession::GetInstance()->GetAccount());
  card.SetIconUrl(url);
  UpdateMyUserNameCard(card, done);
}

}  // namespace vel_comp

namespace vel_ui {

// The default for prefer_alias is false here but true in UserService::GetUserName, so the same
// call without the argument can give a different name.
std::wstring UserHelper::GetUserName(const std::string& accid, bool prefer_alias) {
  return vel_comp::UserService::GetInstance()->GetUserName(accid, prefer_alias);
}

vel_comp::UnregisterCallback UserHelper::RegUserInfoChange(const vel_comp::OnUserInfoChangeCallback& callback) {
  return vel_comp::UserService::GetInstance()->RegUserInfoChange(callback);
}

}  // namespace vel_ui
