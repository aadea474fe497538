// The process-wide source of user names and name cards: a cache of every
// card a window has asked for, the logged-in user's friends, and the
// accounts whose cards are being fetched. Turns the SDK's card and friend
// events into three notices: friend added or removed, name or head image
// changed, other card fields changed. Also registers demo accounts at the
// application server. Used on thread 0 only.
#ifndef MODULE_SERVICE_USER_SERVICE_H_
#define MODULE_SERVICE_USER_SERVICE_H_

#include <windows.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>

#include "base/callback/weak_callback.h"
#include "module/service/service_observers.h"
#include "sdk/friend.h"
#include "sdk/sdk_defines.h"
#include "sdk/user.h"
#include "sdk/user_records.h"

// The system's GetUserName (the Windows account's name) is never meant here.
#undef GetUserName

enum FriendChangeType {
  kChangeTypeAdd = 0,     // the account became a friend
  kChangeTypeDelete = 1,  // the account is no longer a friend
};

namespace vel_comp {

typedef std::function<void(FriendChangeType change_type, const std::string& accid)>
    OnFriendListChangeCallback;
typedef std::function<void(const std::list<vel::UserNameCard>& cards)> OnUserInfoChangeCallback;
typedef std::function<void(vel::VELResCode code)> OnUpdateUserInfoCallback;
// Reply code ("res", 0 when the server could not be reached) and text.
typedef std::function<void(int res, const std::string& err_msg)> OnCreateDemoUserCallback;

class UserService : public vbase::SupportWeakCallback {
 public:
  // Most name-card requests the server takes at once.
  static constexpr size_t kMaxOnlineQueryAccounts = 150;

  static UserService* GetInstance();
  ~UserService() override;

  // True with the cached card. Otherwise false with a placeholder (the
  // account id as name), and the card is fetched unless a fetch is under way.
  bool GetUserInfo(const std::string& accid, vel::UserNameCard& info);
  // One card (or placeholder) per id, in input order; one fetch for the
  // ids neither cached nor under way.
  void GetUserInfos(const std::list<std::string>& ids, std::list<vel::UserNameCard>& infos);
  // The friend's alias when preferred and set, else the card's name, else
  // the account id (and the card is fetched).
  std::wstring GetUserName(const std::string& accid, bool prefer_alias = true);
  // "" when the account is not a friend.
  std::wstring GetFriendAlias(const std::string& accid);
  bool IsFriend(const std::string& accid) const;
  // The whole name-card cache, in account order.
  const std::map<std::string, vel::UserNameCard>& GetAllUserInfos() const { return cards_; }

  UnregisterCallback RegFriendListChange(const OnFriendListChangeCallback& callback);
  // Cards whose name or head image changed.
  UnregisterCallback RegUserInfoChange(const OnUserInfoChangeCallback& callback);
  // Cards in which any other field changed.
  UnregisterCallback RegUserDetailChange(const OnUserInfoChangeCallback& callback);

  // Sends the logged-in user's changed card; on success the cache takes it
  // and the observers hear of it; |done| (may be empty) gets the code.
  void UpdateMyUserNameCard(const vel::UserNameCard& card, const OnUpdateUserInfoCallback& done);
  // The same with a card holding only the new head-image URL.
  void UpdateMyPhoto(const std::string& url, const OnUpdateUserInfoCallback& done);

  // Registers a demo account at the application server ("kAppServerAddress"
  // + "/api/createDemoUser"). |done| runs once, on thread 0, even when the
  // service is gone by then.
  void CreateDemoUser(const std::string& account, const std::string& password, const std::string& nickname,
                      const OnCreateDemoUserCallback& done);

  // SDK events (registered by the constructor), public for the tests.
  void OnFriendListChange(const vel::FriendChangeEvent& change);
  void OnUserInfoChange(const std::list<vel::UserNameCard>& cards);
  // The SDK's reply of cards from its local store to a fetch of |requested|
  // (public for the tests and benchmarks that fill the cache).
  void OnLocalUserInfos(const std::set<std::string>& requested, const std::list<vel::UserNameCard>& cards);

 private:
  UserService();

  // Fetches the cards of |accids|: first from the SDK's local store, then
  // the ones it lacks from the server, in requests of at most 150.
  void QueryUserInfos(const std::list<std::string>& accids);
  void OnOnlineUserInfos(const std::set<std::string>& sent, const std::list<vel::UserNameCard>& cards);
  // Announces one friend change from a posted task.
  void InvokeFriendListChange(FriendChangeType change_type, const std::string& accid);
  void OnFriendProfileReply(const std::string& accid, const vel::FriendProfile& profile);

  std::map<std::string, vel::UserNameCard> cards_;
  std::map<std::string, vel::FriendProfile> friends_;
  std::set<std::string> pending_;
  ObserverTable<OnFriendListChangeCallback> friend_list_observers_;
  ObserverTable<OnUserInfoChangeCallback> user_info_observers_;
  ObserverTable<OnUserInfoChangeCallback> user_detail_observers_;
};

}  // namespace vel_comp

namespace vel_ui {

// The classroom's way to the user service.
class UserHelper {
 public:
  static std::wstring GetUserName(const std::string& accid, bool prefer_alias = false);
  static vel_comp::UnregisterCallback RegUserInfoChange(const vel_comp::OnUserInfoChangeCallback& callback);
};

}  // namespace vel_ui

#endif  // MODULE_SERVICE_USER_SERVICE_H_
