// The friend module of vel.dll: the friend-change notification, requests,
// deletion, profile updates and profile queries. Results reach the caller on
// the UI thread (thread 0).
#ifndef SDK_FRIEND_H_
#define SDK_FRIEND_H_

#include <functional>
#include <list>
#include <string>

#include "sdk/sdk_defines.h"
#include "sdk/user_records.h"

namespace vel {

class Friend {
 public:
  typedef std::function<void(const FriendChangeEvent&)> FriendChangeCallback;
  typedef std::function<void(VELResCode)> FriendOptCallback;
  typedef std::function<void(const std::string& accid, const FriendProfile&)>
      GetFriendProfileCallback;

  static void RegChangedCb(const FriendChangeCallback& callback,
                           const std::string& json_extension = "");
  // Each returns false, calling nothing, when the account id is empty.
  static bool Request(const std::string& accid, int verify_type, const std::string& msg,
                      const FriendOptCallback& callback, const std::string& json_extension = "");
  static bool Delete(const std::string& accid, const FriendOptCallback& callback,
                     const std::string& json_extension = "");
  static bool Update(const FriendProfile& profile, const FriendOptCallback& callback,
                     const std::string& json_extension = "");
  static void GetProfile(const std::string& accid, const GetFriendProfileCallback& callback,
                         const std::string& json_extension = "");

  // Readers of a change's content; each returns false, leaving its output
  // untouched, unless the change has its type and an object as content.
  static bool ParseFriendAddEvent(const FriendChangeEvent& change, FriendRequestNotice& notice);
  static bool ParseFriendDelEvent(const FriendChangeEvent& change, std::string& accid);
  static bool ParseFriendProfileUpdateEvent(const FriendChangeEvent& change,
                                            FriendProfile& profile);
  // The synchronised list of a type-5 change, under "list".
  static bool ParseFriendProfileList(const FriendChangeEvent& change,
                                     std::list<FriendProfile>& profiles);
};

}  // namespace vel

#endif  // SDK_FRIEND_H_
