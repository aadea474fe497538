// User and friend records: name cards, black and mute list entries, friend
// profiles and friend-change events. Name cards and friend profiles carry a
// bit set of the fields they actually hold.
#ifndef SDK_USER_RECORDS_H_
#define SDK_USER_RECORDS_H_

#include <cstdint>
#include <list>
#include <string>

#include <json/json.h>

namespace vel {

// Bits of UserNameCard's present-field set.
enum UserNameCardValueKey : uint32_t {
  kUserNameCardKeyName = 0x01,
  kUserNameCardKeyIconUrl = 0x02,
  kUserNameCardKeyGender = 0x04,
  kUserNameCardKeyBirthday = 0x08,
  kUserNameCardKeyMobile = 0x10,
  kUserNameCardKeyEmail = 0x20,
  kUserNameCardKeySignature = 0x40,
  kUserNameCardKeyEx = 0x80,
};

class UserNameCard {
 public:
  UserNameCard() = default;
  explicit UserNameCard(const std::string& accid) : accid_(accid) {}

  void SetAccId(const std::string& accid) { accid_ = accid; }
  void SetName(const std::string& name);
  void SetIconUrl(const std::string& url);
  void SetSignature(const std::string& sign);
  void SetGender(int32_t gender);
  void SetEmail(const std::string& email);
  void SetBirth(const std::string& birth);
  void SetMobile(const std::string& mobile);
  void SetExtension(const Json::Value& ex);
  void SetCreateTimetag(int64_t timetag) { create_timetag_ = timetag; }
  void SetUpdateTimetag(int64_t timetag) { update_timetag_ = timetag; }

  std::string GetAccId() const { return accid_; }
  std::string GetName() const { return nickname_; }
  std::string GetIconUrl() const { return icon_url_; }
  std::string GetSignature() const { return signature_; }
  int32_t GetGender() const { return gender_; }
  std::string GetEmail() const { return email_; }
  std::string GetBirth() const { return birth_; }
  std::string GetMobile() const { return mobile_; }
  Json::Value GetExtension() const { return expand_; }
  int64_t GetCreateTimetag() const { return create_timetag_; }
  int64_t GetUpdateTimetag() const { return update_timetag_; }

  bool ExistValue(uint32_t key) const { return (value_available_flag_ & key) != 0; }
  uint32_t value_available_flag() const { return value_available_flag_; }

  // Takes the fields the other card holds, when it is the same account.
  void Update(const UserNameCard& other);
  // "accid" and the fields that are set; the times are never written.
  std::string ToJsonString() const;

 private:
  std::string accid_;
  std::string nickname_;
  std::string icon_url_;
  std::string signature_;
  int32_t gender_ = 0;
  std::string email_;
  std::string birth_;
  std::string mobile_;
  Json::Value expand_;
  int64_t create_timetag_ = 0;
  int64_t update_timetag_ = 0;
  uint32_t value_available_flag_ = 0;
};

// Fills the card from a name-card object: "accid" always, every other field
// (and its bit) only when its key is present.
void ParseNameCard(const Json::Value& value, UserNameCard& card);
// False when the value (or the text) is not an array; otherwise appends one
// new card per element.
bool ParseNameCards(const Json::Value& value, std::list<UserNameCard>& cards);
bool ParseNameCardsString(const std::string& text, std::list<UserNameCard>& cards);

struct BlackListInfo {
  std::string accid;           // "accid"
  bool set_black = false;
  int64_t create_timetag = 0;  // "create_timetag"
  int64_t update_timetag = 0;  // "update_timetag"
};

struct MuteListInfo {
  std::string accid;           // "accid"
  bool set_mute = false;
  int64_t create_timetag = 0;  // "create_timetag"
  int64_t update_timetag = 0;  // "update_timetag"
};

// Bits of FriendProfile's present-field set.
enum FriendProfileKey : uint32_t {
  kFriendProfileKeyRelationship = 0x01,
  kFriendProfileKeyPassiveRelationship = 0x02,
  kFriendProfileKeySource = 0x04,
  kFriendProfileKeyAlias = 0x08,
  kFriendProfileKeyBits = 0x10,
  kFriendProfileKeyEx = 0x20,
};

class FriendProfile {
 public:
  FriendProfile() = default;
  explicit FriendProfile(const std::string& accid) : accid_(accid) {}

  void SetAccId(const std::string& accid) { accid_ = accid; }
  void SetRelationship(uint32_t flag);
  void SetPassiveRelationship(uint32_t flag);
  void SetAddSource(uint32_t source);
  void SetAlias(const std::string& alias);
  void SetBits(uint64_t bits);
  void SetEx(const Json::Value& ex);
  void SetCreateTimetag(int64_t timetag) { create_timetag_ = timetag; }
  void SetUpdateTimetag(int64_t timetag) { update_timetag_ = timetag; }

  std::string GetAccId() const { return accid_; }
  uint32_t GetRelationship() const { return relationship_; }
  uint32_t GetPassiveRelationship() const { return passive_relationship_; }
  uint32_t GetAddSource() const { return source_; }
  std::string GetAlias() const { return alias_; }
  uint64_t GetBits() const { return bits_; }
  Json::Value GetEx() const { return expand_; }
  int64_t GetCreateTimetag() const { return create_timetag_; }
  int64_t GetUpdateTimetag() const { return update_timetag_; }

  bool ExistValue(uint32_t key) const { return (value_available_flag_ & key) != 0; }
  uint32_t value_available_flag() const { return value_available_flag_; }

  // Takes the fields the other profile holds, when it is the same account;
  // this profile's present-field set stays as it is.
  void Update(const FriendProfile& other);
  std::string ToJsonString() const;

 private:
  std::string accid_;
  uint32_t relationship_ = 0;
  uint32_t passive_relationship_ = 0;
  uint32_t source_ = 0;
  std::string alias_;
  uint64_t bits_ = 0;
  Json::Value expand_;
  uint32_t value_available_flag_ = 0;
  int64_t create_timetag_ = 0;
  int64_t update_timetag_ = 0;
};

void ParseFriendProfile(const Json::Value& value, FriendProfile& profile);
// True, filling the profile, when the text is a JSON object.
bool ParseFriendProfileString(const std::string& text, FriendProfile& profile);

// Change types: 1 request or verification, 2 deleted, 3 profile updated,
// 5 friend list synchronised.
struct FriendChangeEvent {
  int32_t type = 0;
  std::string content;  // the SDK's JSON text
};

// Content of a type-1 change.
struct FriendRequestNotice {
  std::string accid;  // "accid"
  int32_t type = 0;   // "type"
  std::string msg;    // "msg"
};

}  // namespace vel

#endif  // SDK_USER_RECORDS_H_
