// The user module of vel.dll: users' name cards (from the local cache or the
// server, the own card's update, change announcements) and the black and
// mute lists (set per account, fetched, change announcements). Every
// callback reaches the caller on the UI thread (thread 0).
#ifndef SDK_USER_H_
#define SDK_USER_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "sdk/sdk_defines.h"
#include "sdk/user_records.h"

namespace vel {

// A change of the black list (type 1) or the mute list (type 2); other
// types are passed on unread.
struct SpecialRelationshipChangeEvent {
  int32_t type = 0;
  std::string content;  // the change's JSON text
};

class User {
 public:
  typedef std::function<void(const SpecialRelationshipChangeEvent& change)>
      SpecialRelationshipChangedCallback;
  typedef std::function<void(VELResCode code, const std::string& accid, bool opt)>
      SetRelationCallback;
  typedef SetRelationCallback SetBlackCallback;
  typedef SetRelationCallback SetMuteCallback;
  typedef std::function<void(VELResCode code, const std::list<BlackListInfo>& list)>
      GetBlackListCallback;
  typedef std::function<void(VELResCode code, const std::list<MuteListInfo>& list)>
      GetMuteListCallback;
  typedef std::function<void(const std::list<UserNameCard>& cards)> UserNameCardChangedCallback;
  typedef std::function<void(const std::list<UserNameCard>& cards)> GetUserNameCardCallback;
  typedef std::function<void(VELResCode code)> UpdateMyUserNameCardCallback;

  static void RegSpecialRelationshipChangedCb(const SpecialRelationshipChangedCallback& callback,
                                              const std::string& json_extension = "");
  // Each returns false, calling nothing, for an empty account id.
  static bool SetBlack(const std::string& accid, bool set_black,
                       const SetBlackCallback& callback, const std::string& json_extension = "");
  static bool SetMute(const std::string& accid, bool set_mute, const SetMuteCallback& callback,
                      const std::string& json_extension = "");
  static void GetMutelist(const GetMuteListCallback& callback,
                          const std::string& json_extension = "");
  static void GetBlacklist(const GetBlackListCallback& callback,
                           const std::string& json_extension = "");

  static void RegUserNameCardChangedCb(const UserNameCardChangedCallback& callback,
                                       const std::string& json_extension = "");
  // Each returns false, calling nothing, for an empty list.
  static bool GetUserNameCard(const std::list<std::string>& accids,
                              const GetUserNameCardCallback& callback,
                              const std::string& json_extension = "");
  static bool GetUserNameCardOnline(const std::list<std::string>& accids,
                                    const GetUserNameCardCallback& callback,
                                    const std::string& json_extension = "");
  // False, calling nothing, for a card without an account id.
  static bool UpdateMyUserNameCard(const UserNameCard& card,
                                   const UpdateMyUserNameCardCallback& callback,
                                   const std::string& json_extension = "");

  // Splits the SDK's combined list by "is_black"; false, adding nothing,
  // when the text is not a JSON array.
  static bool ParseMuteBlackList(const std::string& text, std::list<BlackListInfo>& black_list,
                                 std::list<MuteListInfo>& mute_list);
  // Readers of a change's content: false for the other type or a content
  // that is not a JSON object.
  static bool ParseBlackListChangeEvent(const SpecialRelationshipChangeEvent& change,
                                        std::string& accid, bool& set_black);
  static bool ParseMuteListChangeEvent(const SpecialRelationshipChangeEvent& change,
                                       std::string& accid, bool& set_mute);
};

}  // namespace vel

#endif  // SDK_USER_H_
