/*
 * Turns the SDK's JSON texts into name cards, friend profiles and black and mute list entries, and
 * writes cards and profiles back as JSON. Card and profile parsing goes through the setters, which
 * store a value and raise its bit in value_available_flag_. ExistValue then decides which fields
 * Update merges and ToJsonString writes, so a field never set differs from one set to empty or 0.
 * The two times have no bit and count as present when above 0. The functions that take a text
 * check the outer JSON type before they touch the caller's output.
 */
#include "sdk/user_records.h"

#include "sdk/json_util.h"
#include "sdk/user.h"

namespace vel {

// An empty name raises the bit too, so a later Update carries it over and blanks the name of the
// receiving card. The other setters with a bit work the same way.
void UserNameCard::SetName(const std::string& name) {
  nickname_ = name;
  value_available_flag_ |= kUserNameCardKeyName;
}

void UserNameCard::SetIconUrl(const std::string& url) {
  icon_url_ = url;
  value_available_flag_ |= kUserNameCardKeyIconUrl;
}

void UserNameCard::SetSignature(const std::string& sign) {
  signature_ = sign;
  value_available_flag_ |= kUserNameCardKeySignature;
}

void UserNameCard::SetGender(int32_t gender) {
  gender_ = gender;
  value_available_flag_ |= kUserNameCardKeyGender;
}

void UserNameCard::SetEmail(const std::string& email) {
  email_ = email;
  value_available_flag_ |= kUserNameCardKeyEmail;
}

void UserNameCard::SetBirth(const std::string& birth) {
  birth_ = birth;
  value_available_flag_ |= kUserNameCardKeyBirthday;
}

void UserNameCard::SetMobile(const std::string& mobile) {
  mobile_ = mobile;
  value_available_flag_ |= kUserNameCardKeyMobile;
}

// Takes any kind of JSON value: ParseNameCard stores a JSON string here, and a caller may store an
// object.
void UserNameCard::SetExtension(const Json::Value& ex) {
  expand_ = ex;
  value_available_flag_ |= kUserNameCardKeyEx;
}

// Merges through the setters, so each field taken also raises its bit here: a card holding 0x01
// updated from one holding 0x24 ends with 0x25, and its name is kept.
void UserNameCard::Update(const UserNameCard& other) {
  // A card of another account is dropped without any sign to the caller. Two cards with empty ids
  // count as the same account.
  if (other.accid_ != accid_)
    return;
  if (other.ExistValue(kUserNameCardKeyName))
    SetName(other.nickname_);
  if (other.ExistValue(kUserNameCardKeyIconUrl))
    SetIconUrl(other.icon_url_);
  if (other.ExistValue(kUserNameCardKeySignature))
    SetSignature(other.signature_);
  if (other.ExistValue(kUserNameCardKeyGender))
    SetGender(other.gender_);
  if (other.ExistValue(kUserNameCardKeyEmail))
    SetEmail(other.email_);
  if (other.ExistValue(kUserNameCardKeyBirthday))
    SetBirth(other.birth_);
  if (other.ExistValue(kUserNameCardKeyMobile))
    SetMobile(other.mobile_);
  if (other.ExistValue(kUserNameCardKeyEx))
    SetExtension(other.expand_);
  // A time of 0 means none was given, so the known one stays. The two times are not compared, so
  // an older one above 0 also replaces it.
  if (other.create_timetag_ > 0)
    create_timetag_ = other.create_timetag_;
  if (other.update_timetag_ > 0)
    update_timetag_ = other.update_timetag_;
}

std::string UserNameCard::ToJsonString() const {
  Json::Value value;
  value["accid"] = accid_;
  if (ExistValue(kUserNameCardKeyName))
    value["name"] = nickname_;
  if (ExistValue(kUserNameCardKeyIconUrl))
    value["icon"] = icon_url_;
  if (ExistValue(kUserNameCardKeySignature))
    value["sign"] = signature_;
  // Tested by bit and not by value, so a gender explicitly set to 0 is still written.
  if (ExistValue(kUserNameCardKeyGender))
    value["gender"] = gender_;
  if (ExistValue(kUserNameCardKeyEmail))
    value["email"] = email_;
  if (ExistValue(kUserNameCardKeyBirthday))
    value["birth"] = birth_;
  if (ExistValue(kUserNameCardKeyMobile))
    value["mobile"] = mobile_;
  // The extension goes out as a string that holds JSON text, not as a nested object.
  if (ExistValue(kUserNameCardKeyEx))
    value["ex"] = JsonValueToString(expand_);
  return JsonValueToString(value);
}

// A key that is absent leaves the card's earlier value and bit alone, so start from a new card
// unless mixing old and new fields is wanted.
void ParseNameCard(const Json::Value& value, UserNameCard& card) {
  card.SetAccId(JsonAsString(JsonMember(value, "accid")));
  if (JsonHas(value, "name"))
    card.SetName(JsonAsString(value["name"]));
  if (JsonHas(value, "icon"))
    card.SetIconUrl(JsonAsString(value["icon"]));
  if (JsonHas(value, "sign"))
    card.SetSignature(JsonAsString(value["sign"]));
  if (JsonHas(value, "gender"))
    card.SetGender(static_cast<int32_t>(JsonAsUInt32(value["gender"])));
  if (JsonHas(value, "email"))
    card.SetEmail(JsonAsString(value["email"]));
  if (JsonHas(value, "birth"))
    card.SetBirth(JsonAsString(value["birth"]));
  if (JsonHas(value, "mobile"))
    card.SetMobile(JsonAsString(value["mobile"]));
  if (JsonHas(value, "ex"))
    card.SetExtension(Json::Value(JsonAsString(value["ex"])));  // kept as text
  if (JsonHas(value, "create_timetag"))
    card.SetCreateTimetag(static_cast<int64_t>(JsonAsUInt64(value["create_timetag"])));
  if (JsonHas(value, "update_timetag"))
    card.SetUpdateTimetag(static_cast<int64_t>(JsonAsUInt64(value["update_timetag"])));
}

bool ParseNameCards(const Json::Value& value, std::list<UserNameCard>& cards) {
  if (!value.isArray())
    return false;
  for (const Json::Value& element : value) {
    // A new card for each element keeps one user's fields and bits from showing up in the next
    // card.
    UserNameCard card;
    ParseNameCard(element, card);
    cards.push_back(card);
  }
  return true;
}

// The array check here also covers the one in ParseNameCards. On false the list is unchanged; on
// true the cards are added behind those already in it.
bool ParseNameCardsString(const std::string& text, std::list<UserNameCard>& cards) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isArray())
    return false;
  return ParseNameCards(value, cards);
}

// Both lists are appended to, not cleared. An array with one entry whose "is_black" is true and
// one where it is false adds one item to each list.
bool User::ParseMuteBlackList(const std::string& text, std::list<BlackListInfo>& black_list,
                              std::list<MuteListInfo>& mute_list) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isArray())
    return false;
  for (const Json::Value& element : value) {
    const std::string accid = JsonAsString(JsonMember(element, "accid"));
    const int64_t create_timetag =
        static_cast<int64_t>(JsonAsUInt64(JsonMember(element, "create_timetag")));
    const int64_t update_timetag =
        static_cast<int64_t>(JsonAsUInt64(JsonMember(element, "update_timetag")));
    if (JsonAsBool(JsonMember(element, "is_black"))) {
      // The second member is set to true because being in the list is what states the relation.
      black_list.push_back({accid, true, create_timetag, update_timetag});
    } else {
      mute_list.push_back({accid, true, create_timetag, update_timetag});
    }
  }
  return true;
}

void FriendProfile::SetRelationship(uint32_t flag) {
  relationship_ = flag;
  value_available_flag_ |= kFriendProfileKeyRelationship;
}

void FriendProfile::SetPassiveRelationship(uint32_t flag) {
  passive_relationship_ = flag;
  value_available_flag_ |= kFriendProfileKeyPassiveRelationship;
}

void FriendProfile::SetAddSource(uint32_t source) {
  source_ = source;
  value_available_flag_ |= kFriendProfileKeySource;
}

void FriendProfile::SetAlias(const std::string& alias) {
  alias_ = alias;
  value_available_flag_ |= kFriendProfileKeyAlias;
}

void FriendProfile::SetBits(uint64_t bits) {
  bits_ = bits;
  value_available_flag_ |= kFriendProfileKeyBits;
}

void FriendProfile::SetEx(const Json::Value& ex) {
  expand_ = ex;
  value_available_flag_ |= kFriendProfileKeyEx;
}

// Assigns the members directly, since the setters would raise bits: a profile holding 0x01 updated
// from one holding 0x09 takes the alias, but its set stays 0x01 and ToJsonString does not write
// the alias.
void FriendProfile::Update(const FriendProfile& other) {
  if (other.accid_ != accid_)
    return;
  if (other.ExistValue(kFriendProfileKeyRelationship))
    relationship_ = other.relationship_;
  if (other.ExistValue(kFriendProfileKeyPassiveRelationship))
    passive_relationship_ = other.passive_relationship_;
  if (other.ExistValue(kFriendProfileKeySource))
    source_ = other.source_;
  if (other.ExistValue(kFriendProfileKeyAlias))
    alias_ = other.alias_;
  if (other.ExistValue(kFriendProfileKeyBits))
    bits_ = other.bits_;
  if (other.ExistValue(kFriendProfileKeyEx))
    expand_ = other.expand_;
  if (other.create_timetag_ > 0)
    create_timetag_ = other.create_timetag_;
  if (other.update_timetag_ > 0)
    update_timetag_ = other.update_timetag_;
}

std::string FriendProfile::ToJsonString() const {
  Json::Value value;
  value["accid"] = accid_;
  if (ExistValue(kFriendProfileKeyRelationship))
    value["flag"] = relationship_;
  if (ExistValue(kFriendProfileKeyPassiveRelationship))
    value["beflag"] = passive_relationship_;
  if (ExistValue(kFriendProfileKeySource))
    value["source"] = source_;
  if (ExistValue(kFriendProfileKeyAlias))
    value["alias"] = alias_;
  // The cast picks JsonCpp's own 64-bit type, as uint64_t may be a different type of the same size
  // and make the conversion ambiguous.
  if (ExistValue(kFriendProfileKeyBits))
    value["bits"] = static_cast<Json::UInt64>(bits_);
  if (ExistValue(kFriendProfileKeyEx))
    value["ex"] = JsonValueToString(expand_);
  // Unlike a name card, a profile writes its times, but only those above 0.
  if (create_timetag_ > 0)
    value["create_timetag"] = static_cast<Json::Int64>(create_timetag_);
  if (update_timetag_ > 0)
    value["update_timetag"] = static_cast<Json::Int64>(update_timetag_);
  return JsonValueToString(value);
}

// A new profile ends with the set 0x1F, or 0x3F when a usable "ex" was found. Because those five
// bits go up each time, an Update from a parsed profile overwrites these fields.
void ParseFriendProfile(const Json::Value& value, FriendProfile& profile) {
  profile.SetAccId(JsonAsString(JsonMember(value, "accid")));
  // The SDK always describes the relation: these bits are set even for a
  // missing key.
  profile.SetRelationship(JsonAsUInt32(JsonMember(value, "flag")));
  profile.SetPassiveRelationship(JsonAsUInt32(JsonMember(value, "beflag")));
  profile.SetAddSource(JsonAsUInt32(JsonMember(value, "source")));
  profile.SetAlias(JsonAsString(JsonMember(value, "alias")));
  profile.SetBits(JsonAsUInt64(JsonMember(value, "bits")));
  // "ex" arrives as text with JSON inside it. If it does not parse to an object, the bit and any
  // earlier extension stay as they were.
  Json::Value ex;
  if (ParseJsonText(JsonAsString(JsonMember(value, "ex")), ex) && ex.isObject())
    profile.SetEx(ex);
  profile.SetCreateTimetag(static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "create_timetag"))));
  profile.SetUpdateTimetag(static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "update_timetag"))));
}

bool ParseFriendProfileString(const std::string& text, FriendProfile& profile) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isObject())
    return false;
  ParseFriendProfile(value, profile);
  return true;
}

}  // namespace vel
